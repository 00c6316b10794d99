// Mode switch, palette entries, the grey palette, frame-buffer bytes and the
// keyboard status test.
#pragma once

#include <cstdint>

void initmode(int16_t mode);
void setpal(uint8_t c, uint8_t r, uint8_t g, uint8_t b);
void greypal();
void pokeb(uint16_t seg, uint16_t off, int8_t value);
int8_t peekb(uint16_t seg, uint16_t off);
int kbhit();
// Tells the machine that the loop has just run n iterations on reals of size
// bytes (pc::spend, by the same name).
void spend(uint32_t n, uint8_t size);

// Offset of pixel (x, y) in the frame buffer at segment A000h.
constexpr uint16_t pixeloffset(int16_t x, int16_t y) { return static_cast<uint16_t>(y * 320 + x); }
