// The run as a whole: at the machine's first call, the command line and the
// environment are read once and the front-end is chosen; every way of ending
// goes through power_off.
#include "pc/frontend.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "pc/headless.h"
#include "pc/status.h"
#if PIXORB_WINDOW
#include "pc/window.h"
#endif
#if PIXORB_WEB
#include "pc/web.h"
#endif
#if defined(__APPLE__)
#include <crt_externs.h>
#endif
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
// The command line as the JavaScript runtime was given it, NUL-separated;
// returns the size it needs.
EM_JS(int, js_command_line, (char* out, int size), {
    const all = [thisProgram].concat(arguments_).join(String.fromCharCode(0));
    return out ? stringToUTF8(all, out, size) : lengthBytesUTF8(all) + 1;
});
#endif

namespace pc {
namespace {

std::string name = "pixorb";
const Frontend* frontend = nullptr;
bool started = false;

// The programs' main takes no arguments, so the command line is read from
// the system.
std::vector<std::string> command_line()
{
    std::vector<std::string> args;
#if defined(__linux__)
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (size_t i = 0; i < all.size();) {
        const size_t end = all.find('\0', i);
        args.push_back(all.substr(i, end - i));
        i = end == std::string::npos ? all.size() : end + 1;
    }
#elif defined(__APPLE__)
    for (int i = 0; i < *_NSGetArgc(); ++i)
        args.emplace_back((*_NSGetArgv())[i]);
#elif defined(__EMSCRIPTEN__)
    std::string all(static_cast<size_t>(js_command_line(nullptr, 0)), '\0');
    all.resize(static_cast<size_t>(js_command_line(all.data(), static_cast<int>(all.size()))));
    for (size_t i = 0; i <= all.size();) {
        const size_t end = std::min(all.find('\0', i), all.size());
        args.push_back(all.substr(i, end - i));
        i = end + 1;
    }
#endif
    return args;
}

// A closed standard descriptor would be handed to the next file opened, and
// messages meant for standard error would land in it.
void open_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) < 0 && open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) < 0)
            std::abort();
}

std::string from_environment(const char* variable)
{
    const char* value = std::getenv(variable);
    return value ? value : "";
}

const Frontend& choose(const Settings& settings)
{
#if PIXORB_WEB
    return web_start(settings); // the page shows a script's run too
#endif
    if (!settings.script.empty() && !settings.record.empty())
        refuse(exit_bad_input, name + ": PIXORB_RECORD records a window session; it cannot be used with PIXORB_SCRIPT");
    if (!settings.script.empty())
        return headless_start(settings);
#if PIXORB_WINDOW
    return window_start(settings);
#else
    refuse(exit_no_window, name + ": built without a window; set PIXORB_SCRIPT to a script for a headless run");
#endif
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
    const std::vector<std::string> args = command_line();
    if (!args.empty() && !args[0].empty())
        name = args[0].substr(args[0].find_last_of('/') + 1);
    Settings settings;
    settings.script = from_environment("PIXORB_SCRIPT");
    settings.record = from_environment("PIXORB_RECORD");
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
