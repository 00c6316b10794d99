// The mouse driver's position, buttons, ranges and pointer.
#pragma once

#include <cstdint>

extern int16_t mx, my; // position from the latest getmouse

int16_t getmouse();
void setupmouse(); // each program links the form it needs
void setmouse(int16_t x, int16_t y);
void showmouse();
void hidemouse();

// One driver call, function ax with its arguments in CX and DX.
void mousecall(uint16_t ax, int16_t cx = 0, int16_t dx = 0);
