// A front-end for tests: ticks run a hook the test sets.
#include "tests/fake_frontend.h"

#include "pc/frontend.h"

namespace pc {

std::function<void()> on_tick;

void frontend_mode(int) { }
void frontend_tick()
{
    if (on_tick)
        on_tick();
}
void frontend_poll() { }

} // namespace pc
