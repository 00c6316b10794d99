// The host on macOS: the command line from the C runtime; the system tells
// nothing of processors, and has no real-time signals.
#include <crt_externs.h>
#include <fcntl.h>

#include <csignal>

#include "pc/host/host.h"

namespace host {

std::vector<std::string> command_line()
{
    std::vector<std::string> args;
    for (int i = 0; i < *_NSGetArgc(); ++i)
        args.emplace_back((*_NSGetArgv())[i]);
    return args;
}

std::string program_folder() { return ""; }

std::vector<int> allowed_cpus() { return {}; }
int current_cpu() { return -1; }
bool run_on(const std::vector<int>&) { return false; }
bool can_thread() { return true; }

int open_folder(const std::string& folder) { return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

int ending_signals(int (&list)[64])
{
    int n = 0;
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM,
             SIGPROF, SIGIO})
        list[n++] = s;
    return n;
}

} // namespace host
