// The script language: the lines a script is made of, how one line is read
// and written, the compact form a whole script is kept in while it runs, and
// how one line of input is applied to the machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

// Text for a message: control bytes written as \xHH.
std::string printable(std::string_view text);

// A script read a piece at a time and kept in a compact form, a few bytes a
// line; its lines are decoded one at a time as the run reaches them.
struct Script {
    std::string name; // for messages, "NAME:LINE: what is wrong"
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks; // the encoded lines
    std::size_t size = 0; // bytes encoded
    std::uint64_t lines = 0; // lines stored (not blank, not comments)
    std::uint64_t read = 0; // lines read, stored or not
    std::uint64_t stored = 0; // the number of the last line stored
    std::string partial; // the start of a line whose newline has not come yet
    std::size_t at = 0; // the next byte to decode
    std::uint64_t reached = 0; // the number of the line decoded last
    std::uint64_t taken = 0; // lines decoded
};

// Reads the next piece of a script, split anywhere, and stores its whole
// lines. Returns "NAME:LINE: what is wrong" for the first bad line (also for
// a line too long, and for running out of memory), or "".
std::string read_script(Script& script, std::string_view piece);

// Reads what is left at the end of the script: a last line without a newline.
std::string end_script(Script& script);

// Decodes the next line stored; false when none is left.
bool take_line(Script& script, Line& line);

// Applies one line of input to the machine.
void apply(const Line& line);

} // namespace pc
