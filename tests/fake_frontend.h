#pragma once

#include <functional>

namespace pc {

extern std::function<void()> on_tick; // run at every front-end tick
extern int last_mode; // the mode of the latest mode set

} // namespace pc
