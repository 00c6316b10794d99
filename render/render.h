// Escape-time rendering: the pixel-to-point mapping, one iteration step and
// the sweep over the whole screen, which counts each point's iterations, with
// the view table that tells the four programs apart.
#pragma once

#include <cfloat>
#include <cstdint>
#include <type_traits>

#include "render/extended.h"

// Every expression is evaluated in the 8087's extended format, and only
// stores round to a program's own precision. Where long double is that
// format (the x87) it is the fast path; elsewhere, or when the build asks
// for it (PIXORB_SOFT_EXTENDED), the format is done in software. The
// namespace keeps code built with the one apart from code built with the
// other, so that both can be linked into one benchmark.
#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384 && !defined(PIXORB_SOFT_EXTENDED)
#define PIXORB_X87 1
#define PIXORB_ARITHMETIC x87
#else
#define PIXORB_X87 0
#define PIXORB_ARITHMETIC software
#endif
inline namespace PIXORB_ARITHMETIC {

using ext = std::conditional_t<PIXORB_X87 == 1, long double, Extended>;

template <class Real> struct View {
    int16_t xorigin; // column mapped to a = 0
    int16_t limit; // iterations before a point counts as inside
    Real threshold; // a component above this has escaped
    uint8_t colourstep; // colour = count * colourstep
};

inline constexpr View<double> pixorb_view {160, 100, 30000.0, 1};
inline constexpr View<double> pixorb2_view {200, 63, 30000.0, 4};
inline constexpr View<float> pixorb3_view {160, 63, 30000.0F, 4};
inline constexpr View<float> pixorb4_view {160, 63, 3000.0F, 4};

// Pixel to point: a = ((x - xorigin) / 80 + shift) * scale, b likewise with
// row 100 and 50 rows a unit, each evaluated whole before its one store.
template <class Real> Real mapa(int16_t x, int16_t xorigin, Real shift = 0, Real scale = 1)
{
    const auto dx = static_cast<int16_t>(x - xorigin);
    return static_cast<Real>((static_cast<ext>(dx) / ext {80.0} + shift) * scale);
}

template <class Real> Real mapb(int16_t y, Real shift = 0, Real scale = 1)
{
    const auto dy = static_cast<int16_t>(y - 100);
    return static_cast<Real>((static_cast<ext>(dy) / ext {50.0} + shift) * scale);
}

// z <- z^2 + c, both components from the old z; each whole expression is
// evaluated in the extended format and rounded once when stored. For float
// the three products are formed in double, which is exact: two 24-bit
// significands make at most 48 bits, and double's range holds every product
// of two floats (doubled, and subnormal floats included), so each product is
// the very value the extended format holds, and only the two sums need its
// rounding. A product of two doubles needs 106 bits: for double the products
// stay in the extended format. The step comes in its two halves so that a
// sweep can form the products of many points on one unit while the sums of
// others run on the other.
template <class Real> using Product = std::conditional_t<std::is_same_v<Real, float>, double, ext>;

template <class Real> struct Products {
    Product<Real> xx, yy, xy;
};

template <class Real> Products<Real> products(Real zx, Real zy)
{
    const auto x = static_cast<Product<Real>>(zx), y = static_cast<Product<Real>>(zy);
    return {x * x, y * y, static_cast<Product<Real>>(2.0) * x * y};
}

template <class Real> void sums(const Products<Real>& p, Real a, Real b, Real& zx, Real& zy)
{
    zx = static_cast<Real>(static_cast<ext>(p.xx) - static_cast<ext>(p.yy) + static_cast<ext>(a));
    zy = static_cast<Real>(static_cast<ext>(p.xy) + static_cast<ext>(b));
}

// The whole step. The software format has its own routines for the loop's
// two expressions, which round as the whole expression does and are much
// faster than its operations one by one.
template <class Real> void step(Real& zx, Real& zy, Real a, Real b)
{
    if constexpr (std::is_same_v<ext, Extended>) {
        const Real rx = square_sum(zx, zy, a), ry = product_sum(zx, zy, b);
        zx = rx;
        zy = ry;
    } else {
        sums(products(zx, zy), a, b, zx, zy);
    }
}

// Draws every pixel, column after column, each column from the top. Points
// are computed ahead on every processor this process may use, but pixels are
// stored in that order, a column as soon as it is known.
template <class Real>
void sweep(const View<Real>& v, Real shiftx = 0, Real shifty = 0, Real scalex = 1, Real scaley = 1);

// The same on at most the given number of threads, this one included. The
// programs sweep on every processor (sweep); the tests and the benchmark
// choose the threads, to compare one thread with many.
template <class Real>
void sweep_on(int threads, const View<Real>& v, Real shiftx, Real shifty, Real scalex, Real scaley);

// The threads sweep() uses: the processors this process may use, at most
// most_sweep_threads; with one, the sweep starts no thread at all.
int sweep_threads();
inline constexpr int most_sweep_threads = 32;

extern template void sweep<float>(const View<float>&, float, float, float, float);
extern template void sweep<double>(const View<double>&, double, double, double, double);
extern template void sweep_on<float>(int, const View<float>&, float, float, float, float);
extern template void sweep_on<double>(int, const View<double>&, double, double, double, double);

// Point to pixel for an orbit: z * scale + origin, truncated toward zero and
// clamped to 0..last, so a point far off the screen lands on its nearest edge.
inline int16_t toscreen(ext z, ext scale, ext origin, int16_t last)
{
    const ext v = z * scale + origin;
    if (!(v > 0)) // also catches NaN
        return 0;
    if (v >= last)
        return last;
    return static_cast<int16_t>(v);
}
inline int16_t tocolumn(float zx) { return toscreen(zx, ext {80.0}, ext {160.0}, 319); }
inline int16_t torow(float zy) { return toscreen(zy, ext {50.0}, ext {100.0}, 199); }

} // namespace PIXORB_ARITHMETIC
