// The pace's hold: at a pace, the machine's clock runs ahead of ours by the
// cost of the work just done, and the program waits here for ours.
#include <algorithm>
#include <cmath>

#include "pc/machine/pace.h"
#include "pc/window/state.h"

namespace pc::win {
namespace {

constexpr double behind_limit = 0.1; // seconds the window may fall behind the pace and still catch up

double now()
{
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

} // namespace

// The window goes on showing frames and handling the user's keys and clicks
// meanwhile (closing, Ctrl-C, Print Screen and fullscreen act at once; input
// for the program waits for its next poll). The wait sleeps until an event
// comes or the next frame or the end of the work is due.
void hold()
{
    const double ahead = busy() - w.busy_seen;
    w.busy_seen = busy();
    if (ahead <= 0)
        return;
    if (w.due < now() - behind_limit)
        w.due = now(); // after the program waited for input, or fell far behind
    w.due += ahead;
    while (w.due > now()) {
        pump();
        if (w.snap_wanted)
            save_snap();
        present_if_due();
        // Rounded up: a wait that ends late is made good by the next one.
        const double left_ms = (w.due - now()) * 1000.0;
        const int ms = static_cast<int>(std::ceil(std::clamp(left_ms, 0.0, static_cast<double>(frame_ms))));
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, ms))
            handle(e);
    }
}

} // namespace pc::win
