// The front-end of a native program: headless for a script, else the window.
#include "pc/run/choose.h"

#include "pc/headless/headless.h"
#include "pc/run/status.h"
#include "pc/window/window.h"

namespace pc {

const Frontend& choose(const Settings& settings)
{
    // The settings already merge options and variables, so the message names both forms.
    if (!settings.script.empty() && !settings.record.empty())
        refuse(exit_bad_input,
            program_name() +
                ": --record (PIXORB_RECORD) records a window session; it cannot be used with --script (PIXORB_SCRIPT)");
    if (!settings.script.empty() && !settings.play.empty())
        refuse(exit_bad_input,
            program_name() +
                ": --play (PIXORB_PLAY) plays a script in the window; it cannot be used with --script (PIXORB_SCRIPT)");
    // refuse does not return, so a script that gets here comes without a record or a play. Play
    // and record together are allowed and go on to the window.
    if (!settings.script.empty())
        return headless_start(settings);
    return window_start(settings);
}

} // namespace pc
