/*
 * Encodes a frame of palette indices with libpng into a temporary file beside the target, then
 * gives it the target's name. write_png owns the descriptor, the stream and the temporary name;
 * encode only fills the stream and answers with a bool. Flushing, syncing and closing come before
 * the move, so a failure at one of these steps leaves the target as it was.
 */
#include "pc/png.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace pc {
namespace {

// libpng would print its errors; the caller reports them instead.
void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) { }

// Kept free of C++ objects, since libpng reports errors by longjmp.
bool encode(FILE* f, const uint8_t* pixels, const png_color* colours)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A libpng error in a call below jumps back here. png and info are set before this point and
    // not reassigned after it, so they still hold their values for the clean-up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels + static_cast<ptrdiff_t>(y) * width);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::string write_png(const std::string& path, const uint8_t* pixels, const Palette& palette, bool replace)
{
    png_color colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {dac8(palette[i].r), dac8(palette[i].g), dac8(palette[i].b)};

    // A temporary file beside the target, moved into place once complete.
    std::vector<char> temp(path.begin(), path.end());
    const char suffix[] = ".partial-XXXXXX";
    // sizeof counts the closing zero, which mkstemp needs and the vector does not add by itself.
    temp.insert(temp.end(), suffix, suffix + sizeof suffix);
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return std::strerror(errno);
    // mkstemp makes the file private; a picture gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE* f = fdopen(fd, "wb");
    if (!f) {
        const int e = errno;
        close(fd);
        unlink(temp.data());
        return std::strerror(e);
    }
    errno = 0;
    bool ok = encode(f, pixels, colours);
    ok = std::fflush(f) == 0 && ok;
    int e = errno ? errno : EIO;
    ok = fsync(fd) == 0 && ok;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok) {
        // rename replaces an existing target in one step; link fails with EEXIST if the name is
        // taken, so no separate test is needed.
        const int moved = replace ? std::rename(temp.data(), path.c_str()) : link(temp.data(), path.c_str());
        if (moved != 0) {
            ok = false;
            e = errno;
        }
    }
    // After a link the picture has two names and the temporary one must go; a successful rename
    // has already removed it.
    if (!ok || !replace)
        unlink(temp.data());
    return ok ? "" : std::strerror(e);
}

} // namespace pc
