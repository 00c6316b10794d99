// The screen as an 8-bit indexed PNG with the DAC's 256 entries as its
// palette.
#pragma once

#include <string>

#include "pc/machine/machine.h"

namespace pc {

// The PNG file's bytes; empty when libpng fails (out of memory).
std::string png_bytes(const uint8_t* pixels, const Palette& palette);

// Encodes the screen and puts it at path (put_file, Put::replace); "" or the reason.
std::string write_png(const std::string& path, const uint8_t* pixels, const Palette& palette);

} // namespace pc
