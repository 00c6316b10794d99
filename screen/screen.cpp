#include "screen/screen.h"

#include "pc/machine/pc.h"

// BIOS set video mode: AH = 00h, AL = mode, all in AX.
void initmode(int16_t mode)
{
    pc::Regs r;
    r.ax = static_cast<uint16_t>(mode);
    pc::int10(r);
}

// Through the DAC's read index, so the entry written is c + 1.
void setpal(uint8_t c, uint8_t r, uint8_t g, uint8_t b)
{
    pc::outp(0x3C7, c);
    pc::outp(0x3C9, r);
    pc::outp(0x3C9, g);
    pc::outp(0x3C9, b);
}

// Entry d gets level d / 4, for d from 0 to 254; passing d - 1 lands in d.
void greypal()
{
    for (int16_t d = 0; d <= 254; ++d) {
        const auto level = static_cast<uint8_t>(d / 4);
        setpal(static_cast<uint8_t>(d - 1), level, level, level);
    }
}

void pokeb(uint16_t seg, uint16_t off, int8_t value) { pc::storeb(seg, off, static_cast<uint8_t>(value)); }

int8_t peekb(uint16_t seg, uint16_t off) { return static_cast<int8_t>(pc::loadb(seg, off)); }

// DOS keyboard status: non-zero while a character is waiting; it is not read.
int kbhit()
{
    pc::Regs r;
    r.ax = 0x0B00;
    pc::int21(r);
    return r.ax & 0xFF;
}

void spend(uint32_t n, uint8_t size) { pc::spend(n, size); }
