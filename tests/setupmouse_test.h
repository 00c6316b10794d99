// What each program's form of setupmouse must leave behind, checked the same
// way for both forms; each form's test links that form and gives its values.
#pragma once

#include <gtest/gtest.h>

#include "mouse/mouse.h"
#include "pc/machine/machine.h"

struct MouseSetup {
    int xmax, ymax; // the ranges, both from 0
    int16_t x, y; // where the first poll finds the pointer
};

inline void expect_setupmouse(const MouseSetup& want)
{
    pc::reset();
    mx = my = 0;
    setupmouse();
    EXPECT_EQ(mx, 0) << "mx and my stay 0 until the first poll";
    EXPECT_EQ(my, 0);
    const pc::Mouse m = pc::mouse();
    EXPECT_EQ(m.xmin, 0);
    EXPECT_EQ(m.xmax, want.xmax);
    EXPECT_EQ(m.ymin, 0);
    EXPECT_EQ(m.ymax, want.ymax);
    EXPECT_FALSE(m.shown);
    getmouse();
    EXPECT_EQ(mx, want.x);
    EXPECT_EQ(my, want.y);
    pc::move_mouse(10000, 10000);
    getmouse();
    EXPECT_EQ(mx, want.xmax) << "the pointer stays within the ranges";
    EXPECT_EQ(my, want.ymax);
}
