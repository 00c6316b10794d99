// What the X11 driver needs done, apart from the rest of the window: Xlib's
// macros have common names (Status, None, Bool). With another driver, or an
// SDL without X11, nothing.
#include <SDL.h>

#include <cstring>

#include "pc/run/frontend.h"
#include "pc/run/status.h"
#include "pc/window/state.h"

// Last: with the X11 driver this brings in Xlib.
#include <SDL_syswm.h>

namespace pc::win {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// Xlib ends the process when the connection to the X server breaks, and the
// close at exit would then wait forever on the dead connection. Xlib's
// handler for that is replaced, through the copy of Xlib that SDL loaded.
int display_lost(Display*)
{
    w.display_lost = true;
    refuse(exit_no_window, program_name() + ": the connection to the display was lost");
}

} // namespace

void watch_x11()
{
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0)
        return;
    if (void* xlib = SDL_LoadObject("libX11.so.6"))
        if (auto set =
                reinterpret_cast<XIOErrorHandler (*)(XIOErrorHandler)>(SDL_LoadFunction(xlib, "XSetIOErrorHandler")))
            set(display_lost);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); // for the modifiers of each key press
}

// At a focus change SDL takes its modifier state from the keyboard as it is
// by then, while older key events still wait in the queue: a Return pressed
// with Alt held can come after SDL has counted Alt as released (seen during
// storms of resizes). The modifiers that the X server put in the key press
// itself are what was held.
bool x11_event(const SDL_Event& e)
{
    if (e.type != SDL_SYSWMEVENT)
        return false;
    if (const SDL_SysWMmsg* m = e.syswm.msg; m && m->subsystem == SDL_SYSWM_X11 && m->msg.x11.event.type == KeyPress)
        w.key_with_alt = (m->msg.x11.event.xkey.state & Mod1Mask) != 0;
    return true;
}
#else
void watch_x11() { }
bool x11_event(const SDL_Event&) { return false; }
#endif

} // namespace pc::win
