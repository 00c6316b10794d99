// The loop written the plain way, each expression whole in the extended
// format, one pixel after another from start to finish: the yardstick that
// the real step and sweep must match bit for bit and pixel for pixel.
#pragma once

#include "render/render.h"
#include "screen/screen.h"

template <class Real> void plain_step(Real& zx, Real& zy, Real a, Real b)
{
    const ext x = static_cast<ext>(zx), y = static_cast<ext>(zy);
    const auto rx = static_cast<Real>(x * x - y * y + static_cast<ext>(a));
    const auto ry = static_cast<Real>(static_cast<ext>(2.0) * x * y + static_cast<ext>(b));
    zx = rx;
    zy = ry;
}

template <class Real> int16_t plain_escape(Real a, Real b, const View<Real>& v)
{
    Real zx = 0, zy = 0;
    int16_t c = 0;
    bool q = false;
    while (c < v.limit && !q) {
        plain_step(zx, zy, a, b);
        ++c;
        q = zx > v.threshold || zy > v.threshold;
    }
    return c >= v.limit ? int16_t {0} : c;
}

template <class Real>
void plain_sweep(const View<Real>& v, Real shiftx = 0, Real shifty = 0, Real scalex = 1, Real scaley = 1)
{
    for (int16_t x = 0; x < 320; ++x)
        for (int16_t y = 0; y < 200; ++y) {
            const Real a = mapa(x, v.xorigin, shiftx, scalex);
            const Real b = mapb(y, shifty, scaley);
            pokeb(0xA000, pixeloffset(x, y), static_cast<int8_t>(plain_escape(a, b, v) * v.colourstep));
        }
}
