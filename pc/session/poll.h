// The poll of a front-end that a user works (the window, the page), written
// once: each front-end plugs in its own ways to wait, save, show and tell.
// A script may be played first; the user's own input takes over where it
// ends.
#pragma once

#include <string>

#include "pc/session/script.h"

namespace pc {

struct Interactive {
    bool (*save_wanted)(); // the user has asked for the screen to be saved
    void (*idle)(); // nothing from the user: show what changed, then wait for input or the next frame
    void (*save)(); // saves the screen, as the user asked
    void (*show)(); // presents the picture when a frame is due
    void (*record_stopped)(const std::string& error); // tells the user; the session goes on
    // While a script plays:
    void (*linger)(double ms); // shows the picture and answers the user for up to ms; may return sooner
    void (*snap)(const Line& line); // a snap line of the script
    void (*played)(); // the script has run out: the user's turn from here
};

// A script to play before the user's turn, read whole at once, before
// anything is drawn. Returns "FILE: cannot read script: why" or "FILE:LINE:
// what is wrong", or "".
std::string play_first(const std::string& file);

// The name of the script while it plays; "" when none plays (any more).
const std::string& playing();

// While a script plays: hands the script's next line to the machine and to
// the record, the user's input for the program let go, the picture before
// each line of input kept on the screen for a moment however fast the machine
// runs (which input reaches which poll does not change). Else: waits when
// the user has given nothing and wants nothing saved, saves the screen when
// asked and hands one poll of the user's input to the machine and to the
// record. Both tell the user once that the record has stopped, and show the
// picture.
void interactive_poll(const Interactive& frontend);

} // namespace pc
