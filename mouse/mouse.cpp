/*
 * Wraps INT 33h: every request goes through a local register set, and only getmouse reads results
 * back, leaving the position in mx and my and returning the buttons.
 */
#include "mouse/mouse.h"

#include "pc/machine/pc.h"

int16_t mx = 0, my = 0;

void mousecall(uint16_t ax, int16_t cx, int16_t dx)
{
    pc::Regs r;
    r.ax = ax;
    r.cx = static_cast<uint16_t>(cx);
    r.dx = static_cast<uint16_t>(dx);
    pc::int33(r);
}

// Function 03h: position in CX, DX; buttons down now in BX.
int16_t getmouse()
{
    pc::Regs r;
    r.ax = 0x03;
    pc::int33(r);
    mx = static_cast<int16_t>(r.cx);
    my = static_cast<int16_t>(r.dx);
    return static_cast<int16_t>(r.bx);
}

void setmouse(int16_t x, int16_t y) { mousecall(0x04, x, y); }

void showmouse() { mousecall(0x01); }

void hidemouse() { mousecall(0x02); }
