#include "pc/headless/headless.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "pc/machine/machine.h"
#include "pc/run/status.h"
#include "pc/session/play.h"
#include "pc/session/png.h"

namespace pc {
namespace {

Play run;
Snapper snap_with = write_png;

void snap(const Line& line)
{
    const std::string error = snap_with(line.file, screen(), palette());
    if (error.empty())
        return;
    std::cerr << printable(run.script.name) << ':' << line.number << ": cannot write " << printable(line.file) << ": "
              << error << '\n';
    power_off(exit_cannot_write);
}

// Snaps first, then one line of input (or one poll of a wait); with nothing
// left, the user has gone away: the run ends as when a window is closed.
void poll()
{
    if (!play_reach(run, snap))
        power_off(exit_ok);
    play_poll(run);
}

void mode(int) { }
void tick() { }

// The program ended by itself with lines left: say how many were not run.
int close(int status)
{
    const std::uint64_t left = play_left(run);
    if (status != exit_ok || left == 0)
        return status;
    std::cerr << program_name() << ": " << left << (left == 1 ? " script line" : " script lines") << " not run\n";
    return status;
}

const Frontend headless {mode, tick, poll, close};

} // namespace

const Frontend& headless_start(const Settings& settings, Snapper snapper)
{
    snap_with = snapper;
    if (const std::string error = load_script(run, settings.script); !error.empty())
        refuse(exit_bad_input, error);
    return headless;
}

} // namespace pc
