// The seam between the PC and whatever presents it (a window, a script, a
// page). The PC calls these; the front-ends answer by reading the picture and
// by pushing input through machine.h.
#pragma once

#include <string>

namespace pc {

void frontend_mode(int mode); // after every mode set
void frontend_tick(); // every few dozen memory stores, and whenever the pace moves the clock on
void frontend_poll(); // at each keyboard or mouse poll, before it answers

// Ends the run from anywhere, as if the machine were switched off: the
// front-end is closed, then the process ends with status.
[[noreturn]] void power_off(int status);

// Says why on standard error, then powers off.
[[noreturn]] void refuse(int status, const std::string& message);

// The name the program was started under, for titles, messages and files.
const std::string& program_name();

// What the user asked for, read once from the command line and the
// environment at the machine's first call, before anything is drawn.
struct Settings {
    std::string script; // PIXORB_SCRIPT: a headless run from this file, "-" for standard input
    std::string play; // PIXORB_PLAY: a script played in the window or on the page, then the user's input
    std::string record; // PIXORB_RECORD: the window session written to this file
    std::string pace; // PIXORB_PACE or --pace NAME: the machine's pace, "max" when empty
};

// A front-end: called by the machine at mode sets, ticks and polls, and closed
// once at the end, whatever ends the run; closing may turn a success into a
// failure (a record that could not be written).
struct Frontend {
    void (*mode)(int mode);
    void (*tick)();
    void (*poll)();
    int (*close)(int status); // returns the status to end with
};

} // namespace pc
