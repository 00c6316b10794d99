// The mouse driver's pointer as the front-ends draw it over the picture.
#pragma once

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

} // namespace pc
