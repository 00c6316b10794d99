// The orbit tracer's form of setupmouse, linked as pixorb4 links it.
#include <gtest/gtest.h>

#include "mouse/mouse.h"
#include "pc/machine.h"

namespace {

TEST(Setupmouse, OneUnitAColumnOverTheWholeScreenPointerAtTheCentre)
{
    pc::reset();
    mx = my = 0;
    setupmouse();
    EXPECT_EQ(mx, 0) << "mx and my stay 0 until the first poll";
    EXPECT_EQ(my, 0);
    const pc::Mouse m = pc::mouse();
    EXPECT_EQ(m.xmin, 0);
    EXPECT_EQ(m.xmax, 319);
    EXPECT_EQ(m.ymin, 0);
    EXPECT_EQ(m.ymax, 199);
    EXPECT_FALSE(m.shown);
    getmouse();
    EXPECT_EQ(mx, 160);
    EXPECT_EQ(my, 100);
    pc::move_mouse(10000, 10000);
    getmouse();
    EXPECT_EQ(mx, 319);
    EXPECT_EQ(my, 199);
}

} // namespace
