// What the window's own files share: the window's state, and the calls they
// make of one another. SDL's headers, but not Xlib's (x11.cpp alone).
#pragma once

#include <SDL.h>

#include <csignal>
#include <string>

#include "pc/session/present.h"
#include "pc/session/script.h"

namespace pc::win {

inline constexpr Uint64 frame_ms = 16; // present at most this often

struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool just_entered_window = false; // the last event was the pointer entering
    bool snap_wanted = false;
    bool display_lost = false; // nothing more may be asked of SDL
    bool closed_elsewhere = false; // another client destroyed the window
    bool key_with_alt = false; // the X server had Alt down at the latest key press
    Uint64 last_present = 0;
    Uint64 last_pump = 0;
    Uint64 title_until = 0;
    Shown shown; // invalidated to present again (exposed, resized, mode set)
    std::string record; // where the session is to be recorded, once the window is open
};
extern Window w;

// SIGINT or SIGTERM came: the window is to close at the next pump.
extern volatile std::sig_atomic_t ending;

// show.cpp: the picture in the window, and the title.
std::string title(); // the program's name, the pace when it is not the fastest, the script while it plays
void note_title(const std::string& text); // shown in the title for a while
SDL_Rect picture_rect(); // the 4:3 picture, as large as fits, centred
void present();
void present_if_due(); // a frame when one is due and something changed; the title's note ends

// events.cpp: the user's keys, clicks and motions, handed to the machine's input.
void handle(const SDL_Event& e);
void pump(); // every event waiting

// hold.cpp: the program held back to the pace, the window kept going meanwhile.
void hold();

// play.cpp: the window's part while a script plays first.
void linger(double ms); // the window kept going for up to ms
void played_snap(const Line& line);
void played(); // the user's turn

// snap.cpp: Print Screen.
void save_snap();

// x11.cpp: what the X11 driver needs done (nothing with another driver).
// After SDL_Init: a lost display ends the run, a window destroyed by another
// client closes it, key presses bring their modifiers.
void watch_x11();
bool x11_event(const SDL_Event& e); // true for an event of the X server's own, taken note of

} // namespace pc::win
