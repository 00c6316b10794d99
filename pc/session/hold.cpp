#include "pc/session/hold.h"

#include <algorithm>
#include <cmath>

#include "pc/machine/machine.h"

namespace pc {
namespace {

constexpr double behind_limit = 0.1; // seconds a front-end may fall behind the pace and still catch up

} // namespace

void hold(Hold& h, double frame_ms)
{
    const double ahead = busy() - h.busy_seen;
    h.busy_seen = busy();
    if (ahead <= 0)
        return;
    if (h.due < h.now() - behind_limit)
        h.due = h.now(); // after the program waited for input, or fell far behind
    h.due += ahead;
    while (h.due > h.now()) {
        h.meanwhile();
        // Rounded up: a wait that ends late is made good by the next one.
        const double left_ms = (h.due - h.now()) * 1000.0;
        h.wait(static_cast<int>(std::ceil(std::clamp(left_ms, 0.0, frame_ms))));
    }
}

} // namespace pc
