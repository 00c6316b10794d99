#include "render/render.h"

#include "screen/screen.h"

template <class Real> void sweep(const View<Real>& v, Real shiftx, Real shifty, Real scalex, Real scaley)
{
    for (int16_t x = 0; x < 320; ++x) {
        const Real a = mapa(x, v.xorigin, shiftx, scalex);
        for (int16_t y = 0; y < 200; ++y) {
            const Real b = mapb(y, shifty, scaley);
            const auto colour = static_cast<int8_t>(escape(a, b, v) * v.colourstep);
            pokeb(0xA000, static_cast<uint16_t>(y * 320 + x), colour);
        }
    }
}

template void sweep<float>(const View<float>&, float, float, float, float);
template void sweep<double>(const View<double>&, double, double, double, double);
