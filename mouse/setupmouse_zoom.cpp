#include "mouse/mouse.h"

// The explorer's set-up: the whole mode-13h width but the last 8 columns, two
// units a column, and the rows above the last 10. The pointer stays where it is.
void setupmouse()
{
    mousecall(0x07, 0, 623);
    mousecall(0x08, 0, 189);
}
