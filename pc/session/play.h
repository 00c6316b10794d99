// A script played into the machine, one poll at a time: the same stepping
// for the headless run (which ends with the script) and for the window and
// the page (where the user's own input takes over when the script ends).
#pragma once

#include <string>

#include "pc/session/script.h"
#include "pc/session/store.h"

namespace pc {

struct Play {
    Script script;
    Line line; // the line the run has reached
    bool reached = false; // line holds a line not yet done
    long long waited = 0; // polls of the current wait already spent
};

// Reads the whole script before anything runs: file, or "-" for standard
// input. Returns "FILE: cannot read script: why" or "FILE:LINE: what is
// wrong" for the first bad line, or "".
std::string load_script(Play& play, const std::string& file);

// At a poll: does the snaps the run has reached, through snap, and returns
// the line that this poll is to spend (an input line, or a wait with polls
// left); nullptr when the script has run out.
const Line* play_reach(Play& play, void (*snap)(const Line& line));

// Spends this poll on the line play_reach returned: one poll of a wait, or
// the input applied to the machine. Returns what was handed in, as the
// record writes it (no actions for a poll of a wait).
Line play_poll(Play& play);

// The lines not yet run, the one reached included.
std::uint64_t play_left(const Play& play);

} // namespace pc
