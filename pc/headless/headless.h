// The scripted, headless front-end: the user's input read from a script, one
// line applied at each poll, and snaps of the screen written as PNG.
#pragma once

#include "pc/run/frontend.h"

namespace pc {

// Reads the whole script (settings.script: a file, or "-" for standard input)
// before anything runs; a script that cannot be read or has a bad line ends
// the process with exit_bad_input.
const Frontend& headless_start(const Settings& settings);

} // namespace pc
