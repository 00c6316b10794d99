// The window front-end: the screen in a desktop window, the user's keyboard
// and mouse pushed into the machine at each poll.
#pragma once

namespace pc {

// Reads the settings of the window run (PIXORB_RECORD); exits on a bad one.
void window_start();
void window_mode(int mode); // opens the window at mode 13h, closes it at mode 3
void window_tick();
void window_poll();
void window_close();

} // namespace pc
