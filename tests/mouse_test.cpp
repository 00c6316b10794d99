// The stand-in's mouse driver and the routines that call it.
#include <gtest/gtest.h>

#include "mouse/mouse.h"
#include "pc/machine/machine.h"
#include "pc/machine/pc.h"

namespace {

// Drives the emulated mouse from both sides: the test moves it and presses buttons as a user
// would, then looks at it through the program's routines or directly in the driver's state.
// Position, ranges, buttons and pointer visibility persist between calls, so the steps within a
// test depend on their order. The globals mx and my are a separate copy that changes when getmouse
// is called, so they are zeroed along with the reset.
struct Driver : ::testing::Test {
    void SetUp() override
    {
        pc::reset();
        mx = my = 0;
    }
};

void set_ranges(int16_t x0, int16_t x1, int16_t y0, int16_t y1)
{
    mousecall(0x07, x0, x1);
    mousecall(0x08, y0, y1);
}

TEST_F(Driver, GetmouseReportsPositionAndButtonsInItsGlobals)
{
    EXPECT_EQ(getmouse(), 0);
    EXPECT_EQ(mx, 320);
    EXPECT_EQ(my, 100);
    pc::move_mouse(10, 20);
    pc::press_buttons(1);
    EXPECT_EQ(mx, 320) << "only getmouse fills mx, my";
    EXPECT_EQ(getmouse(), 1);
    EXPECT_EQ(mx, 10);
    EXPECT_EQ(my, 20);
}

TEST_F(Driver, ButtonMask)
{
    // Buttons accumulate from step to step: pressing 2 while 1 is held gives 3, releasing 1 leaves
    // 2, and pressing 4 then gives 6.
    const struct {
        unsigned press, release;
        int16_t mask;
    } steps[] = {{1, 0, 1}, {2, 0, 3}, {0, 1, 2}, {4, 0, 6}, {0, 6, 0}, {7, 0, 7}, {0, 7, 0}};
    for (const auto& s : steps) {
        pc::press_buttons(s.press);
        pc::release_buttons(s.release);
        EXPECT_EQ(getmouse(), s.mask);
    }
}

TEST_F(Driver, RangesClampThePositionWheneverTheyAreSetOrItMoves)
{
    // Starts at the far corner so that setting the ranges must itself pull the position in, from
    // 639 to 623 and from 199 to 189, with no move in between.
    pc::move_mouse(639, 199);
    set_ranges(0, 623, 0, 189);
    getmouse();
    EXPECT_EQ(mx, 623);
    EXPECT_EQ(my, 189);
    pc::move_mouse(-5, 1000);
    getmouse();
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(my, 189);
    setmouse(700, -3);
    getmouse();
    EXPECT_EQ(mx, 623);
    EXPECT_EQ(my, 0);
    mousecall(0x07, 300, 100); // reversed bounds: the smaller is the minimum
    getmouse();
    EXPECT_EQ(mx, 300);
    pc::move_mouse(0, 0);
    getmouse();
    EXPECT_EQ(mx, 100);
}

TEST_F(Driver, SetmouseMovesTheDriverButNotTheGlobals)
{
    setmouse(160, 100);
    EXPECT_EQ(mx, 0);
    EXPECT_EQ(my, 0);
    EXPECT_EQ(pc::mouse().x, 160);
    EXPECT_EQ(pc::mouse().y, 100);
}

TEST_F(Driver, PointerIsShownOnlyWhileShowsOutweighHides)
{
    // Extra shows do not add up, but hides do: one hide undoes two shows, while after two hides
    // the first show still leaves the pointer hidden. The null first step checks the state after a
    // reset.
    const struct {
        void (*call)();
        bool shown;
    } steps[] = {{nullptr, false}, {showmouse, true}, {showmouse, true}, {hidemouse, false}, {showmouse, true},
        {hidemouse, false}, {hidemouse, false}, {showmouse, false}, {showmouse, true}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        if (steps[i].call)
            steps[i].call();
        EXPECT_EQ(pc::mouse().shown, steps[i].shown) << "step " << i;
    }
}

TEST_F(Driver, UserPointerCountsTwoUnitsAColumnUnlessTheRangeFitsTheColumns)
{
    // With a range to 623, column 319 becomes 638, is clamped to 623 and halves to column 311.
    // With a range to 319, units and columns are the same.
    const struct {
        int16_t xmax;
        int col, row;
        int x, column;
    } cases[] = {
        {639, 319, 199, 638, 319},
        {639, 0, 0, 0, 0},
        {623, 160, 100, 320, 160},
        {623, 319, 199, 623, 311},
        {319, 319, 199, 319, 319},
        {319, 130, 100, 130, 130},
    };
    for (const auto& t : cases) {
        pc::reset();
        set_ranges(0, t.xmax, 0, 199);
        pc::move_mouse_to_pixel(t.col, t.row);
        EXPECT_EQ(pc::mouse().x, t.x) << "range to " << t.xmax << ", column " << t.col;
        EXPECT_EQ(pc::pointer_column(), t.column) << "range to " << t.xmax << ", column " << t.col;
        EXPECT_EQ(pc::mouse().y, t.row);
    }
}

} // namespace
