// What a program says about itself in its --help and --version: compiled
// into each program with the texts its build target gives (from
// docs/programs.txt).
#pragma once

namespace pc {

extern const char* const program_summary; // one line: what the program is
extern const char* const program_works; // "Keys" or "Mouse": what the user works it with
extern const char* const program_input; // how the user works it and what ends it
extern const char* const program_version;

} // namespace pc
