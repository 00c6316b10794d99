// One view of the set in the default palette, kept until a key is waiting.
#include "render/render.h"
#include "screen/screen.h"

int main()
{
    initmode(0x13);
    sweep(pixorb_view);
    while (!kbhit()) { }
    initmode(3);
}
