#include "pc/session/poll.h"

#include <algorithm>
#include <chrono>

#include "pc/session/input.h"
#include "pc/session/play.h"
#include "pc/session/record.h"

namespace pc {
namespace {

using Clock = std::chrono::steady_clock;

// The picture before a line of input stays at least this long while a
// script plays.
constexpr double played_press_ms = 400; // a line that presses or releases a button, or a key
constexpr double played_move_ms = 16; // a move alone: a frame

bool told = false; // that the record has stopped
Play play;
std::string play_name; // "" once the script has run out
Clock::time_point played_at; // when the last line of input was played

void tell_record_stopped(const Interactive& f)
{
    if (!told && !record_error().empty()) {
        told = true;
        f.record_stopped(record_error());
    }
}

// Until the picture has been up long enough for a person to follow.
void dwell(const Interactive& f, const Line& line)
{
    const bool press =
        std::any_of(line.actions.begin(), line.actions.end(), [](const Action& a) { return a.kind != Action::mouse; });
    const double ms = press ? played_press_ms : played_move_ms;
    for (;;) {
        const double left = ms - std::chrono::duration<double, std::milli>(Clock::now() - played_at).count();
        if (left <= 0)
            break;
        f.linger(left);
    }
    played_at = Clock::now();
}

// One poll of the script; false once it has run out, the poll not spent.
bool play_turn(const Interactive& f)
{
    drop_input();
    if (f.save_wanted())
        f.save();
    const Line* next = play_reach(play, f.snap);
    if (!next) {
        play_name.clear();
        drop_input();
        f.played();
        return false;
    }
    if (next->kind == Line::input)
        dwell(f, *next);
    drop_input();
    record_input(play_poll(play));
    tell_record_stopped(f);
    f.show();
    return true;
}

} // namespace

std::string play_first(const std::string& file)
{
    std::string error = load_script(play, file);
    if (error.empty())
        play_name = file;
    played_at = Clock::now();
    return error;
}

const std::string& playing() { return play_name; }

void interactive_poll(const Interactive& f)
{
    if (!play_name.empty() && play_turn(f))
        return;
    if (!input_waiting() && !f.save_wanted())
        f.idle();
    if (f.save_wanted())
        f.save();
    record_input(take_input());
    tell_record_stopped(f);
    f.show();
}

} // namespace pc
