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

XErrorHandler xlib_errors = nullptr;

// The X window of the SDL window, 0 while there is none.
::Window own_window()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    return w.window && SDL_GetWindowWMInfo(w.window, &info) && info.subsystem == SDL_SYSWM_X11 ? info.info.x11.window
                                                                                               : 0;
}

// Another client (xdotool windowclose, say) may destroy the window; each
// request on it then fails, which Xlib's own handler reports as an X error
// and ends the process. Errors about the window are its close; the next
// pump ends the run as a close by the window manager does. Xlib may not be
// called from here.
int window_error(Display* display, XErrorEvent* error)
{
    if (own_window() != 0 && error->resourceid == own_window()) {
        w.closed_elsewhere = true;
        return 0;
    }
    return w.closed_elsewhere || !xlib_errors ? 0 : xlib_errors(display, error);
}

} // namespace

void watch_x11()
{
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0)
        return;
    if (void* xlib = SDL_LoadObject("libX11.so.6")) {
        if (auto set =
                reinterpret_cast<XIOErrorHandler (*)(XIOErrorHandler)>(SDL_LoadFunction(xlib, "XSetIOErrorHandler")))
            set(display_lost);
        if (auto set = reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(SDL_LoadFunction(xlib, "XSetErrorHandler")))
            xlib_errors = set(window_error);
    }
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); // for the modifiers of each key press
}

// At a focus change SDL takes its modifier state from the keyboard as it is
// by then, while older key events still wait in the queue: a Return pressed
// with Alt held can come after SDL has counted Alt as released (seen during
// storms of resizes). The modifiers that the X server put in the key press
// itself are what was held.
// A window destroyed by another client is closed, as its errors say too.
bool x11_event(const SDL_Event& e)
{
    if (e.type != SDL_SYSWMEVENT)
        return false;
    const SDL_SysWMmsg* m = e.syswm.msg;
    if (!m || m->subsystem != SDL_SYSWM_X11)
        return true;
    if (m->msg.x11.event.type == KeyPress)
        w.key_with_alt = (m->msg.x11.event.xkey.state & Mod1Mask) != 0;
    if (m->msg.x11.event.type == DestroyNotify && m->msg.x11.event.xdestroywindow.window == own_window())
        w.closed_elsewhere = true;
    return true;
}
#else
void watch_x11() { }
bool x11_event(const SDL_Event&) { return false; }
#endif

} // namespace pc::win
