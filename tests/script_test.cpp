// The script language: what each line means, the messages for bad ones,
// reading a script in pieces, and writing lines back as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "pc/session/record.h"
#include "pc/session/script.h"
#include "pc/session/store.h"

namespace {

using namespace std::string_literals;

// Reads text as a script named "s", handed over piece bytes at a time; returns
// the error, or "" with the lines it holds.
std::string read(std::string_view text, std::vector<pc::Line>& lines, size_t piece = std::string::npos)
{
    pc::Script script;
    script.name = "s";
    lines.clear();
    // With the default piece of npos the first pass hands over the whole text, and adding npos to
    // 0 ends the loop. An empty text skips the loop, and only end_script sees the script.
    for (size_t i = 0; i < text.size(); i += piece)
        if (std::string e = pc::read_script(script, text.substr(i, piece)); !e.empty())
            return e;
    // The last line may lack its newline, so an error in it can surface only here, as for
    // "key\njump".
    if (std::string e = pc::end_script(script); !e.empty())
        return e;
    // Lines are taken out only after the whole script was accepted; on an error the caller's list
    // stays empty.
    for (pc::Line line; pc::take_line(script, line);)
        lines.push_back(line);
    return "";
}

// For texts that must be good: an error fails the test but does not stop it, and the list returned
// is then empty, so callers check its size before they index it.
std::vector<pc::Line> parse(std::string_view text)
{
    std::vector<pc::Line> lines;
    EXPECT_EQ(read(text, lines), "");
    return lines;
}

// Starts with a byte-order mark, as editors write it.
const std::string good = "\xEF\xBB\xBF# a comment\n\n  key\nmouse 10 -20\ndown left right\tmiddle\nup right\n"
                         "wait\nwait 7\nsnap out/a.png\nmouse 1 2; down left; key\r\nwait 0\n\n\n\n"
                         "snap \"my pixorb-0001.png\"\nmouse -32768 32767";

TEST(Script, GoodLines)
{
    const auto lines = parse(good);
    ASSERT_EQ(lines.size(), 11U);
    EXPECT_EQ(lines[0].number, 3U);
    EXPECT_EQ(lines[0].actions[0].kind, pc::Action::key);
    EXPECT_EQ(lines[1].actions[0].kind, pc::Action::mouse);
    EXPECT_EQ(lines[1].actions[0].x, 10);
    EXPECT_EQ(lines[1].actions[0].y, -20);
    // Buttons named together form one action with a bit for each: all three make 7, while right
    // alone, two lines on, is 2.
    EXPECT_EQ(lines[2].actions[0].buttons, 7U);
    EXPECT_EQ(lines[3].actions[0].kind, pc::Action::up);
    EXPECT_EQ(lines[3].actions[0].buttons, 2U);
    EXPECT_EQ(lines[4].kind, pc::Line::wait);
    // A bare wait means one poll, which differs from the explicit "wait 0" checked below.
    EXPECT_EQ(lines[4].polls, 1);
    EXPECT_EQ(lines[5].polls, 7);
    EXPECT_EQ(lines[6].kind, pc::Line::snap);
    EXPECT_EQ(lines[6].file, "out/a.png");
    // Commands joined by ';' share one entry and keep their order. This line also ends in CR LF,
    // and the CR must not stick to the last key.
    ASSERT_EQ(lines[7].actions.size(), 3U);
    EXPECT_EQ(lines[7].actions[1].kind, pc::Action::down);
    EXPECT_EQ(lines[7].actions[2].kind, pc::Action::key);
    EXPECT_EQ(lines[8].polls, 0);
    EXPECT_EQ(lines[9].number, 15U);
    EXPECT_EQ(lines[9].file, "my pixorb-0001.png");
    EXPECT_EQ(lines[10].number, 16U);
    // The two ends of the signed 16-bit range are both accepted; 99999 is refused in the table of
    // bad lines.
    EXPECT_EQ(lines[10].actions[0].x, -32768);
    EXPECT_EQ(lines[10].actions[0].y, 32767);
}

TEST(Script, PiecesSplitAnywhereReadTheSame)
{
    const auto whole = parse(good);
    // Pieces of 1 and 2 bytes cut through the three-byte mark at the start, and every size but 64
    // cuts words and quoted names, so the reader has to carry unfinished input from one call to
    // the next.
    for (const size_t piece : {1, 2, 3, 5, 64}) {
        std::vector<pc::Line> lines;
        EXPECT_EQ(read(good, lines, piece), "") << piece;
        EXPECT_EQ(lines, whole) << piece;
    }
    const std::string bad = "key\n\n\nmouse 1 2; jump\n";
    for (const size_t piece : {1, 4, 5, 100}) {
        std::vector<pc::Line> lines;
        EXPECT_EQ(read(bad, lines, piece), "s:4: unknown command 'jump'") << piece;
    }
}

TEST(Script, BadLinesAreReportedWithTheirNumber)
{
    const struct {
        std::string text;
        std::string message;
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
        {"snap \"\"", "s:1: 'snap' takes one file name"},
        {"key; wait 3", "s:1: 'wait' stands alone on its line"},
        {"wait 3;key", "s:1: 'wait' stands alone on its line"},
        {"snap x.png;key", "s:1: 'snap' stands alone on its line"},
        {"key; snap x.png", "s:1: 'snap' stands alone on its line"},
        {"mouse 1 2;", "s:1: empty command between ';'"},
        {"; key", "s:1: empty command between ';'"},
        {"\n\n# ok\nKEY", "s:4: unknown command 'KEY'"},
        {"snap a\0b.png"s, "s:1: a file name cannot hold a NUL byte"},
        {"snap \"a\\x00b.png\"", "s:1: a file name cannot hold a NUL byte"},
        {"snap \"a.png", "s:1: a quoted file name has no closing '\"'"},
        {"snap \"a;key", "s:1: a quoted file name has no closing '\"'"},
        {"snap \"a\\q.png\"", "s:1: unknown escape in a quoted file name (\\\" \\\\ \\t \\n \\xHH)"},
        {"snap \"a\\x4.png\"", "s:1: unknown escape in a quoted file name (\\\" \\\\ \\t \\n \\xHH)"},
        {"ke\x1by", "s:1: unknown command 'ke\\x1by'"},
        {"down \x7f\n", "s:1: unknown button '\\x7f' (left, right or middle)"},
        {"key\0"s, "s:1: unknown command 'key\\x00'"},
        {"key\n\xEF\xBB\xBFkey", "s:2: unknown command '\xEF\xBB\xBFkey'"},
        {"key\n" + std::string(pc::max_line, 'k'), "s:2: unknown command '" + std::string(pc::max_line, 'k') + "'"},
        {"key\n" + std::string(pc::max_line + 1, 'k'), "s:2: line too long"},
        {"snap " + std::string(pc::max_line, 'a') + "\nkey", "s:1: line too long"},
    };
    for (const auto& t : cases) {
        std::vector<pc::Line> lines;
        EXPECT_EQ(read(t.text, lines), t.message) << t.text;
        // In pieces of 3, "key\njump" arrives as "key", "\nju" and "mp"; the message has to be the
        // same as for the whole text.
        EXPECT_EQ(read(t.text, lines, 3), t.message) << t.text;
    }
}

TEST(Script, LinesWriteAsTheyRead)
{
    // The written form is the normal one, not a copy of the input: blanks shrink to one space,
    // buttons take a fixed order, "wait 1" loses its number, and a name is quoted only when it
    // needs it. Inside quotes control bytes become \xHH, but a byte such as 0xff is written as it
    // is.
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"key", "key"},
        {"mouse  -5\t7", "mouse -5 7"},
        {"mouse 1 2;down left;key", "mouse 1 2; down left; key"},
        {"down middle left", "down left middle"},
        {"up right;up left", "up right; up left"},
        {"wait", "wait"},
        {"wait 1", "wait"},
        {"wait 1000000000000", "wait 1000000000000"},
        {"snap out/a.png", "snap out/a.png"},
        {"snap \"a.png\"", "snap a.png"},
        {"snap dir/ünï.png", "snap dir/ünï.png"},
        {"snap a\\b.png", "snap \"a\\\\b.png\""},
        {"snap my\"quote", "snap \"my\\\"quote\""},
        {"snap \"\\x1b[2J\\x7f\\xFF\"", "snap \"\\x1b[2J\\x7f\xff\""},
    };
    for (const auto& t : cases) {
        pc::Line line;
        ASSERT_EQ(pc::parse_line(t.text, line), "") << t.text;
        EXPECT_EQ(pc::format_line(line), t.written) << t.text;
    }
    // A default Line is a wait of one poll, so a line nobody filled in still writes as a valid
    // command.
    pc::Line idle;
    EXPECT_EQ(pc::format_line(idle), "wait");
}

// Every name Print Screen can save under (any bytes but NUL) comes back
// through the writer and the reader unchanged, also from a record.
TEST(Script, AnyFileNameComesBack)
{
    const std::string names[] = {
        "a.png",
        "my pixorb-0001.png",
        " leading and trailing ",
        "tab\there",
        "semi;colon",
        "quote\"d",
        "\"",
        "back\\slash\\",
        "#hash",
        "a#b",
        "new\nline",
        "ends in CR\r",
        "\x1b[31mred\x1b[0m",
        "\x01\x02\x1f\x7f",
        "ünïcödé.png",
        "\xff\xfe invalid UTF-8",
        "\\x41",
        std::string(255, 'n'),
    };
    for (const std::string& name : names) {
        pc::Line line;
        line.kind = pc::Line::snap;
        line.file = name;
        const std::string text = pc::format_line(line);
        // A newline inside a name must be written as an escape. A raw one would split the command
        // in two when the script is read.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 0) << text;
        pc::Line back;
        EXPECT_EQ(pc::parse_line(text, back), "") << text;
        EXPECT_EQ(back, line) << text;
        std::vector<pc::Line> lines;
        // The CR LF put after the command is a line ending and is dropped, while a CR that belongs
        // to the name has to come back. The keys on both sides show that the name swallowed
        // neither neighbour.
        EXPECT_EQ(read("key\n" + text + "\r\nkey", lines), "") << text;
        ASSERT_EQ(lines.size(), 3U) << text;
        EXPECT_EQ(lines[1].file, name) << text;
    }
    // Snaps taken in a recorded session are read back from the record.
    const std::string path = ::testing::TempDir() + "names.txt";
    std::string error;
    ASSERT_TRUE(pc::record_open(path, error)) << error;
    for (const std::string& name : names)
        pc::record_snap(name);
    // Closed before the file is read back, so that the record is finished.
    pc::record_close();
    std::ifstream in(path, std::ios::binary);
    const std::string record {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<pc::Line> lines;
    // Pieces of 7 bytes cut through escapes and multi-byte letters.
    ASSERT_EQ(read(record, lines, 7), "") << record;
    // The record must hold one line for each name and nothing else; the loop below pairs the two
    // lists by index and relies on it.
    ASSERT_EQ(lines.size(), std::size(names)) << record;
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].file, names[i]);
}

} // namespace
