// One poll's worth of the user's input, and the record of a session.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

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

TEST_F(Input, ARecordFoldsIdlePollsIntoWaits)
{
    const std::string path = ::testing::TempDir() + "record.txt";
    const std::string text = record_session(path);
    EXPECT_EQ(text.substr(text.find('\n') + 1), "mouse 10 6\nwait 20\ndown middle\nwait 18\nsnap a.png\nwait 3\n");
    EXPECT_EQ(text.rfind("# test, recorded ", 0), 0U) << text;
    EXPECT_EQ(pc::record_error(), "");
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
