#include "pc/session/poll.h"

#include "pc/session/input.h"
#include "pc/session/record.h"

namespace pc {
namespace {

bool told = false; // that the record has stopped

} // namespace

void interactive_poll(const Interactive& f)
{
    if (!input_waiting() && !f.save_wanted())
        f.idle();
    if (f.save_wanted())
        f.save();
    record_input(take_input());
    if (!told && !record_error().empty()) {
        told = true;
        f.record_stopped(record_error());
    }
    f.show();
}

} // namespace pc
