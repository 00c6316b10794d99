// The command line and the environment, read into the run's settings; the
// help and the version, printed when asked for.
#include "pc/run/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "pc/host/host.h"
#include "pc/machine/pace.h"
#include "pc/run/about.h"
#include "pc/run/status.h"
#include "pc/session/script.h"

namespace pc {
namespace {

// An unset variable and one set to nothing both come back as "", which counts as not given.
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
    // A pointer to the member of Settings that the row fills, so one loop over the table can store
    // each of the settings without naming it.
    std::string Settings::*setting;
    const char* help; // one line, within 60 columns
};
const Option options[] = {
    {"--script", "FILE", "PIXORB_SCRIPT", &Settings::script, "run headless, the input read from FILE (- for stdin)"},
    {"--play", "FILE", "PIXORB_PLAY", &Settings::play, "play FILE in the window, then carry on by hand"},
    {"--record", "FILE", "PIXORB_RECORD", &Settings::record, "write the window session to FILE as a script"},
    {"--pace", "NAME", "PIXORB_PACE", &Settings::pace, "run the window at the pace of a PC of the time"},
};

// Used for the help text alone: a value added to Status appears there only when it gets a row
// here.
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
        // For the last word find gives npos, which min turns into the end of the text; i then
        // passes the size and the loop ends.
        const size_t end = std::min(text.find(' ', i), text.size());
        const std::string word = text.substr(i, end - i);
        // The 1 is the blank before the word. With indent 2 and 70 characters on the line, a word
        // of 5 just fits at 78 and one of 6 starts a new line. An empty line is not broken, so a
        // word too long for the width stands uncut on its own line.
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
    // Buffered text may fail to be written only at the flush, and a write that failed earlier
    // leaves the stream's error flag set; both are checked before the run ends with success.
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        refuse(exit_cannot_write, program_name() + ": cannot write to standard output: " + std::strerror(errno));
    power_off(exit_ok);
}

// The command that shows this program's manual page: the page the build made
// beside the program, or the installed one, which man finds by name under /usr
// and /usr/local; nothing where neither is there.
std::string manual_line()
{
    const std::string folder = host::program_folder();
    if (folder.empty())
        return "";
    const std::string page = program_name() + ".6.gz";
    for (const std::filesystem::path& path :
        {std::filesystem::path(folder) / page, std::filesystem::path(folder) / PIXORB_MAN_DIR / page}) {
        // With an error code passed in, is_regular_file does not throw: a folder that cannot be
        // read counts as having no page, and the next place is tried.
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            continue;
        // The comparison below is by spelling, so ".." has to be folded away first:
        // /usr/bin/../share/man/man6 becomes /usr/share/man/man6 and matches.
        const std::filesystem::path where = path.lexically_normal();
        if (where.parent_path() == "/usr/share/man/man6" || where.parent_path() == "/usr/local/share/man/man6")
            return "\nSee man 6 " + program_name() + " for the script language and more.\n";
        return "\nThe manual page tells the script language and more:\n  man -l " + where.string() + "\n";
    }
    return "";
}

// Builds the whole text and ends the run through print, so read_settings does not go on after
// calling it.
[[noreturn]] void help()
{
    std::string s = "Usage: " + program_name() + " [OPTION]...\n" +
        wrapped(std::string(program_summary) +
                ": a port of a small DOS program for a VGA card (mode 13h, 320 x 200 pixels, 256 colours) "
                "that draws the same pixels, in a window or headless from a script.",
            0) +
        "\n" + program_works + ":\n" + wrapped(program_input, 2) + "\nOptions:\n";
    for (const Option& o : options) {
        // Help texts start 15 characters after the indent, in line with the fixed --help row:
        // "--script FILE" has 13 and gets 2 blanks, "--pace NAME" has 11 and gets 4. A longer
        // entry still gets one.
        const std::string left = std::string(o.name) + " " + o.takes;
        s += "  " + left + std::string(left.size() < 15 ? 15 - left.size() : 1, ' ') + o.help + "\n";
    }
    s += "  --help         show this help and exit\n"
         "  --version      show the version and exit\n"
         "\nEnvironment:\n";
    // The padding is an unsigned subtraction, so a variable's name must not exceed 15 characters
    // or the count wraps to a huge length. PIXORB_SCRIPT has 13 and gets 2 blanks.
    for (const Option& o : options)
        s += std::string("  ") + o.variable + std::string(15 - std::strlen(o.variable), ' ') + "the same as " + o.name +
            "\n";
    s += wrapped("The paces are " + pace_names() + "; max, the default, runs as fast as this machine can.", 0);
    s += "An option wins over its variable. A script and a record cannot go together;\n"
         "a record while playing holds the played lines, then yours.\n\n" +
        wrapped("In the window, Alt+Enter switches fullscreen on and off, and Print Screen or F12 saves the screen "
                "as " +
                program_name() + "-0001.png, -0002 and so on, in the current folder.",
            0) +
        "\nExit status:\n";
    for (const auto& st : statuses)
        s += "  " + std::to_string(st.status) + "  " + st.meaning + "\n";
    s += manual_line();
    print(s);
}

[[noreturn]] void refuse_argument(const std::string& why)
{
    refuse(exit_bad_input, program_name() + ": " + why + "; see '" + program_name() + " --help'");
}

// The variables, then the options over them.
} // namespace

Settings read_settings(const std::vector<std::string>& args)
{
    Settings settings;
    for (const Option& o : options)
        settings.*o.setting = from_environment(o.variable);
    // Arguments are handled from left to right, after the program's name: a bad one before --help
    // is refused before the help can show, and an option given twice keeps its last value.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help")
            help();
        if (arg == "--version")
            print(program_name() + " (pixorb) " + program_version + "\n");
        const size_t eq = arg.find('=');
        const Option* option = nullptr;
        // Only the part before '=' is compared: in "--pace=xt" eq is 6, and those 6 characters
        // must equal the whole name. Without '=' eq is npos, and compare takes the entire
        // argument.
        for (const Option& o : options)
            if (arg.compare(0, eq, o.name) == 0)
                option = &o;
        // refuse_argument does not return, so option is not null from here on.
        if (!option)
            refuse_argument("unknown argument '" + printable(arg) + "'");
        std::string value;
        // The next argument becomes the value whatever it looks like: "--script --help" names a
        // script called --help. The ++i keeps the loop from reading it again as an option.
        if (eq != std::string::npos)
            value = arg.substr(eq + 1);
        else if (i + 1 < args.size())
            value = args[++i];
        // Catches "--pace=", an empty next argument and an option that comes last.
        if (value.empty())
            refuse_argument(std::string(option->name) + " needs a " + option->takes);
        settings.*option->setting = value;
    }
    return settings;
}

} // namespace pc
