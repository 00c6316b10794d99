// The stand-in PC and the screen routines that drive it.
#include <gtest/gtest.h>

#include <cmath>

#include "pc/machine/machine.h"
#include "pc/machine/pc.h"
#include "screen/screen.h"
#include "tests/fake_frontend.h"

namespace {

// Exercises the emulated VGA through the same port, far-memory and screen routines that programs
// call, then compares the results with the machine's own view of its palette, video memory and
// last mode. The machine is global state, so the fixture resets it before each of its tests, and a
// test that needs a known palette or a blank screen sets mode 13h itself. The keyboard test needs
// no mode, and the level conversion test skips the fixture because it only checks return values.
// Palette levels are six-bit, 0 to 63, until that conversion widens them to eight.
struct Machine : ::testing::Test {
    void SetUp() override { pc::reset(); }
};

// The VGA's power-on palette for mode 13h, as its documentation lists it.
const uint8_t vga13[256][3] = {
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},
    {0, 0, 0},
    {5, 5, 5},
    {8, 8, 8},
    {11, 11, 11},
    {14, 14, 14},
    {17, 17, 17},
    {20, 20, 20},
    {24, 24, 24},
    {28, 28, 28},
    {32, 32, 32},
    {36, 36, 36},
    {40, 40, 40},
    {45, 45, 45},
    {50, 50, 50},
    {56, 56, 56},
    {63, 63, 63},
    {0, 0, 63},
    {16, 0, 63},
    {31, 0, 63},
    {47, 0, 63},
    {63, 0, 63},
    {63, 0, 47},
    {63, 0, 31},
    {63, 0, 16},
    {63, 0, 0},
    {63, 16, 0},
    {63, 31, 0},
    {63, 47, 0},
    {63, 63, 0},
    {47, 63, 0},
    {31, 63, 0},
    {16, 63, 0},
    {0, 63, 0},
    {0, 63, 16},
    {0, 63, 31},
    {0, 63, 47},
    {0, 63, 63},
    {0, 47, 63},
    {0, 31, 63},
    {0, 16, 63},
    {31, 31, 63},
    {39, 31, 63},
    {47, 31, 63},
    {55, 31, 63},
    {63, 31, 63},
    {63, 31, 55},
    {63, 31, 47},
    {63, 31, 39},
    {63, 31, 31},
    {63, 39, 31},
    {63, 47, 31},
    {63, 55, 31},
    {63, 63, 31},
    {55, 63, 31},
    {47, 63, 31},
    {39, 63, 31},
    {31, 63, 31},
    {31, 63, 39},
    {31, 63, 47},
    {31, 63, 55},
    {31, 63, 63},
    {31, 55, 63},
    {31, 47, 63},
    {31, 39, 63},
    {45, 45, 63},
    {49, 45, 63},
    {54, 45, 63},
    {58, 45, 63},
    {63, 45, 63},
    {63, 45, 58},
    {63, 45, 54},
    {63, 45, 49},
    {63, 45, 45},
    {63, 49, 45},
    {63, 54, 45},
    {63, 58, 45},
    {63, 63, 45},
    {58, 63, 45},
    {54, 63, 45},
    {49, 63, 45},
    {45, 63, 45},
    {45, 63, 49},
    {45, 63, 54},
    {45, 63, 58},
    {45, 63, 63},
    {45, 58, 63},
    {45, 54, 63},
    {45, 49, 63},
    {0, 0, 28},
    {7, 0, 28},
    {14, 0, 28},
    {21, 0, 28},
    {28, 0, 28},
    {28, 0, 21},
    {28, 0, 14},
    {28, 0, 7},
    {28, 0, 0},
    {28, 7, 0},
    {28, 14, 0},
    {28, 21, 0},
    {28, 28, 0},
    {21, 28, 0},
    {14, 28, 0},
    {7, 28, 0},
    {0, 28, 0},
    {0, 28, 7},
    {0, 28, 14},
    {0, 28, 21},
    {0, 28, 28},
    {0, 21, 28},
    {0, 14, 28},
    {0, 7, 28},
    {14, 14, 28},
    {17, 14, 28},
    {21, 14, 28},
    {24, 14, 28},
    {28, 14, 28},
    {28, 14, 24},
    {28, 14, 21},
    {28, 14, 17},
    {28, 14, 14},
    {28, 17, 14},
    {28, 21, 14},
    {28, 24, 14},
    {28, 28, 14},
    {24, 28, 14},
    {21, 28, 14},
    {17, 28, 14},
    {14, 28, 14},
    {14, 28, 17},
    {14, 28, 21},
    {14, 28, 24},
    {14, 28, 28},
    {14, 24, 28},
    {14, 21, 28},
    {14, 17, 28},
    {20, 20, 28},
    {22, 20, 28},
    {24, 20, 28},
    {26, 20, 28},
    {28, 20, 28},
    {28, 20, 26},
    {28, 20, 24},
    {28, 20, 22},
    {28, 20, 20},
    {28, 22, 20},
    {28, 24, 20},
    {28, 26, 20},
    {28, 28, 20},
    {26, 28, 20},
    {24, 28, 20},
    {22, 28, 20},
    {20, 28, 20},
    {20, 28, 22},
    {20, 28, 24},
    {20, 28, 26},
    {20, 28, 28},
    {20, 26, 28},
    {20, 24, 28},
    {20, 22, 28},
    {0, 0, 16},
    {4, 0, 16},
    {8, 0, 16},
    {12, 0, 16},
    {16, 0, 16},
    {16, 0, 12},
    {16, 0, 8},
    {16, 0, 4},
    {16, 0, 0},
    {16, 4, 0},
    {16, 8, 0},
    {16, 12, 0},
    {16, 16, 0},
    {12, 16, 0},
    {8, 16, 0},
    {4, 16, 0},
    {0, 16, 0},
    {0, 16, 4},
    {0, 16, 8},
    {0, 16, 12},
    {0, 16, 16},
    {0, 12, 16},
    {0, 8, 16},
    {0, 4, 16},
    {8, 8, 16},
    {10, 8, 16},
    {12, 8, 16},
    {14, 8, 16},
    {16, 8, 16},
    {16, 8, 14},
    {16, 8, 12},
    {16, 8, 10},
    {16, 8, 8},
    {16, 10, 8},
    {16, 12, 8},
    {16, 14, 8},
    {16, 16, 8},
    {14, 16, 8},
    {12, 16, 8},
    {10, 16, 8},
    {8, 16, 8},
    {8, 16, 10},
    {8, 16, 12},
    {8, 16, 14},
    {8, 16, 16},
    {8, 14, 16},
    {8, 12, 16},
    {8, 10, 16},
    {11, 11, 16},
    {12, 11, 16},
    {13, 11, 16},
    {15, 11, 16},
    {16, 11, 16},
    {16, 11, 15},
    {16, 11, 13},
    {16, 11, 12},
    {16, 11, 11},
    {16, 12, 11},
    {16, 13, 11},
    {16, 15, 11},
    {16, 16, 11},
    {15, 16, 11},
    {13, 16, 11},
    {12, 16, 11},
    {11, 16, 11},
    {11, 16, 12},
    {11, 16, 13},
    {11, 16, 15},
    {11, 16, 16},
    {11, 15, 16},
    {11, 13, 16},
    {11, 12, 16},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
};

// The checks are non-fatal, so one wrong entry does not hide the others, and each message carries
// the entry number because callers loop over many. The index is not range-checked here: callers
// must keep i within 0 to 255.
void expect_entry(int i, int r, int g, int b)
{
    const pc::Rgb6 e = pc::palette()[i];
    EXPECT_EQ(e.r, r) << "entry " << i;
    EXPECT_EQ(e.g, g) << "entry " << i;
    EXPECT_EQ(e.b, b) << "entry " << i;
}

TEST_F(Machine, ModeSetLoadsTheVgaDefaultPaletteAndClearsTheScreen)
{
    // Plants a nonzero byte first, so that the all-zero scan below fails if the mode set leaves
    // video memory alone.
    pokeb(0xA000, 100, 7);
    initmode(0x13);
    for (int i = 0; i < 256; ++i)
        expect_entry(i, vga13[i][0], vga13[i][1], vga13[i][2]);
    // 64000 is 320 * 200, one byte a pixel, and the last offset, 63999, still fits the unsigned
    // 16-bit cast. The fatal assertion stops at the first dirty byte instead of reporting
    // thousands.
    for (int off = 0; off < 64000; ++off)
        ASSERT_EQ(peekb(0xA000, static_cast<uint16_t>(off)), 0) << "offset " << off;
    EXPECT_EQ(pc::last_mode, 0x13);
    initmode(3);
    EXPECT_EQ(pc::last_mode, 3);
}

TEST_F(Machine, SetpalGoesThroughTheReadIndexSoItSetsTheNextEntry)
{
    // The mode set also gives entry 255 a known black, which the last check of this test relies
    // on.
    initmode(0x13);
    // The entry expected is (c + 1) mod 256: 127 sets 128, and 255 wraps round to 0.
    const struct {
        uint8_t c;
        int entry;
    } cases[] = {{255, 0}, {253, 254}, {0, 1}, {127, 128}};
    for (const auto& t : cases) {
        setpal(t.c, 1, 2, 3);
        expect_entry(t.entry, 1, 2, 3);
    }
    expect_entry(255, 0, 0, 0); // untouched: none of the calls named entry 254
}

TEST_F(Machine, DacWriteIndexSetsThatEntryAndAutoIncrements)
{
    // The index is written once for six data writes: three components fill entry 10 in the order
    // red, green, blue, and the next three must land in entry 11 without a new index.
    pc::outp(0x3C8, 10);
    for (int v : {1, 2, 3, 4, 5, 6})
        pc::outp(0x3C9, static_cast<uint8_t>(v | 0xC0)); // only six bits reach the DAC
    expect_entry(10, 1, 2, 3);
    expect_entry(11, 4, 5, 6);
    // Writing this port selects the entry to read from, while reading it returns the DAC's state,
    // which is expected to be 3 once a read has been set up.
    pc::outp(0x3C7, 10);
    EXPECT_EQ(pc::inp(0x3C7), 3);
    // Each port read advances the DAC to the next component, so the order matters. A braced list
    // evaluates its items from left to right, which function arguments would not guarantee.
    const int read[6] = {
        pc::inp(0x3C9), pc::inp(0x3C9), pc::inp(0x3C9), pc::inp(0x3C9), pc::inp(0x3C9), pc::inp(0x3C9)};
    EXPECT_EQ(std::vector<int>(read, read + 6), (std::vector<int> {1, 2, 3, 4, 5, 6}));
}

TEST_F(Machine, GreyPaletteLevels)
{
    initmode(0x13);
    setpal(254, 9, 9, 9); // entry 255 gets something the set-up must leave alone
    greypal();
    // Integer division gives four neighbouring colours one level: 0 to 3 are black, and 252 to 254
    // share the top level, 63. Entry 255 is left out because it must keep its 9s.
    for (int k = 0; k <= 254; ++k)
        expect_entry(k, k / 4, k / 4, k / 4);
    expect_entry(255, 9, 9, 9);
    // Levels written out by hand, so that this check does not share the loop's formula. The pairs
    // 3 and 4, and 248 and 252, sit on either side of a change of level.
    const struct {
        int colour, level;
    } drawn[] = {{0, 0}, {3, 0}, {4, 1}, {128, 32}, {248, 62}, {252, 63}, {253, 63}, {254, 63}};
    for (const auto& t : drawn)
        expect_entry(t.colour, t.level, t.level, t.level);
}

TEST_F(Machine, PixelReadReturnsTheLastWrite)
{
    initmode(0x13);
    // The four corners and a point near the middle, with values at both ends of the signed byte.
    // The byte at (319, 199) must survive the later cases, since it is read again after the loop
    // through a segment one higher, which starts 16 bytes further on.
    const struct {
        int16_t x, y;
        int8_t value;
    } cases[] = {{0, 0, 20}, {319, 0, -3}, {0, 199, 127}, {319, 199, -128}, {160, 100, 1}};
    for (const auto& t : cases) {
        pokeb(0xA000, pixeloffset(t.x, t.y), t.value);
        // peekb gives the byte back signed, while the screen array holds it unsigned: -3 written
        // at (319, 0) reads as -3 here and as 253 below.
        EXPECT_EQ(peekb(0xA000, pixeloffset(t.x, t.y)), t.value);
        EXPECT_EQ(pc::screen()[t.y * 320 + t.x], static_cast<uint8_t>(t.value));
    }
    // The same byte through another segment:offset pair.
    EXPECT_EQ(peekb(0xA001, pixeloffset(319, 199) - 16), -128);
}

TEST(Dac8, CoversTheWholeRangeRoundedToNearest)
{
    for (int v = 0; v <= 63; ++v) {
        // v * 255 / 63 reduces to v * 85 / 21, whose odd divisor rules out exact halves, so the
        // way ties are rounded cannot matter.
        const long expect = std::lround(v * 255.0 / 63.0);
        EXPECT_EQ(pc::dac8(static_cast<uint8_t>(v)), expect) << "level " << v;
    }
    EXPECT_EQ(pc::dac8(0), 0);
    // 32 * 255 / 63 is about 129.52, so this value tells rounding from truncation, which would
    // give 129.
    EXPECT_EQ(pc::dac8(32), 130);
    EXPECT_EQ(pc::dac8(63), 255);
}

TEST_F(Machine, KeyboardStatusReportsAWaitingKeyWithoutTakingIt)
{
    EXPECT_EQ(kbhit(), 0);
    pc::press_key();
    EXPECT_NE(kbhit(), 0);
    // The second call is the point of the test: it would return 0 if the first had consumed the
    // key.
    EXPECT_NE(kbhit(), 0);
}

} // namespace
