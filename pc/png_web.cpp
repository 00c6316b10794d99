// PNG snaps where there is no libpng (WebAssembly): the encoding is done by
// the page's PNG library (pc/web/png.js, given to the module as encodePng),
// and the file is written whole or not at all, as by the native writer.
#include <emscripten.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "pc/png.h"

// Encodes the 320 x 200 indices with the 256-entry palette (8-bit red, green,
// blue) and keeps the file's bytes until they are fetched.
EM_JS(int, png_encode, (const uint8_t* pixels, const uint8_t* rgb), {
    Module.pngBytes = Module.encodePng(HEAPU8.slice(pixels, pixels + 64000), HEAPU8.slice(rgb, rgb + 768));
    return Module.pngBytes.length;
});

EM_JS(void, png_fetch, (uint8_t * out), {
    HEAPU8.set(Module.pngBytes, out);
    Module.pngBytes = null;
});

namespace pc {
namespace {

bool write_all(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string write_png(const std::string& path, const uint8_t* pixels, const Palette& palette, bool replace)
{
    uint8_t rgb[256 * 3];
    for (int i = 0; i < 256; ++i) {
        rgb[i * 3] = dac8(palette[i].r);
        rgb[i * 3 + 1] = dac8(palette[i].g);
        rgb[i * 3 + 2] = dac8(palette[i].b);
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(png_encode(pixels, rgb)));
    png_fetch(bytes.data());

    // A temporary file beside the target, moved into place once complete;
    // created with the usual permissions, as the umask leaves them.
    std::string temp;
    int fd = -1;
    for (int n = 0; fd < 0; ++n) {
        temp = path + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(n);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return std::strerror(errno);
    }
    bool ok = write_all(fd, bytes);
    int e = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok) {
        // Without replace, an existing file is left alone.
        struct stat st { };
        const bool taken = !replace && stat(path.c_str(), &st) == 0;
        if (taken || std::rename(temp.c_str(), path.c_str()) != 0) {
            ok = false;
            e = taken ? EEXIST : errno;
        }
    }
    if (!ok)
        unlink(temp.c_str());
    return ok ? "" : std::strerror(e);
}

// read_png is for the native tests only; the web build has no decoder.

} // namespace pc
