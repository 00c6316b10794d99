// The PNG file's bytes, encoded by libpng.
#include <png.h>

#include <csetjmp>
#include <new>

#include "pc/session/png.h"

namespace pc {
namespace {

// libpng would print its errors; the caller reports them instead.
void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void quiet_warning(png_structp, png_const_charp) { }

struct Sink {
    std::string* bytes;
    bool failed;
};

// Called by libpng for each piece of output. An exception must not pass through libpng's C code,
// so running out of memory is only noted here; later pieces are dropped and encode reports the
// failure at the end.
void append(png_structp png, png_bytep data, size_t length)
{
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    if (sink->failed)
        return;
    try {
        sink->bytes->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        sink->failed = true;
    }
}

// The bytes are already in the string. With a null here libpng would flush the sink as if it were
// a FILE.
void flush_nothing(png_structp) { }

// Kept free of C++ objects, since libpng reports errors by longjmp.
bool encode(Sink* sink, const uint8_t* pixels, const png_color* colours)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // An error in any libpng call below lands here through quiet_error. png and info are not
    // changed after this point, so both are still valid to destroy.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, append, flush_nothing);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels + static_cast<ptrdiff_t>(y) * width);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return !sink->failed;
}

} // namespace

std::string png_bytes(const uint8_t* pixels, const Palette& palette)
{
    png_color colours[256];
    for (size_t i = 0; const Rgb8 c : rgb8(palette))
        colours[i++] = {c.r, c.g, c.b};
    std::string bytes;
    Sink sink {&bytes, false};
    // A failure midway can leave part of a file in bytes; clearing it makes empty the sign of
    // failure that write_png tests.
    if (!encode(&sink, pixels, colours))
        bytes.clear();
    return bytes;
}

} // namespace pc
