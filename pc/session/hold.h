// The pace's hold, for the front-ends that show a run as it goes (the window,
// the page): at a pace, the machine's clock runs ahead of the front-end's by
// the cost of the work just done, and the program is held until the
// front-end's clock has caught up, while the front-end goes on showing frames
// and answering the user (input for the program waits for its next poll).
#pragma once

namespace pc {

struct Hold {
    double (*now)(); // the front-end's clock, in seconds
    void (*meanwhile)(); // between waits: frames, saved pictures, the user's events
    void (*wait)(int ms); // sleeps for ms, or less when the user does something
    double busy_seen = 0; // the machine's clock at the last hold
    double due = 0; // when, on now(), the machine's work is done
};

// Holds the program until the work done since the last hold has taken its
// time; each wait lasts until the end of the work or at most frame_ms.
void hold(Hold& h, double frame_ms);

} // namespace pc
