// The sweep written the plain way, one pixel after another from start to
// finish: the yardstick that the real sweep must match pixel for pixel.
#pragma once

#include "render/render.h"
#include "screen/screen.h"

template <class Real>
void plain_sweep(const View<Real>& v, Real shiftx = 0, Real shifty = 0, Real scalex = 1, Real scaley = 1)
{
    for (int16_t x = 0; x < 320; ++x)
        for (int16_t y = 0; y < 200; ++y) {
            const Real a = mapa(x, v.xorigin, shiftx, scalex);
            const Real b = mapb(y, shifty, scaley);
            pokeb(0xA000, pixeloffset(x, y), static_cast<int8_t>(escape(a, b, v) * v.colourstep));
        }
}
