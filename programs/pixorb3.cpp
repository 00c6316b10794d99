// Click to zoom: every click halves the scale, a click near an edge also
// shifts the view; the right button alone ends the program.
#include "mouse/mouse.h"
#include "render/render.h"
#include "screen/screen.h"

int main()
{
    float shiftx = 0, shifty = 0, scalex = 1.0F, scaley = 1.0F;
    int16_t q1 = 0;
    int16_t c = 0;

    initmode(0x13);
    greypal();
    setupmouse();
    while (q1 == 0) {
        sweep(pixorb3_view, shiftx, shifty, scalex, scaley);
        showmouse();
        do {
            c = getmouse();
        } while (c == 0);
        hidemouse();
        if (c == 2)
            q1 = 1;
        // Integer steps: only clicks near the edges move the view.
        const auto k = static_cast<int16_t>((mx / 2 - 160) / 80);
        const auto m = static_cast<int16_t>((my - 100) / 50);
        shiftx = static_cast<float>(static_cast<ext>(k) * scalex * ext {2.0} + shiftx);
        shifty = static_cast<float>(static_cast<ext>(m) * scaley * ext {2.0} + shifty);
        scalex = static_cast<float>(scalex * ext {0.5});
        scaley = static_cast<float>(scaley * ext {0.5});
    }
    initmode(3);
}
