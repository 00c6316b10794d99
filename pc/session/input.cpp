#include "pc/session/input.h"

#include <deque>

#include "pc/machine/machine.h"

namespace pc {
namespace {

std::deque<Event> waiting;

} // namespace

void post(const Event& event) { waiting.push_back(event); }
bool input_waiting() { return !waiting.empty(); }
void drop_input() { waiting.clear(); }

Line take_input()
{
    Line line;
    unsigned changed = 0;
    bool moved = false, key = false;
    int col = 0, row = 0;
    while (!waiting.empty()) {
        const Event e = waiting.front();
        if (e.kind == Event::press || e.kind == Event::release) {
            if (changed & e.button)
                break; // a second change of that button belongs to the next poll
            changed |= e.button;
            Action a {e.kind == Event::press ? Action::down : Action::up};
            a.buttons = static_cast<uint8_t>(e.button);
            line.actions.push_back(a);
        } else if (e.kind == Event::key) {
            if (key)
                break;
            key = true;
            line.actions.push_back(Action {Action::key});
        } else {
            moved = true;
            col = e.col;
            row = e.row;
        }
        waiting.pop_front();
    }
    if (moved) {
        // The move comes first and is written as the position the driver
        // took, after its ranges, so the line reads as what happened.
        move_mouse_to_pixel(col, row);
        Action a {Action::mouse};
        a.x = static_cast<int16_t>(mouse().x);
        a.y = static_cast<int16_t>(mouse().y);
        line.actions.insert(line.actions.begin(), a);
    }
    apply(line);
    return line;
}

} // namespace pc
