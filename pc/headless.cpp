#include "pc/headless.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/png.h"
#include "pc/script.h"
#include "pc/status.h"

namespace pc {
namespace {

struct Run {
    std::string name;
    std::vector<Line> lines;
    size_t next = 0;
    long long waited = 0; // polls of the current wait already spent
};
Run run;

void snap(const Line& line)
{
    const std::string error = write_png(line.file, screen(), palette());
    if (error.empty())
        return;
    std::cerr << run.name << ':' << line.number << ": cannot write " << line.file << ": " << error << '\n';
    power_off(exit_cannot_write);
}

// Snaps first, then one line of input (or one poll of a wait); with nothing
// left, the user has gone away: the run ends as when a window is closed.
void poll()
{
    while (run.next < run.lines.size()) {
        const Line& line = run.lines[run.next];
        if (line.kind == Line::snap)
            snap(line);
        else if (line.kind == Line::wait && run.waited >= line.polls)
            run.waited = 0;
        else
            break;
        ++run.next;
    }
    if (run.next == run.lines.size())
        power_off(exit_ok);
    const Line& line = run.lines[run.next];
    if (line.kind == Line::wait) {
        ++run.waited;
        return;
    }
    apply(line);
    ++run.next;
}

void mode(int) { }
void tick() { }

// The program ended by itself with lines left: say how many were not run.
int close(int status)
{
    if (status != exit_ok || run.next >= run.lines.size())
        return status;
    const size_t left = run.lines.size() - run.next;
    std::cerr << program_name() << ": " << left << (left == 1 ? " script line" : " script lines") << " not run\n";
    return status;
}

const Frontend headless {mode, tick, poll, close};

} // namespace

const Frontend& headless_start(const Settings& settings)
{
    run.name = settings.script;
    FILE* f = run.name == "-" ? stdin : std::fopen(run.name.c_str(), "rb");
    std::string text;
    bool ok = f != nullptr;
    char buffer[4096];
    while (ok) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, f);
        text.append(buffer, n);
        if (n < sizeof buffer) {
            ok = !std::ferror(f);
            break;
        }
    }
    const int e = errno;
    if (f && f != stdin)
        std::fclose(f);
    if (!ok)
        refuse(exit_bad_input, run.name + ": cannot read script: " + std::strerror(e));
    if (std::string error; !parse_script(text, run.name, run.lines, error))
        refuse(exit_bad_input, error);
    return headless;
}

} // namespace pc
