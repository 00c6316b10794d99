// A script played in the window before the user's turn: each line of input
// shown as it is handed in, at the pace chosen but never faster than a person
// can follow; then the user's own input takes over from where it left off.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "pc/machine/machine.h"
#include "pc/session/input.h"
#include "pc/session/png.h"
#include "pc/session/record.h"
#include "pc/window/state.h"

namespace pc::win {
namespace {

// The picture before each line of input stays at least this long, however
// fast the machine runs; which input reaches which poll stays the same.
constexpr Uint64 played_press_ms = 400; // a line that presses or releases a button, or a key
constexpr Uint64 played_move_ms = frame_ms;

// A snap line: written as the headless run writes it, but a failure is only
// told, and the session goes on.
void played_snap(const Line& line)
{
    if (const std::string error = write_png(line.file, screen(), palette()); !error.empty()) {
        const std::string why = "cannot write " + printable(line.file) + ": " + error;
        std::fprintf(stderr, "%s:%llu: %s\n", printable(w.play.script.name).c_str(),
            static_cast<unsigned long long>(line.number), why.c_str());
        note_title(why);
        return;
    }
    record_snap(line.file);
}

// Keeps the picture on screen before the next line of input is played, the
// window answering meanwhile as while the machine is held.
void dwell(const Line& line)
{
    const bool press = std::any_of(
        line.actions.begin(), line.actions.end(), [](const Action& a) { return a.kind != Action::mouse; });
    const Uint64 due = w.played_at + (press ? played_press_ms : played_move_ms);
    if (changed_since(w.shown))
        present();
    while (SDL_GetTicks64() < due) {
        pump();
        if (w.snap_wanted)
            save_snap();
        present_if_due();
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, static_cast<int>(std::min(due - SDL_GetTicks64(), frame_ms))))
            handle(e);
    }
    w.played_at = SDL_GetTicks64();
}

} // namespace

bool play_turn()
{
    if (SDL_GetTicks64() - w.last_pump >= frame_ms)
        pump();
    drop_input();
    if (w.snap_wanted)
        save_snap();
    const Line* next = play_reach(w.play, played_snap);
    if (!next) {
        w.playing = false;
        note_title("the script has ended; over to you");
        return false;
    }
    if (next->kind == Line::input)
        dwell(*next);
    drop_input();
    record_input(play_poll(w.play));
    present_if_due();
    return true;
}

} // namespace pc::win
