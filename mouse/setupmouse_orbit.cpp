#include "mouse/mouse.h"

// The orbit tracer's set-up: one unit a column over the whole screen, pointer
// at the centre.
void setupmouse()
{
    mousecall(0x07, 0, 319);
    mousecall(0x08, 0, 199);
    setmouse(160, 100);
}
