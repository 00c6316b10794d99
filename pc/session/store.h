// A whole script kept while it runs: read a piece at a time, stored a few
// bytes a line, and decoded a line at a time as the run reaches it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/session/script.h"

namespace pc {

// A script read a piece at a time and kept in a compact form, a few bytes a
// line; its lines are decoded one at a time as the run reaches them.
struct Script {
    std::string name; // for messages, "NAME:LINE: what is wrong"
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks; // the encoded lines
    std::size_t size = 0; // bytes encoded
    std::uint64_t lines_read = 0; // stored or not
    std::uint64_t lines_stored = 0; // those not blank and not comments
    std::uint64_t last_stored = 0; // the number of the last line stored
    std::string partial; // the start of a line whose newline has not come yet
    std::size_t at = 0; // the next byte to decode
    std::uint64_t lines_taken = 0; // decoded
    std::uint64_t last_taken = 0; // the number of the line decoded last
};

// Reads the next piece of a script, split anywhere, and stores its whole
// lines. Returns "NAME:LINE: what is wrong" for the first bad line (also for
// a line too long, and for running out of memory), or "".
std::string read_script(Script& script, std::string_view piece);

// Reads what is left at the end of the script: a last line without a newline.
std::string end_script(Script& script);

// Decodes the next line stored; false when none is left.
bool take_line(Script& script, Line& line);

// The lines stored that have not been taken yet.
inline std::uint64_t lines_left(const Script& script) { return script.lines_stored - script.lines_taken; }

} // namespace pc
