// Print Screen or F12: the screen saved as a PNG under the first free name.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/machine/machine.h"
#include "pc/run/frontend.h"
#include "pc/session/file.h"
#include "pc/session/png.h"
#include "pc/session/record.h"
#include "pc/window/state.h"

namespace pc::win {

// The screen goes to the first free name from NAME-0001.png to NAME-9999.png.
// It is encoded once; each name already in use costs one look-up.
void save_snap()
{
    w.snap_wanted = false;
    const std::string png = png_bytes(screen(), palette());
    std::string error = png.empty() ? std::strerror(ENOMEM) : "";
    for (int n = 1; n <= 9999 && error.empty(); ++n) {
        const std::string file = saved_name(n);
        const Written put = put_file(file, png, Put::create);
        if (put.error == 0) {
            note_title("saved " + file);
            record_snap(file);
            return;
        }
        if (put.error != EEXIST)
            error = "cannot save " + file + ": " + put.reason;
    }
    if (error.empty())
        error = "cannot save: every name from " + program_name() + "-0001.png to -9999.png is taken";
    std::fprintf(stderr, "%s: %s\n", program_name().c_str(), error.c_str());
    note_title(error);
}

} // namespace pc::win
