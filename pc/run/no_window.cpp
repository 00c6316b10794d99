// A build without the window front-end (no SDL): a run without a script is refused.
#include "pc/run/status.h"
#include "pc/window/window.h"

namespace pc {

const Frontend& window_start(const Settings&)
{
    refuse(exit_no_window,
        program_name() + ": built without a window; give a script with --script FILE for a headless run");
}

} // namespace pc
