// The PC that the programs talk to: the video BIOS, the VGA DAC ports, the
// mode-13h frame buffer, DOS's keyboard status and a mouse driver. screen/ and
// mouse/ reach it only through these calls, as they would reach the hardware.
#pragma once

#include <cstdint>

namespace pc {

// The registers that a software interrupt reads and fills.
struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};

void int10(Regs& r); // video BIOS: AH = 00h sets the mode in AL
void int21(Regs& r); // DOS: AH = 0Bh reports in AL whether a key is waiting
void int33(Regs& r); // mouse driver: function number in AX

void outp(uint16_t port, uint8_t value);
uint8_t inp(uint16_t port);

void storeb(uint16_t seg, uint16_t off, uint8_t value);
uint8_t loadb(uint16_t seg, uint16_t off);

// The CPU has run the escape-time loop iterations times with reals of
// real_bytes bytes (4 or 8): the machine's clock moves on by what that costs
// at its pace.
void spend(uint32_t iterations, uint8_t real_bytes);

} // namespace pc
