#pragma once

#include <functional>

namespace pc {

struct PoweredOff {
    int status;
};

extern std::function<void()> on_poll; // run at every keyboard or mouse poll
extern std::function<void()> on_tick; // run at every front-end tick
extern int polls;

} // namespace pc
