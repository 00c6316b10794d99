// The one name the window module shows to the program that loads it; the
// rest of the module is hidden, so its calls stay inside it.
#include "pc/window/window.h"

extern "C" [[gnu::visibility("default")]] const pc::Frontend* pixorb_window_start(const pc::Settings& settings)
{
    return &pc::window_start(settings);
}
