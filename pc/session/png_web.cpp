// The PNG file's bytes where there is no libpng (WebAssembly): encoded by the
// page's PNG library (pc/web/png.js, given to the module as encodePng).
#include <emscripten.h>

#include "pc/session/png.h"

// Encodes the 320 x 200 indices with the 256-entry palette (8-bit red, green,
// blue) and keeps the file's bytes until they are fetched.
EM_JS(int, png_encode, (const uint8_t* pixels, const uint8_t* rgb), {
    Module.pngBytes = Module.encodePng(HEAPU8.slice(pixels, pixels + 64000), HEAPU8.slice(rgb, rgb + 768));
    return Module.pngBytes.length;
});

EM_JS(void, png_fetch, (char* out), {
    HEAPU8.set(Module.pngBytes, out);
    Module.pngBytes = null;
});

namespace pc {

std::string png_bytes(const uint8_t* pixels, const Palette& palette)
{
    const std::array<Rgb8, 256> rgb = rgb8(palette);
    std::string bytes(static_cast<size_t>(png_encode(pixels, reinterpret_cast<const uint8_t*>(rgb.data()))), '\0');
    png_fetch(bytes.data());
    return bytes;
}

} // namespace pc
