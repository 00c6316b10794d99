// The command line of the real programs: --help, --version, the two options
// that stand for the environment variables, and everything else refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>

#include "pc/machine/machine.h"
#include "pc/run/status.h"
#include "tests/picture.h"
#include "tests/reference.h"
#include "tests/run.h"

namespace {

// Tests that must hold for the whole family loop over these names, and each name doubles as the
// file name of the program, its menu entry and its manual page source.
const char* const programs[] = {"pixorb", "pixorb2", "pixorb3", "pixorb4"};
// The full listing expected of a run's folder when the program itself wrote nothing. The scripts
// passed below begin with a snap, so a program that ran one would add a.png and the comparison for
// equality would fail.
const std::vector<std::string> untouched {"err.txt", "out.txt", "script.txt"};

TEST(CommandLine, HelpSaysWhatTheProgramIsHowToWorkItAndHowItEnds)
{
    const struct {
        const char* program;
        const char* input; // how this program is worked
        const char* not_this; // what belongs to the others
    } cases[] = {
        {"pixorb", "\nKeys:\n  Any key that types something ends the program.", "Mouse:"},
        {"pixorb2", "\nKeys:\n  Any key that types something ends the program.", "Mouse:"},
        {"pixorb3", "\nMouse:\n  Every click halves the scale", "Keys:"},
        {"pixorb4", "\nMouse:\n  A one-pixel grey cursor follows the pointer", "Keys:"},
    };
    for (const auto& t : cases) {
        // A script waiting in the environment is not run: nothing is drawn.
        const Outcome r = run_args(t.program, "--help", "snap a.png\nkey\n", "PIXORB_SCRIPT=script.txt");
        EXPECT_EQ(r.status, 0) << t.program;
        EXPECT_EQ(r.err, "") << t.program;
        EXPECT_EQ(files_in(r.dir), untouched) << t.program;
        // rfind with position 0 can match only at the very start, so this asks that the text
        // begins with the usage line, not merely that it contains it.
        EXPECT_EQ(r.out.rfind("Usage: " + std::string(t.program) + " [OPTION]...\n", 0), 0U) << r.out;
        EXPECT_NE(r.out.find(t.input), std::string::npos) << r.out;
        // The other kind of input must be absent, so a text shared by mistake between key and
        // mouse programs fails here.
        EXPECT_EQ(r.out.find(t.not_this), std::string::npos) << r.out;
        for (const char* word : {"--script FILE", "--record FILE", "--help", "--version", "PIXORB_SCRIPT",
                 "PIXORB_RECORD", "Print Screen", "F12", "Alt+Enter"})
            EXPECT_NE(r.out.find(word), std::string::npos) << t.program << " help lacks " << word;
        // Each status has to stand in the table as its own row: a new line, two spaces, the
        // number, two spaces. A bare digit elsewhere in the text does not count.
        for (const int status : {pc::exit_ok, pc::exit_no_window, pc::exit_bad_input, pc::exit_cannot_write})
            EXPECT_NE(r.out.find("\n  " + std::to_string(status) + "  "), std::string::npos)
                << t.program << " help lacks exit status " << status;
        // The manual page the build made beside the program, which a node
        // program has not: the command that shows it, and only that.
        const std::string page = std::filesystem::canonical(PIXORB_BIN_DIR).string() + "/" + t.program + ".6.gz";
        // The newline on each side makes this a whole line, and ends_with below then requires it
        // to be the last one.
        const std::string man = "\n  man -l " + page + "\n";
        if (PIXORB_MAN_PAGES) {
            EXPECT_TRUE(r.out.ends_with(man)) << r.out;
            EXPECT_TRUE(std::filesystem::is_regular_file(page)) << page;
        } else {
            // The space after "man" matters: without it a word such as "manual" would match too.
            EXPECT_EQ(r.out.find("man "), std::string::npos) << r.out;
        }
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            // Only the line with the man command is exempt from the limit of 80 columns, since its
            // length depends on where the build folder lies.
            if (man != "\n" + line + "\n") { // a path is as long as it is
                EXPECT_LE(line.size(), 80U) << t.program << ": " << line;
            }
        }
    }
}

namespace {

// What docs/programs.txt says of program: its summary, its keys or mouse
// text, and what it is worked with ("Keys" or "Mouse").
struct About {
    // All three stay empty when the document has no line for the program, which the caller checks
    // before it uses them.
    std::string summary, input, works;
};
// Tries each line against three prefixes, such as "pixorb2 keys: ", and keeps what follows the one
// that matches. The space after the name keeps "pixorb" from taking the lines of "pixorb2". If a
// field is repeated, the last line wins.
About about(const std::string& program)
{
    About a;
    std::istringstream lines(slurp(PIXORB_SOURCE_DIR "/docs/programs.txt"));
    for (std::string line; std::getline(lines, line);) {
        // The second of each pair is the heading used in the help. An empty one marks the summary
        // and sends the text there instead of to input.
        for (const auto& [field, works] : {std::pair {"summary", ""}, {"keys", "Keys"}, {"mouse", "Mouse"}}) {
            const std::string start = program + " " + field + ": ";
            if (line.rfind(start, 0) != 0)
                continue;
            (*works ? a.input : a.summary) = line.substr(start.size());
            if (*works)
                a.works = works;
        }
    }
    return a;
}

// Lines run together, and their indents with them.
std::string unwrapped(const std::string& text)
{
    // A newline becomes one space and the spaces after it are dropped, so "Mouse:\n  Every click"
    // turns into "Mouse: Every click". Each newline adds its own space: a blank line leaves two,
    // and a phrase does not match across paragraphs.
    std::string flat;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') {
            flat += text[i];
            continue;
        }
        flat += ' ';
        while (i + 1 < text.size() && text[i + 1] == ' ')
            ++i;
    }
    return flat;
}

} // namespace

TEST(CommandLine, HelpMenuEntryAndManualPageSayWhatDocsProgramsTxtSays)
{
    for (const char* program : programs) {
        const About a = about(program);
        ASSERT_FALSE(a.summary.empty() || a.input.empty()) << program;
        // The document keeps the summary in lower case, as the manual page needs it; help and menu
        // entry begin it with a capital. The cast is needed because toupper returns an int, which
        // cannot be joined to a string. The assertion above makes sure there is a first letter.
        const std::string summary = char(std::toupper(a.summary[0])) + a.summary.substr(1);
        const std::string help = unwrapped(run_args(program, "--help").out);
        EXPECT_NE(help.find("... " + summary + ": a port of"), std::string::npos) << help;
        // The heading and its text are on separate lines in the help; they can be searched for as
        // one phrase only because help was unwrapped.
        EXPECT_NE(help.find(a.works + ": " + a.input), std::string::npos) << help;
        EXPECT_EQ(help.find("where you click"), std::string::npos) << help;
        const std::string entry = slurp(PIXORB_BIN_DIR "/" + std::string(program) + ".desktop");
        EXPECT_NE(entry.find("\nComment=" + summary + "\n"), std::string::npos) << entry;
        const std::string page = slurp(PIXORB_BIN_DIR "/" + std::string(program) + ".scd");
        if (page.empty())
            GTEST_SKIP() << "no manual pages in this build (no scdoc)";
        // Here the summary is a.summary, without the capital, and must fill the rest of the line
        // after the program's name.
        EXPECT_NE(page.find("\n" + std::string(program) + " - " + a.summary + "\n"), std::string::npos) << page;
        EXPECT_NE(unwrapped(page).find(a.input), std::string::npos) << page;
    }
}

TEST(CommandLine, VersionIsTheProjectVersion)
{
    for (const char* program : programs) {
        const Outcome r = run_args(program, "--version");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // The name in front changes with the program while the one in brackets is the same for
        // all: "pixorb3 (pixorb) " and then the version. PIXORB_VERSION has to be a string
        // literal, as it is joined to its neighbours at compile time.
        EXPECT_EQ(r.out, std::string(program) + " (pixorb) " PIXORB_VERSION "\n");
    }
}

TEST(CommandLine, TextThatCannotBeWrittenEndsWithStatus3)
{
    // Opening /dev/full succeeds and writing to it fails with ENOSPC, so the program must check
    // its writes to notice. The redirection is for the shell; the program sees only the option.
    for (const char* args : {"--help >/dev/full", "--version >/dev/full"}) {
        const Outcome r = run_args("pixorb3", args);
        EXPECT_EQ(r.status, 3) << args;
        EXPECT_EQ(r.err, "pixorb3: cannot write to standard output: No space left on device\n") << args;
    }
}

TEST(CommandLine, StandardOutputClosedIsOneThatCannotBeWritten)
{
    // The shell closes descriptor 1 before the program starts, so a write to it gives EBADF. Any
    // file opened before the text is written could be given the free number 1 and would swallow
    // the text without an error.
    for (const char* args : {"--help >&-", "--version >&-"}) {
        const Outcome r = run_args("pixorb3", args);
        EXPECT_EQ(r.status, 3) << args;
        EXPECT_EQ(r.err, "pixorb3: cannot write to standard output: Bad file descriptor\n") << args;
    }
}

TEST(CommandLine, AnythingElseIsRefusedInOneLineBeforeAnythingIsDrawn)
{
    const struct {
        // Shell text, so '' arrives as an empty word and counts as a missing FILE, just like
        // "--record=". The quoted newline reaches the program inside one argument.
        const char* args;
        // The whole of standard error, compared exactly. The newline in an argument is shown as
        // the four characters \x0a, which keeps the message on one line.
        const char* message;
    } cases[] = {
        {"--frobnicate", "pixorb2: unknown argument '--frobnicate'; see 'pixorb2 --help'\n"},
        {"picture.png", "pixorb2: unknown argument 'picture.png'; see 'pixorb2 --help'\n"},
        {"-h", "pixorb2: unknown argument '-h'; see 'pixorb2 --help'\n"},
        {"--help=yes", "pixorb2: unknown argument '--help=yes'; see 'pixorb2 --help'\n"},
        {"--scripts=script.txt", "pixorb2: unknown argument '--scripts=script.txt'; see 'pixorb2 --help'\n"},
        {"--SCRIPT script.txt", "pixorb2: unknown argument '--SCRIPT'; see 'pixorb2 --help'\n"},
        {"-- --help", "pixorb2: unknown argument '--'; see 'pixorb2 --help'\n"},
        {"'two\nlines'", "pixorb2: unknown argument 'two\\x0alines'; see 'pixorb2 --help'\n"},
        {"--script", "pixorb2: --script needs a FILE; see 'pixorb2 --help'\n"},
        {"--script ''", "pixorb2: --script needs a FILE; see 'pixorb2 --help'\n"},
        {"--record=", "pixorb2: --record needs a FILE; see 'pixorb2 --help'\n"},
        {"--script=script.txt extra", "pixorb2: unknown argument 'extra'; see 'pixorb2 --help'\n"},
        // The word after the option is its value, whatever it looks like.
        {"--script --record", "--record: cannot read script: No such file or directory\n"},
    };
    for (const auto& t : cases) {
        // The variable names a script that would work, so a program that read it before judging
        // its arguments would leave a.png behind.
        const Outcome r = run_args("pixorb2", t.args, "snap a.png\nkey\n", "PIXORB_SCRIPT=script.txt");
        EXPECT_EQ(r.status, 2) << t.args;
        EXPECT_EQ(r.err, t.message) << t.args;
        EXPECT_EQ(r.out, "") << t.args;
        EXPECT_EQ(files_in(r.dir), untouched) << t.args;
    }
}

TEST(CommandLine, TheScriptOptionRunsHeadlessAndWinsOverTheVariable)
{
    const std::vector<uint8_t> picture = ref::kept("pixorb3.png");
    const struct {
        const char* args;
        // nowhere.txt does not exist, so a case that names it passes only if that name is passed
        // over: the option beats the variable, and the last of two --script options beats the
        // first.
        const char* env;
    } cases[] = {
        {"--script script.txt", ""},
        {"--script=script.txt", ""},
        {"--script - <script.txt", ""},
        {"--script script.txt", "PIXORB_SCRIPT=nowhere.txt"},
        {"--script nowhere.txt --script script.txt", ""},
    };
    for (const auto& t : cases) {
        const Outcome r = run_args("pixorb3", t.args, "snap a.png\ndown right\n", t.env);
        EXPECT_EQ(r.status, 0) << t.args;
        EXPECT_EQ(r.err, "") << t.args;
        const Snap s = snap(r, "a.png");
        EXPECT_EQ(compare_pictures(r.dir + "/a", s.pixels.data(), picture.data()), "") << t.args;
    }
}

TEST(CommandLine, ARecordCannotGoWithAScriptInEitherSpelling)
{
    const struct {
        const char* args;
        const char* env;
    } cases[] = {
        {"--script script.txt --record rec.txt", ""},
        {"--record=rec.txt --script=script.txt", ""},
        {"--record rec.txt", "PIXORB_SCRIPT=script.txt"},
        {"--script script.txt", "PIXORB_RECORD=rec.txt"},
    };
    // The pairs cover both options in either order, then each option with the other's variable.
    // All must end in the same message, which therefore names both spellings.
    for (const auto& t : cases) {
        const Outcome r = run_args("pixorb", t.args, "snap a.png\nkey\n", t.env);
        EXPECT_EQ(r.status, 2) << t.args;
        EXPECT_EQ(r.err,
            "pixorb: --record (PIXORB_RECORD) records a window session; it cannot be used with --script "
            "(PIXORB_SCRIPT)\n")
            << t.args;
        // Neither a.png nor rec.txt may appear: the clash is found before the script runs and
        // before the recording is created.
        EXPECT_EQ(files_in(r.dir), untouched) << t.args;
    }
}

} // namespace
