// What the front-ends that show the picture share: the mouse driver's pointer
// drawn over it, what was shown last, and the names of saved pictures.
#pragma once

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "pc/machine/machine.h"
#include "pc/run/frontend.h"

namespace pc {

// The driver's pointer: outline (X) around white (W), hot spot at the tip.
inline constexpr const char* arrow[] = {
    "X..........",
    "XX.........",
    "XWX........",
    "XWWX.......",
    "XWWWX......",
    "XWWWWX.....",
    "XWWWWWX....",
    "XWWWWWWX...",
    "XWWWWWWWX..",
    "XWWWWWWWWX.",
    "XWWWWWXXXXX",
    "XWWXWWX....",
    "XWX.XWWX...",
    "XX..XWWX...",
    "X....XWWX..",
    ".....XWWX..",
    "......XX...",
};
inline constexpr int arrow_width = 11;

// Calls put(x, y, white) for each pixel of the arrow with its tip at (col,
// row) that lies on the screen: the driver's ranges let the pointer stand at
// or beyond any edge.
template <class Put> void draw_arrow(int col, int row, Put put)
{
    const int x0 = std::max(0, -col), x1 = std::min(arrow_width, width - col);
    const int y0 = std::max(0, -row), y1 = std::min(int(std::size(arrow)), height - row);
    for (int dy = y0; dy < y1; ++dy)
        for (int dx = x0; dx < x1; ++dx)
            if (arrow[dy][dx] != '.')
                put(col + dx, row + dy, arrow[dy][dx] == 'W');
}

// The screen, the palette and the pointer as a front-end last showed them, so
// that an unchanged picture is never drawn again.
struct Shown {
    uint8_t screen[width * height] {};
    Palette palette {};
    Mouse mouse {};
    bool valid = false;
};

inline bool changed_since(const Shown& s)
{
    const Mouse now = mouse();
    const bool pointer_moved = now.shown != s.mouse.shown || (now.shown && (now.x != s.mouse.x || now.y != s.mouse.y));
    return !s.valid || pointer_moved || std::memcmp(&palette(), &s.palette, sizeof(Palette)) != 0 ||
        std::memcmp(pc::screen(), s.screen, sizeof s.screen) != 0;
}

inline void remember(Shown& s)
{
    std::memcpy(s.screen, pc::screen(), sizeof s.screen);
    s.palette = palette();
    s.mouse = mouse();
    s.valid = true;
}

// The n-th saved picture: PROGRAM-0001.png, -0002, ...
inline std::string saved_name(int n)
{
    const std::string number = std::to_string(n);
    return program_name() + '-' + std::string(number.size() < 4 ? 4 - number.size() : 0, '0') + number + ".png";
}

} // namespace pc
