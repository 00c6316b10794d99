#include "pc/headless/headless.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "pc/machine/machine.h"
#include "pc/run/status.h"
#include "pc/session/png.h"
#include "pc/session/script.h"
#include "pc/session/store.h"

namespace pc {
namespace {

struct Run {
    Script script;
    Line line; // the line the run has reached
    bool reached = false; // line holds a line not yet done
    long long waited = 0; // polls of the current wait already spent
    Snapper snapper = write_png;
};
Run run;

void snap(const Line& line)
{
    const std::string error = run.snapper(line.file, screen(), palette());
    if (error.empty())
        return;
    std::cerr << printable(run.script.name) << ':' << line.number << ": cannot write " << printable(line.file) << ": "
              << error << '\n';
    power_off(exit_cannot_write);
}

// The line the run has reached, decoded when it gets there; false at the end.
bool reach()
{
    if (!run.reached)
        run.reached = take_line(run.script, run.line);
    return run.reached;
}

// Snaps first, then one line of input (or one poll of a wait); with nothing
// left, the user has gone away: the run ends as when a window is closed.
void poll()
{
    while (reach()) {
        const Line& line = run.line;
        if (line.kind == Line::snap)
            snap(line);
        else if (line.kind == Line::wait && run.waited >= line.polls)
            run.waited = 0;
        else
            break;
        run.reached = false;
    }
    if (!run.reached)
        power_off(exit_ok);
    if (run.line.kind == Line::wait) {
        ++run.waited;
        return;
    }
    apply(run.line);
    run.reached = false;
}

void mode(int) { }
void tick() { }

// The program ended by itself with lines left: say how many were not run.
int close(int status)
{
    const std::uint64_t left = lines_left(run.script) + (run.reached ? 1 : 0);
    if (status != exit_ok || left == 0)
        return status;
    std::cerr << program_name() << ": " << left << (left == 1 ? " script line" : " script lines") << " not run\n";
    return status;
}

// Reads the script a piece at a time, storing each line as it comes; the
// first bad line ends the reading at once.
std::string read_all(FILE* f, Script& script)
{
    static char buffer[65536];
    while (true) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        const int e = errno;
        if (std::string error = read_script(script, {buffer, n}); !error.empty())
            return error;
        if (std::ferror(f))
            return printable(script.name) + ": cannot read script: " + std::strerror(e);
        if (n < sizeof buffer)
            return end_script(script);
    }
}

const Frontend headless {mode, tick, poll, close};

} // namespace

const Frontend& headless_start(const Settings& settings, Snapper snapper)
{
    run.snapper = snapper;
    run.script.name = settings.script;
    FILE* f = settings.script == "-" ? stdin : std::fopen(settings.script.c_str(), "rb");
    if (!f) {
        const int e = errno;
        refuse(exit_bad_input, printable(settings.script) + ": cannot read script: " + std::strerror(e));
    }
    const std::string error = read_all(f, run.script);
    if (f != stdin)
        std::fclose(f);
    if (!error.empty())
        refuse(exit_bad_input, error);
    return headless;
}

} // namespace pc
