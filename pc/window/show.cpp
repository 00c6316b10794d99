// Presenting: the screen with the pointer drawn over it, scaled to the
// window with black bars; the title and its passing notes.
#include "pc/machine/machine.h"
#include "pc/machine/pace.h"
#include "pc/run/frontend.h"
#include "pc/session/poll.h"
#include "pc/session/script.h"
#include "pc/window/state.h"

namespace pc::win {
namespace {

constexpr Uint64 title_note_ms = 2000;

} // namespace

std::string title()
{
    const Pace* p = pace();
    // A pace whose cpu_hz is 0 is left out of the title, as is a missing one.
    const std::string name = p && p->cpu_hz > 0 ? program_name() + " at the " + p->name + " pace" : program_name();
    return playing().empty() ? name : name + ", playing " + printable(playing());
}

void note_title(const std::string& text)
{
    // A later note replaces this one and starts the time afresh; present_if_due puts the plain
    // title back.
    SDL_SetWindowTitle(w.window, (title() + ": " + text).c_str());
    w.title_until = SDL_GetTicks64() + title_note_ms;
}

SDL_Rect picture_rect()
{
    int ow = 0, oh = 0;
    SDL_GetRendererOutputSize(w.renderer, &ow, &oh);
    SDL_Rect r {0, 0, ow, oh};
    // Cross-multiplied to compare with 4:3 in whole numbers: 1920x1080 gives 5760 > 4320, so the
    // picture is 1440 wide with 240 pixels of bar on each side.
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
    const Mouse mouse_now = mouse();
    void* texels = nullptr;
    int pitch = 0;
    // Returning before remember leaves the change pending, so a later present_if_due tries again.
    if (SDL_LockTexture(w.texture, nullptr, &texels, &pitch) != 0)
        return;
    Uint32 rgb[256];
    for (size_t i = 0; const Rgb8 c : rgb8(palette()))
        rgb[i++] = 0xFF000000u | Uint32 {c.r} << 16 | Uint32 {c.g} << 8 | c.b;
    for (int y = 0; y < height; ++y) {
        // The pitch is in bytes and may be more than width * 4, so each row is found from it.
        auto* row = reinterpret_cast<Uint32*>(static_cast<char*>(texels) + static_cast<ptrdiff_t>(y) * pitch);
        for (int x = 0; x < width; ++x)
            row[x] = rgb[pixels[y * width + x]];
    }
    // Drawn into the texture alone: screen() keeps no arrow, and so neither does a saved picture.
    if (mouse_now.shown)
        draw_arrow(pointer_column(), mouse_now.y, [&](int x, int y, bool white) {
            auto* row = reinterpret_cast<Uint32*>(static_cast<char*>(texels) + static_cast<ptrdiff_t>(y) * pitch);
            row[x] = white ? 0xFFFFFFFFu : 0xFF000000u;
        });
    SDL_UnlockTexture(w.texture);
    SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    // The back buffer's contents are undefined after a present, so the bars are blacked anew each
    // time.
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
    // Checked even when no frame is due, so a note ends over a still picture; 0 means no note is
    // up.
    if (w.title_until && SDL_GetTicks64() >= w.title_until) {
        SDL_SetWindowTitle(w.window, title().c_str());
        w.title_until = 0;
    }
}

} // namespace pc::win
