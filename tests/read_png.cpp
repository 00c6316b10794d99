// In a file of its own, so that the window tests, which read snaps but run no
// machine, do not link the machine with it.
#include <png.h>

#include <cstdio>
#include <cstring>

#include "pc/machine/machine.h"
#include "tests/picture.h"

namespace {

// libpng would print its errors; a failed read is reported by the caller.
void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) { }

} // namespace

bool read_png(const std::string& path, uint8_t* pixels, uint8_t rgb[256][3])
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_colorp colours = nullptr;
    int count = 0;
    bool ok = png_get_image_width(png, info) == pc::width && png_get_image_height(png, info) == pc::height &&
        png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8 &&
        png_get_PLTE(png, info, &colours, &count) != 0 && count == 256;
    if (ok) {
        png_bytepp rows = png_get_rows(png, info);
        for (int y = 0; y < pc::height; ++y)
            std::memcpy(pixels + static_cast<ptrdiff_t>(y) * pc::width, rows[y], pc::width);
        for (int i = 0; i < 256; ++i) {
            rgb[i][0] = colours[i].red;
            rgb[i][1] = colours[i].green;
            rgb[i][2] = colours[i].blue;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return ok;
}
