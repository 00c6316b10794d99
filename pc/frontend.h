// The seam between the PC and whatever presents it (a window or a script).
// The PC calls these; the front-ends answer by reading the picture and by
// pushing input through machine.h.
#pragma once

namespace pc {

void frontend_mode(int mode); // after every mode set
void frontend_tick(); // every few dozen memory stores
void frontend_poll(); // at each keyboard or mouse poll, before it answers

// Ends the run from a front-end, as if the machine were switched off.
[[noreturn]] void power_off(int status);

} // namespace pc
