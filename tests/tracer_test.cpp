// pixorb4, the orbit tracer, driven by scripts.
#include <gtest/gtest.h>

#include <map>

#include "screen/screen.h"
#include "tests/picture.h"
#include "tests/reference.h"
#include "tests/run.h"

namespace {

using Pixels = std::map<std::pair<int, int>, int>; // (x, y) -> colour

// Decoded once and kept for the whole run: changes asks for it at each of the 64,000 pixels, and
// the returned reference stays valid throughout.
const std::vector<uint8_t>& first_picture()
{
    static const std::vector<uint8_t> p = ref::kept("pixorb4.png");
    return p;
}

// The pixels where a snap differs from the first picture.
Pixels changes(const Outcome& r, const std::string& file)
{
    const Snap s = snap(r, file);
    Pixels d;
    // Pixels are stored row by row, 320 to a row: index 32160 is column 32160 % 320 = 160 of row
    // 32160 / 320 = 100.
    for (int i = 0; i < 64000; ++i)
        if (s.pixels[i] != first_picture()[i])
            d[{i % 320, i / 320}] = s.pixels[i];
    return d;
}

// Compares a snap with the first picture changed by want; "" when equal,
// else the differences, with both pictures written beside the snap.
std::string differs(const Outcome& r, const std::string& file, const Pixels& want)
{
    std::vector<uint8_t> expected = first_picture();
    for (const auto& [at, colour] : want)
        expected[static_cast<size_t>(at.second) * 320 + static_cast<size_t>(at.first)] = static_cast<uint8_t>(colour);
    return compare_pictures(r.dir + "/" + file, snap(r, file).pixels.data(), expected.data());
}

Pixels on_row_100(std::initializer_list<int> columns, int colour)
{
    Pixels p;
    for (int x : columns)
        p[{x, 100}] = colour;
    return p;
}

// Where both have a pixel, b's colour wins, so what is drawn last, such as the cursor, goes in b.
Pixels merged(Pixels a, const Pixels& b)
{
    for (const auto& [k, v] : b)
        a[k] = v;
    return a;
}

// Black is a change at (0, 0) because the first picture has colour 20 there, which the next test
// checks first.
const Pixels corner_blackened = {{{0, 0}, 0}};

TEST(Tracer, FirstPassDrawsTheCentresOrbitUnderTheCursorAndBlackensTheCorner)
{
    EXPECT_EQ(first_picture()[pixeloffset(0, 0)], 20);
    const Outcome r = run("pixorb4", "wait\nsnap a.png\nwait\nsnap b.png\n");
    EXPECT_EQ(r.status, 0);
    const Pixels want = merged(corner_blackened, {{{160, 100}, 128}});
    EXPECT_EQ(differs(r, "a.png", want), "");
    EXPECT_EQ(differs(r, "b.png", want), "") << "a still mouse redraws nothing";
}

TEST(Tracer, OrbitsOfBlackPoints)
{
    // The cases fit column = 160 + 80 * c on row 100. For column 130, c is -0.375; the next values
    // are -0.234, -0.320 and -0.273, giving columns 141, 134 and 138 as listed. The orbit's first
    // point is c itself, which lies under the cursor. For c = -2 the next value is 2 and stays 2,
    // expected in the last column, 319.
    const struct {
        const char* what;
        int x, y;
        Pixels orbit; // besides the blackened corner
    } cases[] = {
        {"c = -0.375 settles on column 136", 130, 100,
            merged(on_row_100({141, 134, 138, 135, 137, 136}, 253), {{{130, 100}, 128}})},
        {"c = -2 lands on the right edge", 0, 100, merged(on_row_100({319}, 253), {{{0, 100}, 128}})},
    };
    for (const auto& t : cases) {
        const Outcome r = run("pixorb4", "mouse " + std::to_string(t.x) + " " + std::to_string(t.y) + "\nsnap a.png\n");
        EXPECT_EQ(differs(r, "a.png", merged(corner_blackened, t.orbit)), "") << t.what;
    }
}

TEST(Tracer, OrbitOfMinusThreeQuartersClosesInFromBothSides)
{
    const Outcome r = run("pixorb4", "mouse 100 100\nsnap a.png\n");
    // A copy that can be changed: the cursor and the corner are checked or taken out first, so
    // that only orbit pixels remain for the loops below.
    Pixels got = changes(r, "a.png");
    EXPECT_EQ(got[std::make_pair(100, 100)], 128);
    got.erase({100, 100});
    got.erase({0, 0});
    // The values jump from side to side of -0.5, column 120: -0.75 gives -0.1875, column 145, then
    // -0.715, column 102. They close in slowly, so only eight columns are named here, and the rest
    // need only lie on the row between the cursor and column 145.
    for (int x : {145, 102, 140, 104, 138, 105, 136, 125})
        EXPECT_EQ(got[std::make_pair(x, 100)], 253) << "column " << x;
    for (const auto& [k, v] : got) {
        EXPECT_EQ(k.second, 100);
        EXPECT_TRUE(k.first > 100 && k.first <= 145) << k.first;
    }
}

TEST(Tracer, AMoveOntoAColouredPointIsRefused)
{
    const Outcome r = run("pixorb4",
        "mouse 130 100\nsnap a.png\nmouse 10 10\nsnap b.png\nwait 3\nsnap c.png\n"
        "mouse 160 100\nsnap d.png\n");
    EXPECT_EQ(r.status, 0);
    // The first trace serves as the expected picture for the next two snaps, so this test needs no
    // list of orbit pixels of its own.
    const Pixels traced = changes(r, "a.png");
    EXPECT_EQ(differs(r, "b.png", traced), "");
    EXPECT_EQ(differs(r, "c.png", traced), "") << "the driver was put back, so nothing moves";
    EXPECT_EQ(differs(r, "d.png", merged(corner_blackened, {{{160, 100}, 128}})), "") << "the old orbit is erased";
}

TEST(Tracer, AnEscapingOrbitParksItsTailAtTheCornerUntilTheNextUpdate)
{
    if (!ref::x87)
        GTEST_SKIP() << ref::not_x87;
    // A black pixel whose orbit escapes within 100 steps: entries from the
    // escape on stand at (0, 0), drawn over the blackened corner.
    const int16_t x = 51, y = 98;
    ASSERT_EQ(first_picture()[y * 320 + x], 0);
    const auto orbit = ref::orbit(x, y);
    ASSERT_EQ(orbit.back(), std::make_pair(0, 0)) << "the orbit escapes";
    // The order of these writes follows the drawing: the orbit's (0, 0) entries replace the
    // corner's black with 253, and the cursor goes on last, over the orbit's first point. In the
    // second snap the corner has to be black again.
    Pixels traced = corner_blackened;
    for (const auto& at : orbit)
        traced[at] = 253;
    traced[{x, y}] = 128;
    const Outcome r = run("pixorb4", "mouse 51 98\nsnap a.png\nmouse 160 100\nsnap b.png\n");
    EXPECT_EQ(differs(r, "a.png", traced), "");
    EXPECT_EQ(differs(r, "b.png", merged(corner_blackened, {{{160, 100}, 128}})), "");
}

TEST(Tracer, AFirstPollOffTheSetSendsThePointerToTheCorner)
{
    const Outcome r = run("pixorb4", "mouse 10 10\nsnap a.png\nmouse 1 0\nsnap b.png\nmouse 1 1\nsnap c.png\n");
    // (10, 10) is coloured and no earlier point was accepted, so the cursor lands on (0, 0), and
    // 128 there replaces the usual black. The two later moves go to other points near the corner
    // and have to leave this picture alone.
    const Pixels corner = {{{0, 0}, 128}};
    EXPECT_EQ(differs(r, "a.png", corner), "");
    EXPECT_EQ(differs(r, "b.png", corner), "");
    EXPECT_EQ(differs(r, "c.png", corner), "");

    // Here the poll brings no change of position, so not even the corner is blackened and the
    // expected set of changes is empty.
    const Outcome still = run("pixorb4", "mouse 0 0\nwait 2\nsnap a.png\n");
    EXPECT_EQ(differs(still, "a.png", Pixels {}), "") << "a first poll at exactly (0, 0) draws nothing";
}

TEST(Tracer, AButtonEndsTheProgramAfterThatPass)
{
    const Outcome still = run("pixorb4", "wait\ndown middle\nsnap never.png\n");
    EXPECT_EQ(still.status, 0);
    EXPECT_EQ(still.err, "pixorb4: 1 script line not run\n");
    // The move and the press share a line and so arrive in one poll; the end must not depend on
    // the mouse standing still.
    const Outcome moving = run("pixorb4", "wait\nmouse 130 100; down right\nsnap never.png\n");
    EXPECT_EQ(moving.err, "pixorb4: 1 script line not run\n");
}

TEST(Tracer, ALongRandomWalkOnlyEverChangesTheOrbitAndTheCursor)
{
    std::string script;
    unsigned seed = 2024;
    int x = 160, y = 100;
    for (int i = 1; i <= 100000; ++i) {
        // Unsigned arithmetic wraps, so the same seed gives the same walk on every run, and a
        // failure can be repeated.
        seed = seed * 1103515245 + 12345;
        // A remainder from 0 to 8, less 4, steps by -4 to 4. The limits reach a little past each
        // edge of the screen, so positions outside it are tried too.
        x = std::clamp(x + static_cast<int>((seed >> 16) % 9) - 4, -5, 325);
        y = std::clamp(y + static_cast<int>((seed >> 24) % 9) - 4, -5, 205);
        script += "mouse " + std::to_string(x) + " " + std::to_string(y) + "\n";
        if (i % 5000 == 0)
            script += "snap " + std::to_string(i) + ".png\n";
    }
    const Outcome r = run("pixorb4", script);
    ASSERT_EQ(r.status, 0);
    for (int i = 5000; i <= 100000; i += 5000) {
        const Pixels d = changes(r, std::to_string(i) + ".png");
        int cursors = 0;
        for (const auto& [k, v] : d) {
            // The corner may be black, part of an orbit or under the cursor, so it is left out.
            // The count of cursors can then be 0, which is why the check below is for at most one.
            if (k == std::make_pair(0, 0))
                continue;
            EXPECT_TRUE(v == 253 || v == 128) << "pixel " << k.first << ',' << k.second << " is " << v;
            if (v == 128) {
                ++cursors;
                // The cursor may stand only on a point that is black in the first picture, since
                // moves onto coloured points are refused.
                EXPECT_EQ(first_picture()[pixeloffset(int16_t(k.first), int16_t(k.second))], 0) << "cursor off black";
            }
        }
        EXPECT_LE(cursors, 1) << "after move " << i;
    }
}

} // namespace
