// The screen as an 8-bit indexed PNG with the DAC's 256 entries as its palette.
#pragma once

#include <string>

#include "pc/machine.h"

namespace pc {

// Writes the file whole or not at all. With replace false an existing file is
// left alone and reported as an error. Returns what went wrong, or "".
std::string write_png(const std::string& path, const uint8_t* pixels, const Palette& palette, bool replace);

} // namespace pc
