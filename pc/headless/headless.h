// The scripted, headless front-end: the user's input read from a script, one
// line applied at each poll, and snaps of the screen written as PNG.
#pragma once

#include <cstdint>
#include <string>

#include "pc/machine/machine.h"
#include "pc/run/frontend.h"
#include "pc/session/png.h"

namespace pc {

// Reads the whole script (settings.script: a file, or "-" for standard input)
// before anything runs; a script that cannot be read or has a bad line ends
// the process with exit_bad_input. Each snap goes through snapper: "" once
// it is done, or the reason it failed, which ends the run with
// exit_cannot_write.
using Snapper = std::string (*)(const std::string& file, const uint8_t* pixels, const Palette& palette);
const Frontend& headless_start(const Settings& settings, Snapper snapper = write_png);

} // namespace pc
