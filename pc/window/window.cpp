// The window front-end: opening and closing the window at mode sets, its
// ticks and polls. Presenting, events, the pace's hold, Print Screen and the
// X11 driver's needs are in files of their own beside this one.
#include "pc/window/window.h"

#include <SDL.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "pc/machine/machine.h"
#include "pc/run/frontend.h"
#include "pc/run/status.h"
#include "pc/session/poll.h"
#include "pc/session/present.h"
#include "pc/session/record.h"
#include "pc/window/state.h"

namespace pc {

win::Window win::w;
volatile std::sig_atomic_t win::ending = 0;

namespace {

using namespace win;

// While the window is being opened and the record created: calls that may
// wait without end (a window manager that is stopped, a FIFO that no one
// reads), so a signal ends the run from its handler.
volatile std::sig_atomic_t starting = 0;

// SIGINT and SIGTERM close the window, as the window manager's close does
// (SDL's own handlers, which only queue a quit event, are not installed).
void close_on_signal(int)
{
    if (starting)
        _exit(exit_ok);
    ending = 1;
}

void catch_ending_signals()
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction closing { };
    closing.sa_handler = close_on_signal;
    sigemptyset(&closing.sa_mask);
    closing.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM}) {
        // One that the run was started to ignore (a background job's
        // SIGINT) stays ignored.
        struct sigaction before { };
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signal, &closing, nullptr);
    }
}

constexpr Uint64 idle_wait_ms = 50; // a poll with nothing to do or show sleeps at most this long

[[noreturn]] void no_window(const std::string& why)
{
    refuse(exit_no_window,
        program_name() + ": cannot open a window (" + why +
            "); run it on a display, or headless from a script: --script FILE (or PIXORB_SCRIPT)");
}

void open_window()
{
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    std::vector<std::pair<const char*, std::string>> drivers; // SDL's name, and what it is to reach
    if (chosen && *chosen) {
        drivers.emplace_back(chosen, std::string("SDL_VIDEODRIVER=") + chosen);
    } else {
#if defined(__unix__) && !defined(__ANDROID__)
        // On an X11 or Wayland system only a display will do: SDL would
        // otherwise go on to drivers that take over the console or draw nowhere.
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        if (x11 && *x11)
            drivers.emplace_back("x11", std::string("the X display ") + x11);
        if (wayland && *wayland)
            drivers.emplace_back("wayland", std::string("the Wayland display ") + wayland);
        if (drivers.empty())
            no_window("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
#else
        // Elsewhere there is one desktop, and SDL knows how to reach it.
        drivers.emplace_back(nullptr, "the desktop");
#endif
    }
    // A display that goes away is reported as such, not as SIGPIPE on its socket.
    std::signal(SIGPIPE, SIG_IGN);
    // A file-size limit is met by the write itself (the record, a snap), which
    // fails with EFBIG and is reported like a full disk; the session goes on.
    std::signal(SIGXFSZ, SIG_IGN);
    catch_ending_signals();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    std::string failed;
    for (const auto& [driver, what] : drivers) {
        if (driver)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
        if (SDL_Init(SDL_INIT_VIDEO) == 0) {
            failed.clear();
            break;
        }
        failed += (failed.empty() ? "cannot reach " : "; nor ") + what + ": " + SDL_GetError();
    }
    if (!failed.empty())
        no_window(failed);
    watch_x11();
    w.window = SDL_CreateWindow(
        title().c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 960, 720, SDL_WINDOW_RESIZABLE);
    if (w.window)
        w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    if (w.renderer)
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!w.texture)
        no_window(SDL_GetError());
    SDL_ShowCursor(SDL_DISABLE);
    w.shown.valid = false;
    present();
}

void window_close()
{
    record_close();
    // Nothing to take down of a window that another client destroyed, nor
    // on a display that is gone.
    if (!w.window || w.display_lost || w.closed_elsewhere)
        return;
    SDL_DestroyTexture(w.texture);
    SDL_DestroyRenderer(w.renderer);
    SDL_DestroyWindow(w.window);
    SDL_Quit();
    w = Window {};
}

void window_mode(int mode)
{
    if (mode == 0x13 && !w.window) {
        starting = 1;
        open_window();
        // Only now: a run that cannot start leaves an earlier record alone.
        if (std::string why; !w.record.empty() && !record_open(w.record, why)) {
            window_close();
            refuse(exit_cannot_write, program_name() + ": " + why);
        }
        starting = 0;
    } else if (mode == 3)
        window_close();
    else if (w.window)
        w.shown.valid = false;
}

void window_tick()
{
    if (!w.window)
        return;
    hold();
    if (SDL_GetTicks64() - w.last_pump < frame_ms)
        return;
    pump();
    present_if_due();
}

// Nothing from the user: sleep until the next frame is due, or longer when
// there is nothing new to show. Input wakes the wait at once.
void idle()
{
    present_if_due();
    const Uint64 since = SDL_GetTicks64() - w.last_present;
    const Uint64 wait = !changed_since(w.shown) ? idle_wait_ms : since >= frame_ms ? 1 : frame_ms - since;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(wait)))
        handle(e);
    pump();
}

// On standard error and in the title; the run will end with exit_cannot_write.
void record_stopped(const std::string& error)
{
    std::fprintf(stderr, "%s: %s; the session goes on unrecorded\n", program_name().c_str(), error.c_str());
    note_title(error);
}

const Interactive user {
    [] { return w.snap_wanted; }, idle, save_snap, present_if_due, record_stopped, linger, played_snap, played};

void window_poll()
{
    if (!w.window)
        return;
    // A script plays without sleeping: the events are only looked at once a frame.
    if (playing().empty() || SDL_GetTicks64() - w.last_pump >= frame_ms)
        pump();
    interactive_poll(user);
}

int close(int status)
{
    const bool lost = !record_error().empty();
    window_close();
    return status == exit_ok && lost ? exit_cannot_write : status;
}

const Frontend window {window_mode, window_tick, window_poll, close};

} // namespace

const Frontend& window_start(const Settings& settings)
{
    w.record = settings.record;
    if (!settings.play.empty())
        if (const std::string error = play_first(settings.play); !error.empty())
            refuse(exit_bad_input, error);
    return window;
}

} // namespace pc
