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

// The two ends compared as floats: one conversion back.
inline vl settle(vd lo, vd hi, vd& nearest)
{
    const __m128 l = _mm256_cvtpd_ps(lo), h = _mm256_cvtpd_ps(hi);
    const __m128i same =
        _mm_and_si128(_mm_cmpeq_epi32(_mm_castps_si128(l), _mm_castps_si128(h)), _mm_castps_si128(_mm_cmpord_ps(l, l)));
    nearest = reinterpret_cast<vd>(_mm256_cvtps_pd(l));
    return reinterpret_cast<vl>(_mm256_cvtepi32_epi64(same));
}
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
