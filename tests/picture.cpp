/*
 * Sums up the colours of a 320 x 200 screen, or compares two such screens and writes both as PNG
 * files only when they differ.
 */
#include "tests/picture.h"

#include <sstream>

#include "pc/machine/machine.h"
#include "pc/session/png.h"

Census census(const uint8_t* pixels)
{
    Census c;
    // Above any 8-bit pixel, so the first coloured one replaces it; an all-black picture keeps
    // 256.
    c.lowest = 256;
    for (int i = 0; i < pc::width * pc::height; ++i) {
        if (pixels[i] == 0)
            ++c.black;
        else if (pixels[i] < c.lowest)
            c.lowest = pixels[i];
    }
    return c;
}

std::string compare_pictures(const std::string& name, const uint8_t* actual, const uint8_t* expected)
{
    std::ostringstream out;
    int differ = 0;
    // Every mismatch is counted, but only the first five are spelled out.
    for (int i = 0; i < pc::width * pc::height; ++i)
        if (actual[i] != expected[i] && ++differ <= 5)
            out << " (" << i % pc::width << ',' << i / pc::width << ") is " << int(actual[i]) << " not "
                << int(expected[i]) << ';';
    if (differ == 0)
        return "";
    pc::write_png(name + ".actual.png", actual, pc::vga_default());
    pc::write_png(name + ".expected.png", expected, pc::vga_default());
    return std::to_string(differ) + " pixels differ:" + out.str() + " pictures written as " + name + ".*.png";
}
