// The view moved 40 columns right, in shades of grey, kept until a key is waiting.
#include "render/render.h"
#include "screen/screen.h"

int main()
{
    initmode(0x13);
    greypal();
    sweep(pixorb2_view);
    while (!kbhit()) { }
    initmode(3);
}
