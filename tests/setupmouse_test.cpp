// Each program's form of setupmouse, linked as the program links it.
#include <gtest/gtest.h>

#include "mouse/mouse.h"
#include "pc/machine.h"

namespace {

TEST(Setupmouse, SetsThisProgramsRangesAndStart)
{
    pc::reset();
    // Both start from 0, so the checks after setupmouse show that it does not write the position
    // itself; getmouse does.
    mx = my = 0;
    setupmouse();
    EXPECT_EQ(mx, 0) << "mx and my stay 0 until the first poll";
    EXPECT_EQ(my, 0);
    // A copy taken right after setupmouse, so the checks on m at the end are unaffected by the
    // later move.
    const pc::Mouse m = pc::mouse();
#ifdef ORBIT_FORM
    EXPECT_EQ(m.xmax, 319);
    EXPECT_EQ(m.ymax, 199);
    getmouse();
    EXPECT_EQ(mx, 160);
    EXPECT_EQ(my, 100);
#else
    EXPECT_EQ(m.xmax, 623);
    EXPECT_EQ(m.ymax, 189);
    getmouse();
    EXPECT_EQ(mx, 320) << "the position is left where the driver had it";
    EXPECT_EQ(my, 100);
    pc::move_mouse(10000, 10000);
    getmouse();
    EXPECT_EQ(mx, 623);
    // Two units make a column, so 623 / 2 is column 311, short of the last, 319.
    EXPECT_EQ(mx / 2, 311);
    EXPECT_EQ(my, 189);
#endif
    EXPECT_EQ(m.xmin, 0);
    EXPECT_EQ(m.ymin, 0);
    EXPECT_FALSE(m.shown);
}

} // namespace
