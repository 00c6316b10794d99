// The poll of a front-end that a user works (the window, the page), written
// once: each front-end plugs in its own ways to wait, save, show and tell.
#pragma once

#include <string>

namespace pc {

struct Interactive {
    bool (*save_wanted)(); // the user has asked for the screen to be saved
    void (*idle)(); // nothing from the user: show what changed, then wait for input or the next frame
    void (*save)(); // saves the screen, as the user asked
    void (*show)(); // presents the picture when a frame is due
    void (*record_stopped)(const std::string& error); // tells the user; the session goes on
};

// Waits when the user has given nothing and wants nothing saved, saves the
// screen when asked, hands one poll's input to the machine and to the record,
// tells the user once that the record has stopped, and shows the picture.
void interactive_poll(const Interactive& frontend);

} // namespace pc
