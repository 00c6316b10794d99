// The script language: the lines a script is made of, how one line is read
// and written, and how one line of input is applied to the machine. A whole
// script is kept in the compact form of store.h while it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct Action {
    enum Kind { key, mouse, down, up } kind;
    int x = 0, y = 0; // mouse
    unsigned buttons = 0; // down, up
    bool operator==(const Action&) const = default;
};

struct Line {
    std::uint64_t number = 0; // in the file, from 1
    enum Kind { input, wait, snap } kind = input;
    std::vector<Action> actions; // input: applied together at one poll
    long long polls = 0; // wait
    std::string file; // snap
    bool operator==(const Line&) const = default;
};

// The longest line a script may hold, in bytes before its newline.
constexpr std::size_t max_line = 65536;

// Reads one line of text (without its newline) into line, all but its number.
// A blank line or a comment reads as an input line with no actions. Returns
// what is wrong, or "".
std::string parse_line(std::string_view text, Line& line);

// The text of a line, without a newline: an input line's actions joined with
// "; " (an input line with no actions, an idle poll, is "wait"), a file name
// quoted only when it has to be. parse_line reads it back as the same line,
// for every line that parse_line can give.
std::string format_line(const Line& line);

// A file name as a line writes it: bare, or quoted when it has to be.
std::string file_word(std::string_view file);

// Text for a message: control bytes written as \xHH.
std::string printable(std::string_view text);

// Applies one line of input to the machine.
void apply(const Line& line);

} // namespace pc
