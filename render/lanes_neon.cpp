// The lanes on 64-bit ARM's Advanced SIMD (NEON), which every such processor
// has: two doubles a register, eight registers side by side, with a fused
// multiply-add.
#include <arm_neon.h>
#include <cstdint>

#include "render/lanes.h"

namespace lanes_neon {
namespace {
constexpr int W = 2, K = 8;
#define PIXORB_LANES_FMS 1
#include "render/lanes_kernel.inc"
#undef PIXORB_LANES_FMS

inline vl settle(vd lo, vd hi, vd& nearest)
{
    return nearest_alike(lo, hi, nearest, [](vd v) { return reinterpret_cast<vd>(vcvt_f64_f32(vcvt_f32_f64(v))); });
}
inline uint64_t bits(vl mask) { return static_cast<uint64_t>((mask[0] & 1) | (mask[1] & 2)); }
inline vd fms(vd a, vd b, vd c) { return reinterpret_cast<vd>(vfmaq_f64(vnegq_f64(c), a, b)); }
inline vd fmadd(vd a, vd b, vd c) { return reinterpret_cast<vd>(vfmaq_f64(c, a, b)); }
inline vd fnmadd(vd a, vd b, vd c) { return reinterpret_cast<vd>(vfmsq_f64(c, a, b)); }
inline void refill(lanes::State& s, vd& x, vd& y, vd& a, vd& b, vl& first, vl& id, vl over, long long n)
{
    refill_lanes(s, x, y, a, b, first, id, over, n);
}

bool runs_here() { return true; }
} // namespace
} // namespace lanes_neon

namespace lanes {
extern const Kernel neon {"neon", lanes_neon::runs_here, true, lanes_neon::float_ops, lanes_neon::double_ops};
} // namespace lanes
