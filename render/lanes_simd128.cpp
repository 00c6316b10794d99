// The lanes in WebAssembly's 128-bit SIMD: two doubles a register, with no
// fused multiply-add; four registers side by side for the float programs and
// two for the double ones, whose step holds many more values at once (in V8
// those ran fastest). A module built with it runs only where the engine has
// SIMD (every current browser and node).
//
// The compiler (LLVM 14) takes the vector types' conversion to float and
// back, and a mask's lanes as bits, one lane at a time; written with the
// set's own instructions on whole registers, as here, they stay vector.
#include <cstdint>
#include <wasm_simd128.h>

#include "render/lanes.h"

namespace lanes_simd128 {
namespace {

typedef double f64x2 __attribute__((vector_size(16))); // the kernel's vd and vl
typedef long long i64x2 __attribute__((vector_size(16)));

// Each end's floats in the low half of a register, compared as bits, and
// not a NaN; lo's floats back to double.
inline i64x2 floats_alike(f64x2 lo, f64x2 hi, f64x2& nearest)
{
    const v128_t l = wasm_f32x4_demote_f64x2_zero(reinterpret_cast<v128_t>(lo));
    const v128_t h = wasm_f32x4_demote_f64x2_zero(reinterpret_cast<v128_t>(hi));
    const v128_t alike = wasm_v128_and(wasm_i32x4_eq(l, h), wasm_f32x4_eq(l, l));
    nearest = reinterpret_cast<f64x2>(wasm_f64x2_promote_low_f32x4(l));
    return reinterpret_cast<i64x2>(wasm_i32x4_shuffle(alike, alike, 0, 0, 1, 1));
}
inline uint64_t mask_bits(i64x2 mask) { return wasm_i64x2_bitmask(reinterpret_cast<v128_t>(mask)); }
// The larger of two lanes that hold no NaN, in one instruction.
inline f64x2 pmax(f64x2 a, f64x2 b)
{
    return reinterpret_cast<f64x2>(wasm_f64x2_pmax(reinterpret_cast<v128_t>(a), reinterpret_cast<v128_t>(b)));
}

#define PIXORB_LANES_FMS 0
#define PIXORB_LANES_LARGER 1
#define PIXORB_LANES_ABS_KEPT 1
namespace for_float {
constexpr int W = 2, K = 4;
#include "render/lanes_kernel.inc"
inline vd larger(vd a, vd b) { return pmax(a, b); }
inline vl settle(vd lo, vd hi, vd& nearest) { return floats_alike(lo, hi, nearest); }
inline uint64_t bits(vl mask) { return mask_bits(mask); }
inline void refill(lanes::State& s, vd& x, vd& y, vd& a, vd& b, vl& first, vl& id, vl over, long long n)
{
    refill_lanes(s, x, y, a, b, first, id, over, n);
}
} // namespace for_float

namespace for_double {
constexpr int W = 2, K = 2;
#include "render/lanes_kernel.inc"
inline vd larger(vd a, vd b) { return pmax(a, b); }
inline vl settle(vd lo, vd hi, vd& nearest) { return floats_alike(lo, hi, nearest); }
inline uint64_t bits(vl mask) { return mask_bits(mask); }
inline void refill(lanes::State& s, vd& x, vd& y, vd& a, vd& b, vl& first, vl& id, vl over, long long n)
{
    refill_lanes(s, x, y, a, b, first, id, over, n);
}
} // namespace for_double
#undef PIXORB_LANES_ABS_KEPT
#undef PIXORB_LANES_LARGER
#undef PIXORB_LANES_FMS

bool runs_here() { return true; }
} // namespace
} // namespace lanes_simd128

namespace lanes {
extern const Kernel simd128 {"simd128", lanes_simd128::runs_here, true, lanes_simd128::for_float::float_ops,
    lanes_simd128::for_double::double_ops};
} // namespace lanes
