// The run as a whole: at the machine's first call, the command line and the
// environment are read once and the front-end is chosen; every way of ending
// goes through power_off.
#include "pc/run/frontend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pc/host/host.h"
#include "pc/machine/machine.h"
#include "pc/machine/pace.h"
#include "pc/run/choose.h"
#include "pc/run/options.h"
#include "pc/run/status.h"
#include "pc/session/script.h"

namespace pc {
namespace {

std::string name = "pixorb";
const Frontend* frontend = nullptr;
bool started = false;

// A closed standard descriptor would be handed to the next file opened, and
// messages meant for standard error would land in it. Each is opened on
// /dev/null instead: standard input reads as empty, messages are dropped,
// and standard output is opened for reading only, so that it stays closed to
// writing: --help, --version and a snap to /dev/stdout fail as on a closed
// descriptor (EBADF), status 3.
void open_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY) < 0)
            std::abort();
}

// The pace named on the command line or in PIXORB_PACE, max when none is.
void choose_pace(const Settings& settings)
{
    const std::string wanted = settings.pace.empty() ? "max" : settings.pace;
    const Pace* p = find_pace(wanted);
    if (!p)
        refuse(exit_bad_input, name + ": unknown pace '" + printable(wanted) + "'; the paces are " + pace_names());
    set_pace(p);
}

// The program returned from main: the front-end is closed as at power-off,
// and a failure found on closing still decides the status.
void close_at_exit()
{
    if (const Frontend* f = frontend) {
        frontend = nullptr;
        if (const int status = f->close(exit_ok); status != exit_ok) {
            std::fflush(nullptr);
            _exit(status);
        }
    }
}

void start()
{
    if (started)
        return;
    started = true;
    open_standard_descriptors();
    const std::vector<std::string> args = host::command_line();
    if (!args.empty() && !args[0].empty())
        name = args[0].substr(args[0].find_last_of('/') + 1);
    const Settings settings = read_settings(args);
    choose_pace(settings);
    frontend = &choose(settings);
    std::atexit(close_at_exit);
}

} // namespace

void frontend_mode(int mode)
{
    start();
    frontend->mode(mode);
}

void frontend_tick()
{
    start();
    frontend->tick();
}

void frontend_poll()
{
    start();
    frontend->poll();
}

void power_off(int status)
{
    if (const Frontend* f = frontend) {
        frontend = nullptr;
        status = f->close(status);
    }
    std::fflush(stdout);
    std::exit(status);
}

void refuse(int status, const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    power_off(status);
}

const std::string& program_name() { return name; }

} // namespace pc
