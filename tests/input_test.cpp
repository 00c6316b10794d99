// One poll's worth of the user's input, and the record of a session.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/machine/machine.h"
#include "pc/machine/pc.h"
#include "pc/session/input.h"
#include "pc/session/record.h"
#include "pc/session/store.h"

namespace {

struct Input : ::testing::Test {
    void SetUp() override
    {
        while (pc::input_waiting()) // left by an earlier test
            pc::take_input();
        pc::reset();
    }
};

std::string taken() { return pc::format_line(pc::take_input()); }

TEST_F(Input, EachPollTakesTheLatestPositionAtMostOneChangeOfEachButtonAndOneKey)
{
    using E = pc::Event;
    pc::post({E::motion, 10, 20});
    pc::post({E::press, 0, 0, 1});
    pc::post({E::motion, 30, 40});
    pc::post({E::key});
    pc::post({E::release, 0, 0, 1}); // a second change of the left button: next poll
    pc::post({E::press, 0, 0, 2});
    EXPECT_EQ(taken(), "mouse 60 40; down left; key");
    EXPECT_EQ(pc::mouse().x, 60) << "two driver units a column in mode 13h";
    EXPECT_EQ(pc::mouse().buttons, 1U);
    EXPECT_EQ(taken(), "up left; down right");
    EXPECT_EQ(pc::mouse().buttons, 2U);
    EXPECT_FALSE(pc::input_waiting());
    EXPECT_EQ(pc::take_input().actions.size(), 0U) << "nothing waiting: an idle poll";
    pc::post({E::key});
    pc::post({E::key});
    EXPECT_EQ(taken(), "key");
    EXPECT_TRUE(pc::input_waiting());
}

TEST_F(Input, ThePositionIsWrittenAsTheDriverTookItWithinItsRanges)
{
    pc::Regs r;
    r.ax = 0x07, r.cx = 0, r.dx = 319; // one unit a column
    pc::int33(r);
    r.ax = 0x08, r.cx = 0, r.dx = 150;
    pc::int33(r);
    pc::post({pc::Event::motion, 319, 199});
    EXPECT_EQ(taken(), "mouse 319 150");
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs a recording of a few polls and returns the file's text.
std::string record_session(const std::string& path)
{
    std::string error;
    EXPECT_TRUE(pc::record_open(path, error)) << error;
    pc::post({pc::Event::motion, 5, 6});
    for (int poll = 0; poll < 40; ++poll) {
        pc::record_input(pc::take_input());
        if (poll == 20)
            pc::post({pc::Event::press, 0, 0, 4});
    }
    pc::record_snap("a.png");
    for (int poll = 0; poll < 3; ++poll) // idle to the end: folded at close
        pc::record_input(pc::take_input());
    pc::record_close();
    return slurp(path);
}

// Steps of a session: "work" is the program doing something other than poll
// (a store), "snap FILE" a snap, anything else a poll handing in that line.
std::string record_steps(const std::string& path, const std::vector<std::string>& steps, std::string& pending)
{
    std::string error;
    EXPECT_TRUE(pc::record_open(path, error)) << error;
    for (const std::string& step : steps) {
        pc::Line line;
        if (step == "work")
            pc::storeb(0xA000, 0, 1);
        else if (step.rfind("snap ", 0) == 0)
            pc::record_snap(step.substr(5));
        else {
            EXPECT_EQ(pc::parse_line(step, line), "") << step;
            pc::apply(line);
            pc::record_input(line);
        }
    }
    pending = slurp(path) + pc::record_pending();
    pc::record_close();
    return slurp(path);
}

TEST_F(Input, ARecordWritesTheQuietPollsBetweenTheProgramsWorkAsOneAndFoldsIdlePollsIntoWaits)
{
    const struct {
        std::vector<std::string> steps;
        const char* recorded;
    } cases[] = {
        {{"work", "", "", ""}, "wait\n"},
        // Clicks: only the position at the press counts; a release and the
        // next press, with nothing done between them, hand in both.
        {{"work", "mouse 10 6", "", "mouse 300 100", "down left", "work", "up left", "mouse 320 100", "", "down left",
             "work", ""},
            "mouse 300 100; down left\nmouse 320 100; up left; down left\nwait\n"},
        // A held button: each poll after the work counts.
        {{"work", "mouse 10 6; down left", "work", "", "work", "", "work", "up left", ""},
            "mouse 10 6; down left\nwait 2\nup left\n"},
        // Tracing: every move the program answered.
        {{"work", "", "mouse 1 2", "work", "mouse 3 4", "work", "", "", "mouse 5 6", "work"},
            "mouse 1 2\nmouse 3 4\nmouse 5 6\n"},
        {{"work", "mouse 1 2", "snap a.png", "mouse 3 4", "", "work", "snap b.png"},
            "mouse 1 2\nsnap a.png\nmouse 3 4\nsnap b.png\n"},
        {{"work", "down left", "up left", "mouse 1 1", "key", "work"}, "mouse 1 1; down left; up left; key\n"},
        {{"work", "down right", "work", "", "work", "", "", "work", "up right", "work"},
            "down right\nwait 2\nup right\n"},
    };
    const std::string path = ::testing::TempDir() + "record.txt";
    for (const auto& c : cases) {
        pc::reset();
        std::string pending;
        const std::string text = record_steps(path, c.steps, pending);
        EXPECT_EQ(text.rfind("# test, recorded ", 0), 0U) << text;
        EXPECT_EQ(text.substr(text.find('\n') + 1), c.recorded) << c.steps.size();
        EXPECT_EQ(pending, text) << "the session so far, before it ends";
        EXPECT_EQ(pc::record_error(), "");
    }
}

TEST_F(Input, ARecordThatCannotBeWrittenEndsAtItsLastWholeLineAndSaysWhy)
{
    // A file size limit stands for a full disk, at any byte of a line.
    const std::string path = ::testing::TempDir() + "cut.txt";
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    for (const rlim_t limit : {rlim_t {45}, rlim_t {50}, rlim_t {56}}) {
        std::filesystem::remove(path);
        rlimit small = old;
        small.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &small);
        const std::string text = record_session(path);
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(pc::record_error(), "cannot write the record " + path + ": File too large") << limit;
        ASSERT_FALSE(text.empty()) << limit;
        EXPECT_EQ(text.back(), '\n') << "cut at " << limit << ":\n" << text;
        EXPECT_LE(text.size(), limit);
        pc::Script script;
        script.name = "cut";
        EXPECT_EQ(pc::read_script(script, text), "") << limit;
        EXPECT_EQ(pc::end_script(script), "") << limit;
    }
    std::signal(SIGXFSZ, previous);
    std::string error;
    ASSERT_TRUE(pc::record_open("/dev/full", error));
    pc::post({pc::Event::key});
    pc::record_input(pc::take_input());
    EXPECT_EQ(pc::record_error(), "cannot write the record /dev/full: No space left on device");
    pc::record_close();
}

} // namespace
