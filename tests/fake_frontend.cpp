// A front-end for tests: ticks run a hook the test sets; the program is "test".
#include "tests/fake_frontend.h"

#include "pc/run/frontend.h"

namespace pc {

std::function<void()> on_tick;
int last_mode = -1;

void frontend_mode(int mode) { last_mode = mode; }
void frontend_tick()
{
    if (on_tick)
        on_tick();
}
void frontend_poll() { }
const std::string& program_name()
{
    static const std::string name = "test";
    return name;
}

} // namespace pc
