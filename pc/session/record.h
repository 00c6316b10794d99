// The session written as a script as it goes: a header naming the program
// and the date, the input the program saw, and the snaps taken. The polls
// between two moments when the program did anything but poll are written as
// one poll that hands in what they all did (what the program saw at the
// earlier ones changed nothing); runs of such polls that hand in nothing are
// folded into "wait N". So the record replays to the same pictures, however
// fast the program polled.
#pragma once

#include <string>

#include "pc/session/script.h"

namespace pc {

// Creates (or empties) the file, locked for as long as it is written, and
// writes the header; false with error set when it cannot, or when another run
// holds the lock (the file is then left as it is).
bool record_open(const std::string& path, std::string& error);

void record_input(const Line& line); // one poll, after its input was applied; no actions is an idle poll
void record_snap(const std::string& file);
std::string record_pending(); // what is not written yet (the folded wait, the quiet polls), or ""

// What went wrong writing the record, or "". After a failure nothing more is
// written, and the file ends with the last whole line.
const std::string& record_error();

void record_close();

} // namespace pc
