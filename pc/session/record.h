// The session written as a script as it goes: a header naming the program
// and the date, one line for each poll at which something changed, runs of
// polls at which nothing did folded into "wait N", and the snaps taken.
#pragma once

#include <string>

#include "pc/session/script.h"

namespace pc {

// Creates (or empties) the file, locked for as long as it is written, and
// writes the header; false with error set when it cannot, or when another run
// holds the lock (the file is then left as it is).
bool record_open(const std::string& path, std::string& error);

void record_input(const Line& line); // one poll; no actions is an idle poll
void record_snap(const std::string& file);
std::string record_pending(); // the folded wait not yet written, or ""

// What went wrong writing the record, or "". After a failure nothing more is
// written, and the file ends with the last whole line.
const std::string& record_error();

void record_close();

} // namespace pc
