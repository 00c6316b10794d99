// The user's input as a front-end receives it, queued until the program's next
// poll and then handed to the machine one poll's worth at a time, exactly as a
// script line would give it, so that a recorded session replays exactly.
#pragma once

#include <cstdint>

#include "pc/session/script.h"

namespace pc {

struct Event {
    enum Kind : uint8_t { motion, press, release, key } kind;
    int col = 0, row = 0; // motion: the screen pixel under the pointer
    unsigned button = 0; // press, release: 1 left, 2 right, 4 middle
};

void post(const Event& event);
bool input_waiting();
void drop_input(); // what the user did goes unused: while a script plays, say

// At a poll: takes the latest pointer position, at most one change of each
// button and a key from what is waiting, applies them to the machine as one
// script line and returns that line, with the position in driver units; its
// actions are empty when nothing was waiting.
Line take_input();

} // namespace pc
