// The window's part while a script plays before the user's turn (the turns
// themselves are pc/session/poll.cpp's).
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "pc/machine/machine.h"
#include "pc/session/png.h"
#include "pc/session/poll.h"
#include "pc/session/record.h"
#include "pc/window/state.h"

namespace pc::win {

// The picture stays while the window answers: Print Screen, fullscreen,
// closing. Input for the program is let go until the script has run out.
void linger(double ms)
{
    pump();
    if (w.snap_wanted)
        save_snap();
    present_if_due();
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(std::ceil(std::min(ms, static_cast<double>(frame_ms))))))
        handle(e);
}

// Written as the headless run writes it, but a failure is only told, and the
// session goes on.
void played_snap(const Line& line)
{
    if (const std::string error = write_png(line.file, screen(), palette()); !error.empty()) {
        const std::string why = "cannot write " + printable(line.file) + ": " + error;
        std::fprintf(stderr, "%s:%llu: %s\n", printable(playing()).c_str(),
            static_cast<unsigned long long>(line.number), why.c_str());
        note_title(why);
        return;
    }
    record_snap(line.file);
}

void played() { note_title("the script has ended; over to you"); }

} // namespace pc::win
