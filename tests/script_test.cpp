// Reading scripts: what each line means, and the messages for bad ones.
#include <gtest/gtest.h>

#include "pc/script.h"

namespace {

std::vector<pc::Line> parse(const std::string& text)
{
    std::vector<pc::Line> lines;
    std::string error;
    EXPECT_TRUE(pc::parse_script(text, "s", lines, error)) << error;
    return lines;
}

TEST(Script, GoodLines)
{
    const auto lines = parse("# a comment\n\n  key\nmouse 10 -20\ndown left right\tmiddle\nup right\n"
                             "wait\nwait 7\nsnap out/a.png\nmouse 1 2; down left; key\r\nwait 0");
    ASSERT_EQ(lines.size(), 9U);
    EXPECT_EQ(lines[0].number, 3);
    EXPECT_EQ(lines[0].actions[0].kind, pc::Action::key);
    EXPECT_EQ(lines[1].actions[0].kind, pc::Action::mouse);
    EXPECT_EQ(lines[1].actions[0].x, 10);
    EXPECT_EQ(lines[1].actions[0].y, -20);
    EXPECT_EQ(lines[2].actions[0].buttons, 7U);
    EXPECT_EQ(lines[3].actions[0].kind, pc::Action::up);
    EXPECT_EQ(lines[3].actions[0].buttons, 2U);
    EXPECT_EQ(lines[4].kind, pc::Line::wait);
    EXPECT_EQ(lines[4].polls, 1);
    EXPECT_EQ(lines[5].polls, 7);
    EXPECT_EQ(lines[6].kind, pc::Line::snap);
    EXPECT_EQ(lines[6].file, "out/a.png");
    ASSERT_EQ(lines[7].actions.size(), 3U);
    EXPECT_EQ(lines[7].actions[1].kind, pc::Action::down);
    EXPECT_EQ(lines[7].actions[2].kind, pc::Action::key);
    EXPECT_EQ(lines[8].polls, 0);
}

TEST(Script, ALastLineWithoutNewlineCounts)
{
    const auto lines = parse("key\nmouse 3 4");
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[1].actions[0].y, 4);
}

TEST(Script, BadLinesAreReportedWithTheirNumber)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"key\njump", "s:2: unknown command 'jump'"},
        {"mouse 1", "s:1: 'mouse' takes two numbers, X and Y"},
        {"mouse 1 2 3", "s:1: 'mouse' takes two numbers, X and Y"},
        {"mouse 1 x", "s:1: 'mouse' takes two whole numbers from -32768 to 32767"},
        {"mouse 1.5 2", "s:1: 'mouse' takes two whole numbers from -32768 to 32767"},
        {"mouse 99999 2", "s:1: 'mouse' takes two whole numbers from -32768 to 32767"},
        {"down", "s:1: 'down' names one or more buttons: left, right, middle"},
        {"up left thumb", "s:1: unknown button 'thumb' (left, right or middle)"},
        {"key now", "s:1: 'key' takes no value"},
        {"wait -1", "s:1: 'wait' takes a whole number of polls from 0"},
        {"wait 1 2", "s:1: 'wait' takes at most one number"},
        {"wait x", "s:1: 'wait' takes a whole number of polls from 0"},
        {"snap", "s:1: 'snap' takes one file name"},
        {"snap a b", "s:1: 'snap' takes one file name"},
        {"key; wait 3", "s:1: 'wait' stands alone on its line"},
        {"mouse 1 2;", "s:1: empty command between ';'"},
        {"\n\n# ok\nKEY", "s:4: unknown command 'KEY'"},
    };
    for (const auto& t : cases) {
        std::vector<pc::Line> lines;
        std::string error;
        EXPECT_FALSE(pc::parse_script(t.text, "s", lines, error)) << t.text;
        EXPECT_EQ(error, t.message) << t.text;
    }
}

} // namespace
