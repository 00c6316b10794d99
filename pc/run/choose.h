// Which front-end presents the run, from its settings: one definition for
// the native programs (choose.cpp), one for the page's (pc/web/choose.cpp).
#pragma once

#include "pc/run/frontend.h"

namespace pc {

// Starts the front-end; refuses settings that cannot go together.
const Frontend& choose(const Settings& settings);

} // namespace pc
