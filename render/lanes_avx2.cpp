// The lanes on AVX2 with FMA: four doubles a register, four registers side
// by side.
#include <cstdint>
#include <immintrin.h>

#include "render/lanes.h"

namespace lanes_avx2 {
namespace {
constexpr int W = 4, K = 4;
#define PIXORB_LANES_FMS 1
#include "render/lanes_kernel.inc"
#undef PIXORB_LANES_FMS

inline vd nearest_float(vd v) { return reinterpret_cast<vd>(_mm256_cvtps_pd(_mm256_cvtpd_ps(v))); }
inline uint64_t bits(vl mask) { return static_cast<uint32_t>(_mm256_movemask_pd(reinterpret_cast<__m256d>(mask))); }
inline vd fms(vd a, vd b, vd c) { return reinterpret_cast<vd>(_mm256_fmsub_pd(a, b, c)); }
inline void refill(lanes::State& s, vd& x, vd& y, vd& a, vd& b, vl& first, vl& id, vl over, long long n)
{
    refill_lanes(s, x, y, a, b, first, id, over, n);
}

bool runs_here()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
} // namespace
} // namespace lanes_avx2

namespace lanes {
extern const Kernel avx2 {
    "avx2", lanes_avx2::lanes_here, lanes_avx2::runs_here, false, lanes_avx2::float_ops, lanes_avx2::double_ops};
} // namespace lanes
