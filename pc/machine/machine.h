// What the front-ends see of the PC: the picture and palette to present, the
// driver's pointer to draw, and the calls that push the user's input in.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

constexpr int width = 320;
constexpr int height = 200;

struct Rgb6 {
    uint8_t r = 0, g = 0, b = 0; // DAC levels, 0 to 63
};
using Palette = std::array<Rgb6, 256>;

// Back to the state after power-on: text mode, blank memory, no key, mouse at
// the centre of the mode-13h screen with its pointer hidden.
void reset();

const uint8_t* screen(); // width * height colour indices, row after row
const Palette& palette(); // the DAC's 256 entries
const Palette& vga_default(); // what a mode-13h set loads into the DAC
// Memory stores since power-on. No front-end needs them; the tests do, to
// see the order of the sweep's stores, ticks and costs, which the 64 stores
// between ticks would hide from a front-end.
unsigned stores();
// The program's calls to the machine since power-on, its polls left out: a
// program that only polls between two polls did nothing with the answer.
std::uint64_t work();

// The machine's pace (nullptr or "max": no cost), kept across resets, and the
// seconds its loop has cost at that pace since power-on.
struct Pace;
void set_pace(const Pace* pace);
const Pace* pace();
double busy();

// The 8-bit intensity a monitor shows for a 6-bit DAC level.
constexpr uint8_t dac8(uint8_t level) { return static_cast<uint8_t>((level * 255 + 31) / 63); }

// The palette as a monitor shows it, every level through dac8: what each
// front-end and the PNG file are given.
struct Rgb8 {
    uint8_t r = 0, g = 0, b = 0;
};
static_assert(sizeof(Rgb8) == 3, "256 entries are 768 bytes of red, green, blue");
inline std::array<Rgb8, 256> rgb8(const Palette& palette)
{
    std::array<Rgb8, 256> out;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {dac8(palette[i].r), dac8(palette[i].g), dac8(palette[i].b)};
    return out;
}

// Keyboard.
void press_key();

// Mouse, in driver units.
struct Mouse {
    int x, y;
    unsigned buttons; // bit 0 left, bit 1 right, bit 2 middle
    int xmin, xmax, ymin, ymax;
    bool shown;
};
Mouse mouse();
void move_mouse(int x, int y);
void press_buttons(unsigned mask);
void release_buttons(unsigned mask);

// A pointer over screen column col and row row. In mode 13h the driver counts
// two horizontal units per column; a program that narrows the horizontal range
// to the 320 columns reads one unit per column, so the pointer is converted
// that way whenever the range fits within the columns.
int units_per_column();
void move_mouse_to_pixel(int col, int row);
int pointer_column(); // the column where the driver's pointer stands

} // namespace pc
