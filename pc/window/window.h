// The window front-end: the screen in a desktop window, the user's keyboard
// and mouse pushed into the machine at each poll.
#pragma once

#include "pc/run/frontend.h"

namespace pc {

// Opens the record (settings.record), if any; the window itself opens at the
// first mode set to 13h.
const Frontend& window_start(const Settings& settings);

} // namespace pc
