/*
 * Encodes the whole picture in memory before put_file is called, so a failed encoding leaves path
 * untouched.
 */
#include "pc/session/png.h"

#include <cerrno>
#include <cstring>

#include "pc/session/file.h"

namespace pc {

std::string write_png(const std::string& path, const uint8_t* pixels, const Palette& palette)
{
    const std::string bytes = png_bytes(pixels, palette);
    if (bytes.empty())
        return std::strerror(ENOMEM);
    return put_file(path, bytes, Put::replace).reason;
}

} // namespace pc
