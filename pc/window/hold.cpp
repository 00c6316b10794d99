// The pace's hold in the window: while the program is held, the window goes
// on showing frames and handling the user's keys and clicks (closing, Ctrl-C,
// Print Screen and fullscreen act at once; input for the program waits for
// its next poll). Each wait sleeps until an event comes or the next frame or
// the end of the work is due.
#include "pc/session/hold.h"
#include "pc/window/state.h"

namespace pc::win {
namespace {

double now()
{
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

void meanwhile()
{
    pump();
    if (w.snap_wanted)
        save_snap();
    present_if_due();
}

void wait(int ms)
{
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, ms))
        handle(e);
}

Hold held {now, meanwhile, wait};

} // namespace

void hold() { pc::hold(held, static_cast<double>(frame_ms)); }

} // namespace pc::win
