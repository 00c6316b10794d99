// The screen as an 8-bit indexed PNG with the DAC's 256 entries as its
// palette, and how such a file is put in place.
#pragma once

#include <string>
#include <string_view>

#include "pc/machine/machine.h"

namespace pc {

// The PNG file's bytes; empty when libpng fails (out of memory).
std::string png_bytes(const uint8_t* pixels, const Palette& palette);

// What became of a write: error is 0, or an errno value, with reason the text
// to show for it.
struct Written {
    int error = 0;
    std::string reason;
};

enum class Put {
    replace, // a regular file at the name is replaced
    create, // a name in use is left alone: error EEXIST (cheap: nothing is written)
};

// Puts data at path, whole or not at all. A symbolic link is followed. A
// character device or a FIFO is written into (with Put::create a FIFO without
// a reader is not waited for). A directory, socket or block device is refused.
// A regular file that its mode makes read-only is refused, even for root. A
// regular file, or a missing name, is written as a temporary file in the same
// folder and moved into place once complete; while that file exists the
// signals that would end the process are held back, then take effect as usual
// once it is gone.
Written put_file(const std::string& path, std::string_view data, Put how);

// Encodes the screen and puts it at path with Put::replace; "" or the reason.
std::string write_png(const std::string& path, const uint8_t* pixels, const Palette& palette);

} // namespace pc
