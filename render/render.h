// Escape-time rendering: the pixel-to-point mapping, one iteration step, the
// escape-time count and the sweep over the whole screen, with the view table
// that tells the four programs apart.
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
#elif defined(__EMSCRIPTEN__) && !defined(PIXORB_SOFT_EXTENDED)
// WebAssembly: the software format takes about half a second a picture
// there, too slow for the page; double intermediates give the 8087's counts
// on every picture that the program tests check (run on the web build too).
#define PIXORB_X87 0
#define PIXORB_WEB_DOUBLE 1
#define PIXORB_ARITHMETIC web_double
#else
#define PIXORB_X87 0
#define PIXORB_ARITHMETIC software
#endif
inline namespace PIXORB_ARITHMETIC {

#if PIXORB_WEB_DOUBLE
using ext = double;
#else
using ext = std::conditional_t<PIXORB_X87 == 1, long double, Extended>;
#endif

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

// z <- z^2 + c, both components from the old z.
template <class Real> void step(Real& zx, Real& zy, Real a, Real b)
{
    const auto rx = static_cast<Real>(static_cast<ext>(zx) * zx - static_cast<ext>(zy) * zy + a);
    const auto ry = static_cast<Real>(ext {2.0} * zx * zy + b);
    zx = rx;
    zy = ry;
}

// Iterations until a component exceeds the threshold from above; 0 for a point
// that has not escaped before the limit-th iteration.
template <class Real> int16_t escape(Real a, Real b, const View<Real>& v)
{
    Real zx = 0, zy = 0;
    int16_t c = 0;
    bool q = false;
    while (c < v.limit && !q) {
        step(zx, zy, a, b);
        ++c;
        q = zx > v.threshold || zy > v.threshold;
    }
    return c >= v.limit ? int16_t {0} : c;
}

// Draws every pixel, column after column, each column from the top. Points
// are computed ahead on every core, but pixels are stored in that order, a
// column as soon as it is known.
template <class Real>
void sweep(const View<Real>& v, Real shiftx = 0, Real shifty = 0, Real scalex = 1, Real scaley = 1);

// The same on a given number of threads.
template <class Real>
void sweep_on(int threads, const View<Real>& v, Real shiftx, Real shifty, Real scalex, Real scaley);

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
