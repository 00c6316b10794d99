// The orbit tracer's form of setupmouse, linked as pixorb4 links it.
#include "tests/setupmouse_test.h"

namespace {

TEST(Setupmouse, OneUnitAColumnOverTheWholeScreenPointerAtTheCentre) { expect_setupmouse({319, 199, 160, 100}); }

} // namespace
