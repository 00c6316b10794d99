// A front-end for tests: polls run a hook the test sets, power-off throws.
#include "tests/fake_frontend.h"

#include "pc/frontend.h"

namespace pc {

std::function<void()> on_poll;
std::function<void()> on_tick;
int polls = 0;

void frontend_mode(int) { }
void frontend_tick()
{
    if (on_tick)
        on_tick();
}
void frontend_poll()
{
    ++polls;
    if (on_poll)
        on_poll();
}
void power_off(int status) { throw PoweredOff {status}; }
void refuse(int status, const std::string&) { throw PoweredOff {status}; }
const std::string& program_name()
{
    static const std::string name = "test";
    return name;
}

} // namespace pc
