// The run as a whole: at the machine's first call, the command line and the
// environment are read once and the front-end is chosen; every way of ending
// goes through power_off.
#include "pc/run/frontend.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "pc/headless/headless.h"
#include "pc/machine/machine.h"
#include "pc/machine/pace.h"
#include "pc/run/about.h"
#include "pc/run/status.h"
#include "pc/session/script.h"
#if PIXORB_WINDOW
#include "pc/window/window.h"
#endif
#if PIXORB_WEB
#include "pc/web/web.h"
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

// Each setting is an option taking a value, or the environment variable of
// the same meaning; the option wins.
struct Option {
    const char* name;
    const char* takes; // its value, as the help names it
    const char* variable;
    std::string Settings::*setting;
    const char* help; // one line, within 60 columns
};
const Option options[] = {
    {"--script", "FILE", "PIXORB_SCRIPT", &Settings::script, "run headless, the input read from FILE (- for stdin)"},
    {"--record", "FILE", "PIXORB_RECORD", &Settings::record, "write the window session to FILE as a script"},
    {"--pace", "NAME", "PIXORB_PACE", &Settings::pace, "run the window at the pace of a PC of the time"},
};

const struct {
    Status status;
    const char* meaning;
} statuses[] = {
    {exit_ok, "the program ended, the window was closed, or the script ran out"},
    {exit_no_window, "no display to open a window on, or it went away"},
    {exit_bad_input, "a bad command line, setting or script"},
    {exit_cannot_write, "a snap, the record or this text could not be written"},
};

// Words filled into lines of at most 78 columns, each after indent spaces.
std::string wrapped(const std::string& text, size_t indent)
{
    std::string out, line;
    size_t i = 0;
    while (i < text.size()) {
        const size_t end = std::min(text.find(' ', i), text.size());
        const std::string word = text.substr(i, end - i);
        if (!line.empty() && indent + line.size() + 1 + word.size() > 78) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        i = end + 1;
    }
    return out + std::string(indent, ' ') + line + "\n";
}

// Text asked for on the command line, then the end of the run.
[[noreturn]] void print(const std::string& text)
{
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        refuse(exit_cannot_write, name + ": cannot write to standard output: " + std::strerror(errno));
    power_off(exit_ok);
}

[[noreturn]] void help()
{
    std::string s = "Usage: " + name + " [OPTION]...\n" +
        wrapped(std::string(program_summary) +
                ": a port of a small DOS program for a VGA card (mode 13h, 320 x 200 pixels, 256 colours) "
                "that draws the same pixels, in a window or headless from a script.",
            0) +
        "\n" + wrapped(program_input, 0) + "\nOptions:\n";
    for (const Option& o : options) {
        const std::string left = std::string(o.name) + " " + o.takes;
        s += "  " + left + std::string(left.size() < 15 ? 15 - left.size() : 1, ' ') + o.help + "\n";
    }
    s += "  --help         show this help and exit\n"
         "  --version      show the version and exit\n"
         "\nEnvironment:\n";
    for (const Option& o : options)
        s += std::string("  ") + o.variable + std::string(15 - std::strlen(o.variable), ' ') + "the same as " + o.name +
            "\n";
    s += wrapped("The paces are " + pace_names() + "; max, the default, runs as fast as this machine can.", 0);
    s += "An option wins over its variable. A script and a record cannot go together.\n"
         "\n"
         "In the window, Alt+Enter switches fullscreen on and off, and Print Screen\n"
         "saves the screen as " +
        name +
        "-0001.png, -0002 and so on, in the current folder.\n"
        "\nExit status:\n";
    for (const auto& st : statuses)
        s += "  " + std::to_string(st.status) + "  " + st.meaning + "\n";
    s += "\nSee man 6 " + name + " for the script language and more.\n";
    print(s);
}

[[noreturn]] void refuse_argument(const std::string& why)
{
    refuse(exit_bad_input, name + ": " + why + "; see '" + name + " --help'");
}

// The variables, then the options over them.
Settings read_settings(const std::vector<std::string>& args)
{
    Settings settings;
    for (const Option& o : options)
        settings.*o.setting = from_environment(o.variable);
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help")
            help();
        if (arg == "--version")
            print(name + " (pixorb) " + program_version + "\n");
        const size_t eq = arg.find('=');
        const Option* option = nullptr;
        for (const Option& o : options)
            if (arg.compare(0, eq, o.name) == 0)
                option = &o;
        if (!option)
            refuse_argument("unknown argument '" + printable(arg) + "'");
        std::string value;
        if (eq != std::string::npos)
            value = arg.substr(eq + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        if (value.empty())
            refuse_argument(std::string(option->name) + " needs a " + option->takes);
        settings.*option->setting = value;
    }
    return settings;
}

const Frontend& choose(const Settings& settings)
{
#if PIXORB_WEB
    return web_start(settings); // the page shows a script's run too
#endif
    if (!settings.script.empty() && !settings.record.empty())
        refuse(exit_bad_input,
            name +
                ": --record (PIXORB_RECORD) records a window session; it cannot be used with --script (PIXORB_SCRIPT)");
    if (!settings.script.empty())
        return headless_start(settings);
#if PIXORB_WINDOW
    return window_start(settings);
#else
    refuse(exit_no_window, name + ": built without a window; give a script with --script FILE for a headless run");
#endif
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
    const std::vector<std::string> args = command_line();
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
