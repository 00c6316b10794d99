// The explorer's form of setupmouse, linked as pixorb3 links it.
#include "tests/setupmouse_test.h"

namespace {

TEST(Setupmouse, TwoUnitsAColumnShortOfTheLastColumnsAndRowsPointerLeftWhereItWas)
{
    expect_setupmouse({623, 189, 320, 100});
}

} // namespace
