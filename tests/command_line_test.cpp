// The command line of the real programs: --help, --version, the two options
// that stand for the environment variables, and everything else refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "pc/machine/machine.h"
#include "pc/run/status.h"
#include "tests/picture.h"
#include "tests/reference.h"
#include "tests/run.h"

namespace {

const char* const programs[] = {"pixorb", "pixorb2", "pixorb3", "pixorb4"};
const std::vector<std::string> untouched {"err.txt", "out.txt", "script.txt"};

TEST(CommandLine, HelpSaysWhatTheProgramIsHowToWorkItAndHowItEnds)
{
    const struct {
        const char* program;
        const char* input; // how this program is worked
        const char* not_this; // what belongs to the others
    } cases[] = {
        {"pixorb", "Keys: any key that types something ends the program", "Mouse:"},
        {"pixorb2", "Keys: any key that types something ends the program", "Mouse:"},
        {"pixorb3", "The right button alone ends the program.", "Keys:"},
        {"pixorb4", "Any button ends the program.", "Keys:"},
    };
    for (const auto& t : cases) {
        // A script waiting in the environment is not run: nothing is drawn.
        const Outcome r = run_args(t.program, "--help", "snap a.png\nkey\n", "PIXORB_SCRIPT=script.txt");
        EXPECT_EQ(r.status, 0) << t.program;
        EXPECT_EQ(r.err, "") << t.program;
        EXPECT_EQ(files_in(r.dir), untouched) << t.program;
        EXPECT_EQ(r.out.rfind("Usage: " + std::string(t.program) + " [OPTION]...\n", 0), 0U) << r.out;
        std::string flat = r.out; // the wrapped paragraphs unwrapped
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        EXPECT_NE(flat.find(t.input), std::string::npos) << flat;
        EXPECT_EQ(flat.find(t.not_this), std::string::npos) << flat;
        for (const char* word : {"--script FILE", "--record FILE", "--help", "--version", "PIXORB_SCRIPT",
                 "PIXORB_RECORD", "Print Screen", "Alt+Enter"})
            EXPECT_NE(r.out.find(word), std::string::npos) << t.program << " help lacks " << word;
        for (const int status : {pc::exit_ok, pc::exit_no_window, pc::exit_bad_input, pc::exit_cannot_write})
            EXPECT_NE(r.out.find("\n  " + std::to_string(status) + "  "), std::string::npos)
                << t.program << " help lacks exit status " << status;
        // The manual page the build made beside the program, which a node
        // program has not: the command that shows it, and only that.
        const std::string page = std::filesystem::canonical(PIXORB_BIN_DIR).string() + "/" + t.program + ".6.gz";
        const std::string man = "\n  man -l " + page + "\n";
        if (PIXORB_MAN_PAGES) {
            EXPECT_TRUE(r.out.ends_with(man)) << r.out;
            EXPECT_TRUE(std::filesystem::is_regular_file(page)) << page;
        } else {
            EXPECT_EQ(r.out.find("man "), std::string::npos) << r.out;
        }
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            if (man != "\n" + line + "\n") { // a path is as long as it is
                EXPECT_LE(line.size(), 80U) << t.program << ": " << line;
            }
        }
    }
}

TEST(CommandLine, VersionIsTheProjectVersion)
{
    for (const char* program : programs) {
        const Outcome r = run_args(program, "--version");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, std::string(program) + " (pixorb) " PIXORB_VERSION "\n");
    }
}

TEST(CommandLine, TextThatCannotBeWrittenEndsWithStatus3)
{
    for (const char* args : {"--help >/dev/full", "--version >/dev/full"}) {
        const Outcome r = run_args("pixorb3", args);
        EXPECT_EQ(r.status, 3) << args;
        EXPECT_EQ(r.err, "pixorb3: cannot write to standard output: No space left on device\n") << args;
    }
}

TEST(CommandLine, AnythingElseIsRefusedInOneLineBeforeAnythingIsDrawn)
{
    const struct {
        const char* args;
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
    for (const auto& t : cases) {
        const Outcome r = run_args("pixorb", t.args, "snap a.png\nkey\n", t.env);
        EXPECT_EQ(r.status, 2) << t.args;
        EXPECT_EQ(r.err,
            "pixorb: --record (PIXORB_RECORD) records a window session; it cannot be used with --script "
            "(PIXORB_SCRIPT)\n")
            << t.args;
        EXPECT_EQ(files_in(r.dir), untouched) << t.args;
    }
}

} // namespace
