// The host on Linux: the command line and the program's folder from /proc,
// the processors from the scheduler's affinity mask.
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "pc/host/host.h"

namespace host {

std::vector<std::string> command_line()
{
    std::vector<std::string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Each argument ends at a NUL, so "a\0\0b\0" gives "a", "" and "b"; a last piece without one
    // runs to the end of the text.
    for (size_t i = 0; i < all.size();) {
        const size_t end = all.find('\0', i);
        args.push_back(all.substr(i, end - i));
        i = end == std::string::npos ? all.size() : end + 1;
    }
    return args;
}

std::string program_folder()
{
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no NUL and does not report truncation, so a count that fills the buffer may
    // mean a cut path and is treated as failure.
    if (n <= 0 || size_t(n) >= path.size())
        return "";
    path.resize(size_t(n));
    return path.substr(0, path.find_last_of('/') + 1);
}

std::vector<int> allowed_cpus()
{
    std::vector<int> cpus;
    cpu_set_t set;
    // Pid 0 means the calling thread; on failure the list stays empty.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set))
                cpus.push_back(c);
    return cpus;
}

int current_cpu() { return sched_getcpu(); }

bool run_on(const std::vector<int>& cpus)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus)
        CPU_SET(c, &set);
    // An empty list makes an empty mask, which the kernel rejects, so the result is false.
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

bool can_thread() { return true; }

int open_folder(const std::string& folder) { return open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

int ending_signals(int (&list)[64])
{
    int n = 0;
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM,
             SIGPROF, SIGIO, SIGPWR})
        list[n++] = s;
#if defined(SIGSTKFLT) // not on every processor's Linux (MIPS, SPARC)
    list[n++] = SIGSTKFLT;
#endif
    // SIGRTMIN is found at run time because the C library keeps the first real-time signals for
    // itself; the bound on n stops writes past the end of list.
    for (int s = SIGRTMIN; s <= SIGRTMAX && n < 64; ++s)
        list[n++] = s;
    return n;
}

} // namespace host
