// The lanes in WebAssembly's 128-bit SIMD: two doubles a register, eight
// registers side by side; no fused multiply-add. A module built with it runs
// only where the engine has SIMD (every current browser and node).
#include <cstdint>
#include <wasm_simd128.h>

#include "render/lanes.h"

namespace lanes_simd128 {
namespace {
constexpr int W = 2, K = 8;
#define PIXORB_LANES_FMS 0
#include "render/lanes_kernel.inc"
#undef PIXORB_LANES_FMS

inline vl settle(vd lo, vd hi, vd& nearest)
{
    return nearest_alike(lo, hi, nearest, [](vd v) {
        return reinterpret_cast<vd>(
            wasm_f64x2_promote_low_f32x4(wasm_f32x4_demote_f64x2_zero(reinterpret_cast<v128_t>(v))));
    });
}
inline uint64_t bits(vl mask) { return static_cast<uint64_t>((mask[0] & 1) | (mask[1] & 2)); }
inline void refill(lanes::State& s, vd& x, vd& y, vd& a, vd& b, vl& first, vl& id, vl over, long long n)
{
    refill_lanes(s, x, y, a, b, first, id, over, n);
}

bool runs_here() { return true; }
} // namespace
} // namespace lanes_simd128

namespace lanes {
extern const Kernel simd128 {"simd128", lanes_simd128::lanes_here, lanes_simd128::runs_here, true,
    lanes_simd128::float_ops, lanes_simd128::double_ops};
} // namespace lanes
