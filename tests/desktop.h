// A desktop for window tests: an Xvfb display, programs started on it, input
// from xdotool and captures by ImageMagick's import.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// Starts Xvfb and points DISPLAY at it for the rest of the process.
void start_display();
void stop_display();

// Runs a shell command, ended after that many seconds; returns its standard output.
std::string shell(const std::string& command, int seconds = 60);

struct Program {
    pid_t pid = -1;
    std::string dir; // its working folder
    std::string window; // X window id, once shown
};

// Starts build/NAME (or the file at path, under its own name) in a fresh
// folder with extra environment ("A=b C=d") and waits for its window; window
// stays empty if none appears within seconds. Standard error goes to the file
// stderr_to in that folder, if named, or is closed for "-".
Program launch(const std::string& name, const std::string& env = "", const std::string& stderr_to = "",
    const std::string& path = "");

// The same, without waiting for the window.
Program start(const std::string& name, const std::string& env = "", const std::string& stderr_to = "",
    const std::string& path = "");

// Waits up to ms for the program to end: its exit status, or -1 if it still runs.
int wait_exit(Program& p, int ms);
void kill_program(Program& p);

// Whether the window is still on the display.
bool window_exists(const Program& p);

struct Capture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb; // row after row
    const uint8_t* at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};
Capture capture(const Program& p);

struct Rect {
    int x, y, w, h;
};

// The smallest box around every pixel of the capture that is not black.
Rect lit_box(const Capture& c);

// Where the capture shows the picture: all of a 4:3 window, which the
// picture fills; in any other the lit box, which is the picture when each
// of its edges has a lit pixel.
Rect shown_at(const Capture& c);

// The window point over the centre of screen pixel (col, row).
void pixel_centre(const Rect& r, int col, int row, int& x, int& y);

// The 320 x 200 colours under the centres of the picture's pixels, where
// shown_at finds the picture.
std::vector<uint8_t> sample(const Capture& c);

// A snap's colours, as 320 x 200 RGB triples.
std::vector<uint8_t> colours_of(const std::string& png);

// How many pixels differ; on a mismatch writes both pictures as NAME.*.png.
int differing_pixels(const std::string& name, const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
    int skip_x0 = 0, int skip_y0 = 0, int skip_x1 = -1, int skip_y1 = -1);

// Snap of a headless run of the same program with the given script lines before it.
std::string headless_snap(const std::string& name, const std::string& script_before, const std::string& dir);

// CPU time, in clock ticks, that the process has used so far.
long cpu_ticks(pid_t pid);
