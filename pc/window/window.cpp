#include "pc/window/window.h"

#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "pc/machine/machine.h"
#include "pc/machine/pace.h"
#include "pc/run/frontend.h"
#include "pc/run/status.h"
#include "pc/session/file.h"
#include "pc/session/input.h"
#include "pc/session/png.h"
#include "pc/session/present.h"
#include "pc/session/record.h"

// Last: with the X11 driver this brings in Xlib, whose macros have common
// names (Status, None, Bool).
#include <SDL_syswm.h>

namespace pc {
namespace {

constexpr Uint64 frame_ms = 16; // present at most this often
constexpr Uint64 idle_wait_ms = 50; // a poll with nothing to do or show sleeps at most this long
constexpr Uint64 title_note_ms = 2000;
constexpr double behind_limit = 0.1; // seconds the window may fall behind the pace and still catch up

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool just_entered_window = false; // the last event was the pointer entering
    bool snap_wanted = false;
    bool display_lost = false; // nothing more may be asked of SDL
    bool key_with_alt = false; // the X server had Alt down at the latest key press
    Uint64 last_present = 0;
    Uint64 last_pump = 0;
    Uint64 title_until = 0;
    Shown shown; // invalidated to present again (exposed, resized, mode set)
    std::string record; // where the session is to be recorded, once the window is open
    bool record_failed = false; // the user has been told
    double busy_seen = 0; // the machine's clock at the last hold
    double due = 0; // when, in seconds of SDL's counter, the machine's work is done
};
Window w;

const char* name() { return program_name().c_str(); }

// The program's name, and the pace when it is not the fastest.
std::string title()
{
    const Pace* p = pace();
    return p && p->cpu_hz > 0 ? program_name() + " at the " + p->name + " pace" : program_name();
}

void note_title(const std::string& text)
{
    SDL_SetWindowTitle(w.window, (title() + ": " + text).c_str());
    w.title_until = SDL_GetTicks64() + title_note_ms;
}

// The 4:3 picture, as large as fits, centred with black bars.
SDL_Rect picture_rect()
{
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(w.renderer, &ow, &oh);
    SDL_Rect r {0, 0, ow, oh};
    if (ow * 3 > oh * 4)
        r.w = oh * 4 / 3;
    else
        r.h = ow * 3 / 4;
    r.x = (ow - r.w) / 2;
    r.y = (oh - r.h) / 2;
    return r;
}

void present()
{
    const uint8_t* pixels = screen();
    const Palette& pal = palette();
    const Mouse mouse_now = mouse();
    void* texels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(w.texture, nullptr, &texels, &pitch) != 0)
        return;
    Uint32 rgb[256];
    for (int i = 0; i < 256; ++i)
        rgb[i] = 0xFF000000u | Uint32 {dac8(pal[i].r)} << 16 | Uint32 {dac8(pal[i].g)} << 8 | dac8(pal[i].b);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<char*>(texels) + static_cast<ptrdiff_t>(y) * pitch);
        for (int x = 0; x < width; ++x)
            row[x] = rgb[pixels[y * width + x]];
    }
    if (mouse_now.shown)
        draw_arrow(pointer_column(), mouse_now.y, [&](int x, int y, bool white) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<char*>(texels) + static_cast<ptrdiff_t>(y) * pitch);
            row[x] = white ? 0xFFFFFFFFu : 0xFF000000u;
        });
    SDL_UnlockTexture(w.texture);
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    SDL_RenderClear(w.renderer);
    const SDL_Rect dst = picture_rect();
    SDL_RenderCopy(w.renderer, w.texture, nullptr, &dst);
    SDL_RenderPresent(w.renderer);

    remember(w.shown);
    w.last_present = SDL_GetTicks64();
}

void present_if_due()
{
    if (SDL_GetTicks64() - w.last_present >= frame_ms && changed_since(w.shown))
        present();
    if (w.title_until && SDL_GetTicks64() >= w.title_until) {
        SDL_SetWindowTitle(w.window, title().c_str());
        w.title_until = 0;
    }
}

bool lone_modifier(SDL_Keycode k)
{
    switch (k) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK: return true;
    default: return false;
    }
}

unsigned button_bit(Uint8 button)
{
    switch (button) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 4;
    default: return 0;
    }
}

// Window coordinates to the screen pixel under them, clamped to the picture;
// false while the window has no area (minimised, say).
bool pixel_at(int wx, int wy, int& col, int& row)
{
    // Mouse events come in window points; the picture is laid out in pixels.
    int ww = 0, wh = 0, ow = 0, oh = 0;
    SDL_GetWindowSize(w.window, &ww, &wh);
    SDL_GetRendererOutputSize(w.renderer, &ow, &oh);
    const SDL_Rect r = picture_rect();
    if (ww <= 0 || wh <= 0 || r.w <= 0 || r.h <= 0)
        return false;
    const long long x = static_cast<long long>(wx) * ow / ww - r.x;
    const long long y = static_cast<long long>(wy) * oh / wh - r.y;
    col = static_cast<int>(SDL_clamp(x * width / r.w, 0, width - 1));
    row = static_cast<int>(SDL_clamp(y * height / r.h, 0, height - 1));
    return true;
}

void handle(const SDL_Event& e)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    // At a focus change SDL takes its modifier state from the keyboard as it
    // is by then, while older key events still wait in the queue: a Return
    // pressed with Alt held can come after SDL has counted Alt as released
    // (seen during storms of resizes). The modifiers that the X server put in
    // the key press itself are what was held.
    if (e.type == SDL_SYSWMEVENT) {
        if (const SDL_SysWMmsg* m = e.syswm.msg;
            m && m->subsystem == SDL_SYSWM_X11 && m->msg.x11.event.type == KeyPress)
            w.key_with_alt = (m->msg.x11.event.xkey.state & Mod1Mask) != 0;
        return;
    }
#endif
    // SDL follows a pointer-enter with a motion to the entry point; that one
    // is not the user moving the mouse.
    const bool just_entered = w.just_entered_window;
    w.just_entered_window = false;
    switch (e.type) {
    case SDL_QUIT: power_off(exit_ok);
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_ENTER)
            w.just_entered_window = true;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE)
            power_off(exit_ok);
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            w.shown.valid = false;
        break;
    case SDL_KEYDOWN: {
        const SDL_Keycode k = e.key.keysym.sym;
        const bool alt = (e.key.keysym.mod & KMOD_ALT) || w.key_with_alt;
        w.key_with_alt = false;
        if ((k == SDLK_RETURN || k == SDLK_KP_ENTER) && alt) {
            if (!e.key.repeat) {
                const bool full = SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN;
                SDL_SetWindowFullscreen(w.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                w.shown.valid = false;
            }
        } else if (e.key.keysym.scancode == SDL_SCANCODE_PRINTSCREEN) {
            if (!e.key.repeat)
                w.snap_wanted = true;
        } else if (!lone_modifier(k)) {
            post({Event::key});
        }
        break;
    }
    case SDL_MOUSEMOTION:
        if (Event in {Event::motion}; !just_entered && pixel_at(e.motion.x, e.motion.y, in.col, in.row))
            post(in);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (const unsigned b = button_bit(e.button.button)) {
            Event in {e.type == SDL_MOUSEBUTTONDOWN ? Event::press : Event::release};
            in.button = b;
            post(in);
        }
        break;
    default: break;
    }
}

void pump()
{
    SDL_Event e;
    while (SDL_PollEvent(&e))
        handle(e);
    w.last_pump = SDL_GetTicks64();
}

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
    std::fprintf(stderr, "%s: %s\n", name(), error.c_str());
    note_title(error);
}

// Says once, on standard error and in the title, that the record has stopped;
// the session goes on, and the run will end with exit_cannot_write.
void check_record()
{
    if (w.record_failed || record_error().empty())
        return;
    w.record_failed = true;
    std::fprintf(stderr, "%s: %s; the session goes on unrecorded\n", name(), record_error().c_str());
    note_title(record_error());
}

[[noreturn]] void no_window(const std::string& why)
{
    refuse(exit_no_window,
        program_name() + ": cannot open a window (" + why +
            "); run it on a display, or set PIXORB_SCRIPT to a script for a headless run");
}

// Xlib ends the process when the connection to the X server breaks, and the
// close at exit would then wait forever on the dead connection. Xlib's
// handler for that is replaced, through the copy of Xlib that SDL loaded.
#if defined(SDL_VIDEO_DRIVER_X11)
int display_lost(Display*)
{
    w.display_lost = true;
    refuse(exit_no_window, program_name() + ": the connection to the display was lost");
}
#endif

void watch_x11()
{
#if defined(SDL_VIDEO_DRIVER_X11)
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0)
        return;
    if (void* xlib = SDL_LoadObject("libX11.so.6"))
        if (auto set =
                reinterpret_cast<XIOErrorHandler (*)(XIOErrorHandler)>(SDL_LoadFunction(xlib, "XSetIOErrorHandler")))
            set(display_lost);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); // for the modifiers of each key press
#endif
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
    if (!w.window || w.display_lost)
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
        open_window();
        // Only now: a run that cannot start leaves an earlier record alone.
        if (std::string why; !w.record.empty() && !record_open(w.record, why)) {
            window_close();
            refuse(exit_cannot_write, program_name() + ": " + why);
        }
    } else if (mode == 3)
        window_close();
    else if (w.window)
        w.shown.valid = false;
}

double now()
{
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

// At a pace, the machine's clock runs ahead of ours by the cost of the work
// just done: the program is held here until our clock has caught up, while
// the window goes on showing frames and handling the user's keys and clicks
// (closing, Ctrl-C, Print Screen and fullscreen act at once; input for the
// program waits for its next poll). The wait sleeps until an event comes or
// the next frame or the end of the work is due.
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

void window_poll()
{
    if (!w.window)
        return;
    pump();
    if (!input_waiting() && !w.snap_wanted) {
        // Nothing from the user: sleep until the next frame is due, or longer
        // when there is nothing new to show. Input wakes the wait at once.
        present_if_due();
        const Uint64 since = SDL_GetTicks64() - w.last_present;
        const Uint64 wait = !changed_since(w.shown) ? idle_wait_ms : since >= frame_ms ? 1 : frame_ms - since;
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, static_cast<int>(wait)))
            handle(e);
        pump();
    }
    if (w.snap_wanted)
        save_snap();
    record_input(take_input());
    check_record();
    present_if_due();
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
    return window;
}

} // namespace pc
