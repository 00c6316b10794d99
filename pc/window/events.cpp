// SDL's events: closing, fullscreen, Print Screen or F12, and the user's keys,
// clicks and motions posted as input for the program's next poll.
#include "pc/run/frontend.h"
#include "pc/run/status.h"
#include "pc/session/input.h"
#include "pc/window/state.h"

namespace pc::win {
namespace {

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

} // namespace

void handle(const SDL_Event& e)
{
    if (x11_event(e))
        return;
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
        } else if (e.key.keysym.scancode == SDL_SCANCODE_PRINTSCREEN || e.key.keysym.scancode == SDL_SCANCODE_F12) {
            // F12 too: desktops take Print Screen for their own screenshots.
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
    if (ending || w.closed_elsewhere)
        power_off(exit_ok);
    w.last_pump = SDL_GetTicks64();
}

} // namespace pc::win
