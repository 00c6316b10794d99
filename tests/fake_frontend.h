#pragma once

#include <functional>

namespace pc {

extern std::function<void()> on_tick; // run at every front-end tick

} // namespace pc
