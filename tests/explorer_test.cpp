// pixorb3, the click-to-zoom explorer, driven by scripts.
#include <gtest/gtest.h>

#include "tests/picture.h"
#include "tests/reference.h"
#include "tests/run.h"

namespace {

// Plays mouse scripts into pixorb3 and checks its exit status, its messages and the pictures it
// saves. Script text built with click goes to run, and expect_picture compares a saved snap with
// the picture view computes for the shift and scale the clicks should have reached. Tests that
// rely on view are skipped when ref::x87 is false; the others check only for black pixels,
// messages, files or agreement between two runs. Each snap has to come before the lone right
// press, since that press ends the program.
std::vector<uint8_t> view(float shiftx, float shifty, float scalex, float scaley)
{
    return ref::picture(ref::pixorb3, {shiftx, shifty, scalex, scaley});
}

// A click: press at (x, y) for one poll, release at the next.
std::string click(int x, int y, const char* buttons = "left")
{
    // The release needs a poll of its own: a button still down at the next poll would zoom again.
    return "mouse " + std::to_string(x) + " " + std::to_string(y) + "; down " + buttons + "\nup " + buttons + "\n";
}

void expect_picture(
    const Outcome& r, const std::string& file, const std::vector<uint8_t>& want, const std::string& what)
{
    const Snap s = snap(r, file);
    EXPECT_EQ(compare_pictures(r.dir + "/" + file, s.pixels.data(), want.data()), "") << what;
}

TEST(Explorer, ClicksZoomAndShiftTheView)
{
    if (!ref::x87)
        GTEST_SKIP() << ref::not_x87;
    // A click adds a step to each shift, scaled by the scale before the click, then halves the
    // scale. At scale 1 the step is -4 in column or row 0, -2 in the rest of the left or top edge,
    // 0 in the middle and +2 at the right or bottom. So (100, 60) gives shift (-2, 0) at 0.5, and
    // (500, 20) then adds (+1, -1), giving (-1, -1) at 0.25.
    const struct {
        const char* what;
        std::string clicks;
        std::vector<uint8_t> picture;
    } cases[] = {
        {"first picture", "", view(0, 0, 1, 1)},
        {"a centre click halves the scale", click(320, 100), view(0, 0, 0.5F, 0.5F)},
        {"the top-left corner centres -2 - 2i", click(0, 0), view(-4, -4, 0.5F, 0.5F)},
        {"then the centre centres -1 - 1i", click(0, 0) + click(320, 100), view(-4, -4, 0.25F, 0.25F)},
        {"left and right together zoom", click(320, 100, "left right"), view(0, 0, 0.5F, 0.5F)},
        {"the bottom-right edge steps by +1", click(623, 189), view(2, 2, 0.5F, 0.5F)},
        {"just inside the middle region", click(162, 51) + click(479, 149), view(0, 0, 0.25F, 0.25F)},
        {"just outside it", click(161, 50), view(-2, -2, 0.5F, 0.5F)},
        {"just outside it on the other side", click(480, 150), view(2, 2, 0.5F, 0.5F)},
        {"column 0 at driver unit 1", click(1, 1), view(-4, -2, 0.5F, 0.5F)},
        {"a left edge, then the top and right edges", click(100, 60) + click(500, 20), view(-1, -1, 0.25F, 0.25F)},
    };
    for (const auto& t : cases) {
        const Outcome r = run("pixorb3", t.clicks + "snap a.png\ndown right\n");
        EXPECT_EQ(r.status, 0) << t.what;
        EXPECT_EQ(r.err, "") << t.what;
        expect_picture(r, "a.png", t.picture, t.what);
    }
    // Ties the reference picture to a direct count at one known point: at scale 0.5 the top-left
    // pixel is -1 - 1i. The index depends on the order of the table.
    const uint8_t* centre = cases[1].picture.data();
    EXPECT_EQ(centre[0], 4 * ref::count(-1.0F, -1.0F, ref::pixorb3));
}

TEST(Explorer, DeepViewsAreInsideTheSet)
{
    const struct {
        const char* what;
        std::string clicks;
        bool black;
    } cases[] = {
        {"three centre clicks", click(320, 100) + click(320, 100) + click(320, 100), true},
        {"four corner clicks", click(0, 0) + click(0, 0) + click(0, 0) + click(0, 0), false},
        {"five clicks anywhere", click(0, 0) + click(623, 189) + click(0, 189) + click(623, 0) + click(100, 30), true},
        {"five corner clicks", click(0, 0) + click(0, 0) + click(0, 0) + click(0, 0) + click(0, 0), true},
    };
    for (const auto& t : cases) {
        const Outcome r = run("pixorb3", t.clicks + "snap a.png\ndown right\n");
        EXPECT_EQ(r.status, 0) << t.what;
        const Snap s = snap(r, "a.png");
        // 64000 is all 320 x 200 pixels, so a false entry asks for at least one pixel that is not
        // black.
        EXPECT_EQ(census(s.pixels.data()).black == 64000, t.black) << t.what;
    }
}

TEST(Explorer, TheRightButtonAloneEndsWithoutDrawingAgain)
{
    const Outcome r = run("pixorb3", "mouse 0 0; down right\nsnap never.png\n");
    EXPECT_EQ(r.status, 0);
    // The right press ends the run at the first poll, so the snap line is left over and reported,
    // yet the status stays 0.
    EXPECT_EQ(r.err, "pixorb3: 1 script line not run\n");
    EXPECT_EQ(files_in(r.dir), (std::vector<std::string> {"err.txt", "script.txt"}));
}

TEST(Explorer, AHeldButtonZoomsAfterEveryPicture)
{
    if (!ref::x87)
        GTEST_SKIP() << ref::not_x87;
    // Pressed at the first poll and still down at the next two: three zooms.
    const Outcome r = run("pixorb3",
        "mouse 0 0; down left\nwait 2\nsnap a.png\nup left\nmouse 320 100\nsnap "
        "b.png\ndown right\n");
    EXPECT_EQ(r.status, 0);
    expect_picture(r, "a.png", view(-4 - 2 - 1, -4 - 2 - 1, 0.125F, 0.125F), "three zooms");
    // Releasing the button and moving to the centre must leave the view as it was.
    expect_picture(r, "b.png", view(-7, -7, 0.125F, 0.125F), "no more");
}

TEST(Explorer, ThreeHundredClicksRunPastTheSmallestNormalFloatTheSameEveryTime)
{
    std::string script;
    unsigned seed = 12345;
    for (int i = 0; i < 300; ++i) {
        // Unsigned arithmetic wraps, so the fixed seed gives the same clicks on each run.
        seed = seed * 1103515245 + 12345;
        script += click(static_cast<int>(seed >> 8) % 624, static_cast<int>(seed >> 20) % 190);
        if (i % 50 == 49)
            script += "snap " + std::to_string(i + 1) + ".png\n";
    }
    script += "down right\n";
    const Outcome first = run("pixorb3", script);
    const Outcome second = run("pixorb3", script);
    // The loop below reads snaps that a failed run may not have written.
    ASSERT_EQ(first.status, 0);
    ASSERT_EQ(second.status, 0);
    for (int n = 50; n <= 300; n += 50) {
        const std::string file = std::to_string(n) + ".png";
        const Snap a = snap(first, file), b = snap(second, file);
        EXPECT_EQ(compare_pictures(second.dir + "/" + std::to_string(n), b.pixels.data(), a.pixels.data()), "");
        EXPECT_EQ(census(a.pixels.data()).black, 64000) << file;
    }
}

} // namespace
