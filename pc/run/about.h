// What a program says about itself in its --help and --version: compiled
// into each program with the texts its build target gives.
#pragma once

namespace pc {

extern const char* const program_summary; // one line: what the program is
extern const char* const program_input; // how the user works it: its keys or its mouse buttons
extern const char* const program_version;

} // namespace pc
