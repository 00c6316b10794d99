// How a run ends: the process's exit status, the same for every front-end.
#pragma once

namespace pc {

enum Status : int {
    exit_ok = 0, // the program ended, the window was closed, or the script ran out
    exit_no_window = 1, // no display to open a window on, or it went away
    exit_bad_input = 2, // a bad command line, setting or script
    exit_cannot_write = 3, // a snap or the record could not be written
};

} // namespace pc
