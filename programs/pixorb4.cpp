// Orbit tracer: the pointer may stand only on black points, and the first 100
// points of the orbit under it are drawn over the picture; any button ends it.
#include "mouse/mouse.h"
#include "render/render.h"
#include "screen/screen.h"

namespace {
constexpr int orbitlength = 100;
constexpr int8_t orbitcolour = static_cast<int8_t>(253);
constexpr int8_t cursorcolour = static_cast<int8_t>(128);

int16_t px[orbitlength], py[orbitlength], pc[orbitlength]; // position and colour covered
} // namespace

int main()
{
    int16_t q1 = 0, mc = 0;

    initmode(0x13);
    greypal();
    setupmouse();
    for (int d = 0; d < orbitlength; ++d)
        px[d] = py[d] = pc[d] = 0;
    sweep(pixorb4_view);

    while (q1 == 0) {
        const int16_t omx = mx, omy = my;
        if (getmouse() != 0)
            q1 = 1;
        if (mx == omx && my == omy)
            continue;

        for (int d = 0; d < orbitlength; ++d)
            pokeb(0xA000, pixeloffset(px[d], py[d]), static_cast<int8_t>(pc[d]));
        pokeb(0xA000, pixeloffset(omx, omy), static_cast<int8_t>(mc));

        float zx = 0, zy = 0;
        const float a = mapa<float>(mx, 160);
        const float b = mapb<float>(my);
        const int16_t omc = mc;
        // Colours from 128 up widen to negative values; only "is it 0" matters.
        mc = static_cast<int16_t>(peekb(0xA000, pixeloffset(mx, my))); // NOLINT(bugprone-signed-char-misuse)

        if (mc != 0) { // refused: back to where it was, same orbit
            mc = omc;
            mx = omx;
            my = omy;
            setmouse(mx, my);
        } else {
            for (int d = 0; d < orbitlength; ++d) {
                step(zx, zy, a, b);
                px[d] = tocolumn(zx);
                py[d] = torow(zy);
                if (zx > pixorb4_view.threshold || zy > pixorb4_view.threshold) {
                    for (int e = d; e < orbitlength; ++e) // park the escaped tail
                        px[e] = py[e] = pc[e] = 0;
                    break;
                }
            }
        }

        for (int d = 0; d < orbitlength; ++d)
            pc[d] =
                static_cast<int16_t>(peekb(0xA000, pixeloffset(px[d], py[d]))); // NOLINT(bugprone-signed-char-misuse)
        for (int d = 0; d < orbitlength; ++d)
            pokeb(0xA000, pixeloffset(px[d], py[d]), orbitcolour);
        pokeb(0xA000, pixeloffset(mx, my), cursorcolour);
    }
    initmode(3);
}
