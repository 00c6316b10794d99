/*
 * Reads a script to its end, then steps it against the program's polls. play_reach runs the snaps
 * it meets, which cost no poll, and stops at an input or wait line; play_poll then spends one poll
 * on that line, so it needs a line from play_reach first. Both share play.line, which stays
 * current while reached is set.
 */
#include "pc/session/play.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pc {
namespace {

// A piece at a time, each line stored as it comes; the first bad line ends
// the reading at once.
std::string read_all(FILE* f, Script& script)
{
    static char buffer[65536];
    while (true) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        // Kept at once, since read_script may change errno before ferror is tested.
        const int e = errno;
        if (std::string error = read_script(script, {buffer, n}); !error.empty())
            return error;
        if (std::ferror(f))
            return printable(script.name) + ": cannot read script: " + std::strerror(e);
        if (n < sizeof buffer)
            return end_script(script);
    }
}

} // namespace

std::string load_script(Play& play, const std::string& file)
{
    play.script.name = file;
    FILE* f = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
    if (!f)
        return printable(file) + ": cannot read script: " + std::strerror(errno);
    std::string error = read_all(f, play.script);
    if (f != stdin)
        std::fclose(f);
    return error;
}

const Line* play_reach(Play& play, void (*snap)(const Line& line))
{
    for (;; play.reached = false) {
        if (!play.reached)
            play.reached = take_line(play.script, play.line);
        if (!play.reached)
            return nullptr;
        // A wait of 2 is returned with waited at 0 and 1; at 2 it is done, and the next line is
        // taken within the same poll.
        if (play.line.kind == Line::snap)
            snap(play.line);
        else if (play.line.kind == Line::wait && play.waited >= play.line.polls)
            play.waited = 0;
        else
            return &play.line;
    }
}

Line play_poll(Play& play)
{
    if (play.line.kind == Line::wait) {
        ++play.waited;
        return Line {};
    }
    apply(play.line);
    play.reached = false;
    return play.line;
}

std::uint64_t play_left(const Play& play) { return lines_left(play.script) + (play.reached ? 1 : 0); }

} // namespace pc
