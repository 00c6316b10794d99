// The script language: the lines a script is made of, how they are read, and
// how one line of input is applied to the machine.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct Action {
    enum Kind { key, mouse, down, up } kind;
    int x = 0, y = 0; // mouse
    unsigned buttons = 0; // down, up
};

struct Line {
    int number = 0; // in the file, from 1
    enum Kind { input, wait, snap } kind = input;
    std::vector<Action> actions; // input: applied together at one poll
    long long polls = 0; // wait
    std::string file; // snap
};

// Parses a whole script. On the first bad line, returns false with error set
// to "NAME:LINE: what is wrong".
bool parse_script(std::string_view text, const std::string& name, std::vector<Line>& lines, std::string& error);

// The text of a line, without its newline: what parse_line reads back as the
// same line.
std::string format_line(const Line& line);

// Applies one line of input to the machine.
void apply(const Line& line);

} // namespace pc
