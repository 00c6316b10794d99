// Pictures and orbits made without render/: the mapping, the step, the
// escape-time count and the orbit's screen positions written again from
// their order of operations, each expression whole in long double and
// rounded once when stored. That is the 8087's arithmetic only where long
// double is its extended format (x86); elsewhere (aarch64's long double has
// 113 bits) tests that need these skip, and the committed pictures in
// tests/reference, checked against these loops on x86, test such builds.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#ifdef PIXORB_REFERENCE_DIR
#include <gtest/gtest.h>

#include "tests/picture.h"
#endif

namespace ref {

inline constexpr bool x87 = LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384;
inline constexpr const char* not_x87 =
    "long double is not the 8087's extended format here; the pictures in tests/reference check this build";

using X = long double;

// A program's view: Real is the precision of its variables.
template <class Real> struct Program {
    int16_t xorigin;
    int limit;
    Real threshold;
    int colourstep;
};
inline constexpr Program<double> pixorb {160, 100, 30000.0, 1};
inline constexpr Program<double> pixorb2 {200, 63, 30000.0, 4};
inline constexpr Program<float> pixorb3 {160, 63, 30000.0F, 4};
inline constexpr Program<float> pixorb4 {160, 63, 3000.0F, 4};

// The explorer's view state; the others keep shift 0 and scale 1.
template <class Real> struct Zoom {
    Real shiftx = 0, shifty = 0, scalex = 1, scaley = 1;
};

template <class Real> Real column_point(int16_t x, int16_t xorigin, Real shift = 0, Real scale = 1)
{
    const auto dx = static_cast<int16_t>(x - xorigin);
    return static_cast<Real>((X(dx) / 80.0L + X(shift)) * X(scale));
}

template <class Real> Real row_point(int16_t y, Real shift = 0, Real scale = 1)
{
    const auto dy = static_cast<int16_t>(y - 100);
    return static_cast<Real>((X(dy) / 50.0L + X(shift)) * X(scale));
}

template <class Real> void step(Real& zx, Real& zy, Real a, Real b)
{
    const X x = zx, y = zy;
    const auto rx = static_cast<Real>(x * x - y * y + X(a));
    const auto ry = static_cast<Real>(2.0L * x * y + X(b));
    zx = rx;
    zy = ry;
}

template <class Real> int count(Real a, Real b, const Program<Real>& p)
{
    Real zx = 0, zy = 0;
    int c = 0;
    bool q = false;
    while (c < p.limit && !q) {
        step(zx, zy, a, b);
        ++c;
        q = zx > p.threshold || zy > p.threshold;
    }
    return c >= p.limit ? 0 : c;
}

// The whole screen, 320 x 200 colours row after row.
template <class Real> std::vector<uint8_t> picture(const Program<Real>& p, const Zoom<Real>& z = {})
{
    std::vector<uint8_t> out(size_t {320} * 200);
    for (int16_t x = 0; x < 320; ++x)
        for (int16_t y = 0; y < 200; ++y) {
            const Real a = column_point(x, p.xorigin, z.shiftx, z.scalex);
            const Real b = row_point(y, z.shifty, z.scaley);
            out[size_t(y) * 320 + size_t(x)] = static_cast<uint8_t>(count(a, b, p) * p.colourstep);
        }
    return out;
}

// z * scale + origin truncated toward zero, then clamped to 0..last.
inline int on_screen(float z, X scale, X origin, int last)
{
    const X v = X(z) * scale + origin;
    if (std::isnan(v) || v < 0)
        return 0;
    return v > X(last) ? last : static_cast<int>(std::trunc(v));
}

// The orbit tracer's 100 positions for the pointer at (x, y); the entries
// from an escape on stay at (0, 0).
inline std::vector<std::pair<int, int>> orbit(int16_t x, int16_t y)
{
    const float a = column_point<float>(x, 160), b = row_point<float>(y);
    std::vector<std::pair<int, int>> out(100, {0, 0});
    float zx = 0, zy = 0;
    for (auto& at : out) {
        step(zx, zy, a, b);
        if (zx > pixorb4.threshold || zy > pixorb4.threshold)
            break;
        at = {on_screen(zx, 80, 160, 319), on_screen(zy, 50, 100, 199)};
    }
    return out;
}

#ifdef PIXORB_REFERENCE_DIR
// A picture kept in tests/reference; fails the test when it cannot be read.
inline std::vector<uint8_t> kept(const std::string& file)
{
    std::vector<uint8_t> pixels(size_t {320} * 200);
    uint8_t rgb[256][3];
    EXPECT_TRUE(read_png(PIXORB_REFERENCE_DIR "/" + file, pixels.data(), rgb)) << file;
    return pixels;
}
#endif

} // namespace ref
