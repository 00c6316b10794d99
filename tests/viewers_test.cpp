// The static viewers and the scripted run, end to end on the real programs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <tuple>

#include "pc/machine.h"
#include "render/render.h"
#include "screen/screen.h"
#include "tests/picture.h"
#include "tests/run.h"

namespace {

template <class Real> std::vector<uint8_t> drawn(const View<Real>& v)
{
    pc::reset();
    initmode(0x13);
    sweep(v);
    return {pc::screen(), pc::screen() + 64000};
}

TEST(Viewers, SnapThenKeyWritesTheFirstPictureWithItsPalette)
{
    const struct {
        const char* program;
        std::vector<uint8_t> picture;
        bool grey;
    } cases[] = {{"pixorb", drawn(pixorb_view), false}, {"pixorb2", drawn(pixorb2_view), true}};
    for (const auto& t : cases) {
        const Outcome r = run_stdin(t.program, "snap a.png\nkey\n");
        EXPECT_EQ(r.status, 0) << t.program;
        EXPECT_EQ(r.err, "") << t.program;
        const Snap s = snap(r, "a.png");
        EXPECT_EQ(compare_pictures(r.dir + "/a", s.pixels.data(), t.picture.data()), "") << t.program;
        struct stat st { };
        ASSERT_EQ(stat((r.dir + "/a.png").c_str(), &st), 0);
        const mode_t mask = umask(0);
        umask(mask);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "a snap has the usual permissions";
        for (int i = 0; i < 256; ++i) {
            const pc::Rgb6 want =
                t.grey && i < 255 ? pc::Rgb6 {uint8_t(i / 4), uint8_t(i / 4), uint8_t(i / 4)} : pc::vga_default()[i];
            EXPECT_EQ(s.rgb[i][0], pc::dac8(want.r)) << t.program << " entry " << i;
            EXPECT_EQ(s.rgb[i][1], pc::dac8(want.g)) << t.program << " entry " << i;
            EXPECT_EQ(s.rgb[i][2], pc::dac8(want.b)) << t.program << " entry " << i;
        }
    }
    EXPECT_EQ(census(cases[0].picture.data()).black, 6211);
}

TEST(Viewers, AKeyDuringTheSweepEndsTheProgramAtTheFirstPoll)
{
    // The key is applied at the first poll, which comes after the last pixel;
    // the snap after it is never reached.
    const Outcome r = run("pixorb2", "key\nsnap late.png\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "pixorb2: 1 script line not run\n");
    EXPECT_EQ(files_in(r.dir), (std::vector<std::string> {"err.txt", "script.txt"}));
}

TEST(Viewers, TheRunEndsWhenTheScriptDoes)
{
    for (const char* script : {"", "# nothing but a comment\n", "wait 3\n", "snap a.png\nwait\n"}) {
        const Outcome r = run("pixorb", script);
        EXPECT_EQ(r.status, 0) << script;
        EXPECT_EQ(r.err, "") << script;
    }
}

TEST(Viewers, WaitsAndSnapsAdvanceOnePollAtATime)
{
    // pixorb polls once per check; four polls pass before the key.
    const Outcome r = run("pixorb", "wait 2\nsnap a.png\nwait\nsnap b.png\nkey\nsnap never.png\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "pixorb: 1 script line not run\n");
    EXPECT_EQ(files_in(r.dir), (std::vector<std::string> {"a.png", "b.png", "err.txt", "script.txt"}));
}

TEST(Viewers, AScriptOnStandardInputMayEndInTheMiddleOfALine)
{
    const Outcome r = run_stdin("pixorb", "wait\nsnap a.png");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(files_in(r.dir), (std::vector<std::string> {"a.png", "err.txt", "script.txt"}));
}

TEST(Viewers, BadScriptsAreRefusedBeforeAnythingIsDrawn)
{
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"snap a.png\nkey\nhop\n", "script.txt:3: unknown command 'hop'\n"},
        {"snap a.png\nmouse 5\n", "script.txt:2: 'mouse' takes two numbers, X and Y\n"},
        {"snap a.png\nkey again\n", "script.txt:2: 'key' takes no value\n"},
        {"snap a.png\nwait soon\n", "script.txt:2: 'wait' takes a whole number of polls from 0\n"},
        {"snap a.png\ndown thumb\n", "script.txt:2: unknown button 'thumb' (left, right or middle)\n"},
    };
    for (const auto& t : cases) {
        const Outcome r = run("pixorb", t.script);
        EXPECT_EQ(r.status, 2) << t.script;
        EXPECT_EQ(r.err, t.message);
        EXPECT_EQ(files_in(r.dir), (std::vector<std::string> {"err.txt", "script.txt"})) << t.script;
    }
    const Outcome missing = run("pixorb", "", "PIXORB_SCRIPT=nowhere.txt");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err, "nowhere.txt: cannot read script: No such file or directory\n");
}

TEST(Viewers, AnUnwritableSnapFailsWithStatus3AndLeavesNoFile)
{
    const Outcome r = run("pixorb", "snap missing/a.png\nkey\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, "script.txt:1: cannot write missing/a.png: No such file or directory\n");
    EXPECT_EQ(files_in(r.dir), (std::vector<std::string> {"err.txt", "script.txt"}));
}

TEST(Viewers, ASnapOntoAFullDiskFailsWithStatus3AndLeavesNoFile)
{
    // A tiny tmpfs, nearly filled, in a mount namespace of the test's own.
    if (std::system("unshare -rm true 2>/dev/null") != 0)
        GTEST_SKIP() << "cannot make a mount namespace here";
    const Outcome r = run("pixorb", "key\n");
    const std::string command = "cd '" + r.dir +
        "' && mkdir -p full && printf 'snap full/a.png\\nkey\\n' >full.txt && unshare -rm sh -c "
        "'mount -t tmpfs -o size=64k tmpfs full && head -c 60000 /dev/zero >full/filler && "
        "PIXORB_SCRIPT=full.txt " +
        program_path("pixorb") +
        " 2>full.err; echo $? >status; "
        "ls -a full >listing'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(slurp(r.dir + "/status"), "3\n");
    EXPECT_EQ(slurp(r.dir + "/full.err"), "full.txt:1: cannot write full/a.png: No space left on device\n");
    EXPECT_EQ(slurp(r.dir + "/listing"), ".\n..\nfiller\n");
}

TEST(Viewers, RecordingIsForWindowsOnly)
{
    const Outcome r = run("pixorb", "key\n", "PIXORB_RECORD=rec.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("PIXORB_RECORD"), std::string::npos) << r.err;
    EXPECT_EQ(files_in(r.dir), (std::vector<std::string> {"err.txt", "script.txt"}));
}

// A scripted run of program with words after its name on the command line.
Outcome run_with(const std::string& program, const std::string& script, const std::string& env, const std::string& args)
{
    Outcome r = run(program, "");
    std::ofstream(r.dir + "/script.txt") << script;
    const std::string command = "cd '" + r.dir + "' && rm -f err.txt && PIXORB_SCRIPT=script.txt " + env + " " +
        PIXORB_BIN_DIR "/" + program + " " + args + " </dev/null 2>err.txt";
    const int status = std::system(command.c_str());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = slurp(r.dir + "/err.txt");
    return r;
}

TEST(Viewers, APaceIsChosenByNameAndAScriptedRunIgnoresIt)
{
    const std::string script = "snap a.png\nkey\n";
    const Outcome plain = run("pixorb", script);
    ASSERT_EQ(plain.status, 0);
    // A scripted run counts its time in polls: at any pace it draws the same
    // picture straight away (at the xt pace a window would take minutes).
    for (const auto& [env, args] : {std::pair {"PIXORB_PACE=xt", ""}, std::pair {"", "--pace 386"},
             std::pair {"PIXORB_PACE=nonsense", "--pace at"}, std::pair {"PIXORB_PACE=max", ""}}) {
        const Outcome r = run_with("pixorb", script, env, args);
        EXPECT_EQ(r.status, 0) << env << ' ' << args << ": " << r.err;
        EXPECT_EQ(snap(r, "a.png").pixels, snap(plain, "a.png").pixels) << env << ' ' << args;
    }
    const std::string names = "the paces are max, xt, at, 386, 486\n";
    for (const auto& [env, args, message] : {
             std::tuple {"PIXORB_PACE=pdp11", "", "pixorb: unknown pace 'pdp11'; " + names},
             std::tuple {"PIXORB_PACE=xt", "--pace XT", "pixorb: unknown pace 'XT'; " + names},
             std::tuple {"", "--pace", std::string("pixorb: --pace needs a NAME; see 'pixorb --help'\n")},
         }) {
        const Outcome r = run_with("pixorb", script, env, args);
        EXPECT_EQ(r.status, 2) << env << ' ' << args;
        EXPECT_EQ(r.err, message) << env << ' ' << args;
        EXPECT_EQ(files_in(r.dir), (std::vector<std::string> {"err.txt", "script.txt"})) << env << ' ' << args;
    }
}

} // namespace
