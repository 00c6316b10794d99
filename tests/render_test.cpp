// The mapping, the escape-time count and whole pictures.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <thread>

#include "pc/machine/machine.h"
#include "render/render.h"
#include "screen/screen.h"
#include "tests/fake_frontend.h"
#include "tests/picture.h"
#include "tests/reference.h"

namespace {

// Whether v is the value of its type nearest to n / d. The residual v * d - n
// is a small multiple of v's last place, so fma gives it exactly; no
// neighbour of v may come as close (n / d is never halfway between two).
template <class Real> bool nearest_to_quotient(Real v, int n, int d)
{
    const auto off = [&](Real r) { return std::fabs(std::fma(double {r}, double(d), -double(n))); };
    const Real huge = std::numeric_limits<Real>::max();
    return off(v) < off(std::nextafter(v, huge)) && off(v) < off(std::nextafter(v, -huge));
}

TEST(Mapping, EveryColumnAndRowIsTheNearestValueToItsQuotient)
{
    for (int16_t x = 0; x < 320; ++x) {
        EXPECT_TRUE(nearest_to_quotient(mapa<double>(x, 160), x - 160, 80)) << x;
        EXPECT_TRUE(nearest_to_quotient(mapa<double>(x, 200), x - 200, 80)) << x;
        EXPECT_TRUE(nearest_to_quotient(mapa<float>(x, 160), x - 160, 80)) << x;
    }
    for (int16_t y = 0; y < 200; ++y) {
        EXPECT_TRUE(nearest_to_quotient(mapb<double>(y), y - 100, 50)) << y;
        EXPECT_TRUE(nearest_to_quotient(mapb<float>(y), y - 100, 50)) << y;
    }
    EXPECT_EQ(mapa<double>(0, 160), -2.0);
    EXPECT_EQ(mapa<double>(319, 160), 1.9875);
    EXPECT_EQ(mapa<double>(0, 200), -2.5);
    EXPECT_EQ(mapa<double>(319, 200), 1.4875);
    EXPECT_EQ(mapb<double>(199), 1.98);
}

TEST(Mapping, ShiftAndScaleOfTheExplorer)
{
    // After one click in the middle: scales 0.5, shifts 0.
    EXPECT_EQ(mapa<float>(0, 160, 0.0F, 0.5F), -1.0F);
    EXPECT_EQ(mapa<float>(319, 160, 0.0F, 0.5F), 0.99375F);
    EXPECT_EQ(mapb<float>(0, 0.0F, 0.5F), -1.0F);
    EXPECT_EQ(mapb<float>(199, 0.0F, 0.5F), 0.99F);
    // After a click at the top-left corner the centre is -2 - 2i.
    EXPECT_EQ(mapa<float>(160, 160, -4.0F, 0.5F), -2.0F);
    EXPECT_EQ(mapb<float>(100, -4.0F, 0.5F), -2.0F);
}

// The explorer's views: the first, after clicks in the middle and at every
// edge (the shift steps -2, -1 and +1 on each axis), and views no click
// sequence reaches soon: deep, subnormal and huge scales.
const ref::Zoom<float> views[] = {{0, 0, 1, 1}, {0, 0, 0.5F, 0.5F}, {-4, -4, 0.5F, 0.5F}, {-4, -4, 0.25F, 0.25F},
    {-1, -1, 0.25F, 0.25F}, {2, 2, 0.5F, 0.5F}, {-3, 0, 0.25F, 0.25F}, {-2, -2, 0.5F, 0.5F}, {-4, -2, 0.5F, 0.5F},
    {-7, -7, 0.125F, 0.125F}, {-7, -7, 0.0625F, 0.0625F}, {-7.5F, -7.5F, 0.0625F, 0.0625F}, {2, -2, 0.25F, 0.25F},
    {-3.5F, 0, 0.125F, 0.125F}, {0, 0, 0.125F, 0.125F}, {-1.5F, 0.25F, 0.5F, 0.5F}, {0, 0, 0x1p-20F, 0x1p-20F},
    {0, 0, 1e-40F, 1e-40F}, {0, 0, 1e19F, 1e19F}, {0, 0, 3e38F, 3e38F}};

std::string view_name(const ref::Zoom<float>& z)
{
    char text[80];
    std::snprintf(text, sizeof text, "pixorb3 %g,%g,%g", double {z.shiftx}, double {z.shifty}, double {z.scalex});
    return text;
}

TEST(Mapping, EveryPixelOfEveryViewIsTheExtendedExpressionRoundedOnce)
{
    if (!ref::x87)
        GTEST_SKIP() << ref::not_x87;
    for (const auto& z : views) {
        int wrong = 0;
        for (int16_t x = 0; x < 320; ++x)
            wrong += std::bit_cast<uint32_t>(mapa(x, 160, z.shiftx, z.scalex)) !=
                std::bit_cast<uint32_t>(ref::column_point(x, 160, z.shiftx, z.scalex));
        for (int16_t y = 0; y < 200; ++y)
            wrong += std::bit_cast<uint32_t>(mapb(y, z.shifty, z.scaley)) !=
                std::bit_cast<uint32_t>(ref::row_point(y, z.shifty, z.scaley));
        EXPECT_EQ(wrong, 0) << view_name(z);
    }
    for (const int16_t origin : {160, 200})
        for (int16_t x = 0; x < 320; ++x)
            EXPECT_EQ(mapa<double>(x, origin), ref::column_point<double>(x, origin)) << x;
    for (int16_t y = 0; y < 200; ++y)
        EXPECT_EQ(mapb<double>(y), ref::row_point<double>(y)) << y;
}

TEST(Reference, CountsOfSinglePoints)
{
    const struct {
        const char* what;
        int16_t x, y;
        int program; // 1 to 4
        int colour;
    } cases[] = {
        {"c = 0 never escapes", 160, 100, 1, 0},
        {"c = -2 stays at 2", 0, 100, 1, 0},
        {"c = -2 - 2i escapes on iteration 5", 0, 0, 1, 5},
        {"the same point in the orbit tracer", 0, 0, 4, 20},
        {"only components above +T count", 0, 41, 1, 7},
        {"c = 0.5 with T = 30000", 200, 100, 1, 9},
        {"c = 0.5 with T = 3000", 200, 100, 4, 32},
        {"c = -2.5 in the grey viewer", 0, 100, 2, 24},
        {"c = 0 in the grey viewer", 200, 100, 2, 0},
    };
    if (!ref::x87)
        GTEST_SKIP() << ref::not_x87;
    for (const auto& t : cases) {
        int colour = 0;
        switch (t.program) {
        case 1:
            colour = ref::count(ref::column_point<double>(t.x, 160), ref::row_point<double>(t.y), ref::pixorb);
            break;
        case 2:
            colour = 4 * ref::count(ref::column_point<double>(t.x, 200), ref::row_point<double>(t.y), ref::pixorb2);
            break;
        case 4:
            colour = 4 * ref::count(ref::column_point<float>(t.x, 160), ref::row_point<float>(t.y), ref::pixorb4);
            break;
        }
        EXPECT_EQ(colour, t.colour) << t.what;
    }
}

TEST(Escape, OneSidedTestLetsNegativeComponentsGrow)
{
    // z5 of c = -2 - 1.18i has an imaginary part below -30000 and goes on.
    double zx = 0, zy = 0;
    const double a = mapa<double>(0, 160), b = mapb<double>(41);
    for (int i = 0; i < 5; ++i)
        step(zx, zy, a, b);
    EXPECT_NEAR(zx, 27625, 1);
    EXPECT_NEAR(zy, -33841, 1);
}

TEST(Reference, AnEscapeOnTheLimitItselfCountsAsInside)
{
    if (!ref::x87)
        GTEST_SKIP() << ref::not_x87;
    // Find points that escape on the last iteration by running the loop past
    // the limit, and check that the limited loop calls them inside.
    ref::Program<double> longer = ref::pixorb2;
    longer.limit = 200;
    int found = 0;
    for (int16_t x = 0; x < 320; ++x)
        for (int16_t y = 0; y < 200; ++y) {
            const double a = ref::column_point<double>(x, 200), b = ref::row_point<double>(y);
            const int n = ref::count(a, b, longer);
            if (n == 63 || n == 62) {
                EXPECT_EQ(ref::count(a, b, ref::pixorb2), n == 63 ? 0 : 62) << x << ',' << y;
                found += n == 63;
            }
        }
    EXPECT_GT(found, 0);
}

TEST(OrbitToScreen, TruncatesAndClampsEveryValue)
{
    const struct {
        float z;
        int column, row;
    } cases[] = {
        {0.0F, 160, 100},
        {-2.0F, 0, 0},
        {1.99F, 319, 199},
        {-1e30F, 0, 0},
        {1e30F, 319, 199},
        {-2.01F, 0, 0},
        {2.5F, 319, 199},
        {0.0124F, 160, 100},
        {-0.0124F, 159, 99},
        {std::nanf(""), 0, 0},
        {-1e37F, 0, 0},
        {3000.0F, 319, 199},
    };
    for (const auto& t : cases) {
        EXPECT_EQ(tocolumn(t.z), t.column) << t.z;
        EXPECT_EQ(torow(t.z), t.row) << t.z;
    }
    // Every pointer column maps back to itself or to the one on its left.
    int left = 0;
    for (int16_t x = 0; x < 320; ++x) {
        const int16_t c = tocolumn(mapa<float>(x, 160));
        EXPECT_TRUE(c == x || c == x - 1) << x;
        left += c == x - 1;
    }
    int above = 0;
    for (int16_t y = 0; y < 200; ++y) {
        const int16_t r = torow(mapb<float>(y));
        EXPECT_TRUE(r == y || r == y - 1) << y;
        above += r == y - 1;
    }
    EXPECT_EQ(left, 128);
    EXPECT_EQ(above, 96);
    EXPECT_EQ(tocolumn(mapa<float>(2, 160)), 1);
    EXPECT_EQ(torow(mapb<float>(1)), 0);
}

// The float step's products in double against the whole expression in the
// extended format, bit for bit, on operands as the loop can meet them.
struct Operands {
    float zx, zy, a, b;
};

std::string differs(const Operands& o)
{
    float fx = o.zx, fy = o.zy, px = o.zx, py = o.zy;
    step(fx, fy, o.a, o.b);
    ref::step(px, py, o.a, o.b);
    if (std::bit_cast<uint32_t>(fx) == std::bit_cast<uint32_t>(px) &&
        std::bit_cast<uint32_t>(fy) == std::bit_cast<uint32_t>(py))
        return "";
    char text[200];
    std::snprintf(text, sizeof text, "z = %a %a, c = %a %a: step gives %a %a, the extended expression %a %a",
        static_cast<double>(o.zx), static_cast<double>(o.zy), static_cast<double>(o.a), static_cast<double>(o.b),
        static_cast<double>(fx), static_cast<double>(fy), static_cast<double>(px), static_cast<double>(py));
    return text;
}

const float inf = std::numeric_limits<float>::infinity();
const float nan = std::bit_cast<float>(0xFFC00000U); // what an invalid operation delivers

TEST(Step, FloatProductsInDoubleGiveTheExtendedResultInTheHardCases)
{
    if (!ref::x87)
        GTEST_SKIP() << ref::not_x87;
    const float big = FLT_MAX, tiny = FLT_TRUE_MIN, least = FLT_MIN;
    const Operands cases[] = {
        // 2xy lands on a float midpoint and b lies below double's last bit.
        {0x1.800004p+0F, 1.5F, 0.0F, -0x1p-55F},
        {0x1.800004p+0F, 1.5F, 0.0F, 0x1p-55F},
        {0x1.800004p+0F, 1.5F, 0.0F, 0.0F},
        // x^2 = 1 + 2^-11 + 2^-24: a float midpoint, pushed either way by a.
        {0x1.002p+0F, 0.0F, 0x1p-60F, 0.0F},
        {0x1.002p+0F, 0.0F, -0x1p-60F, 0.0F},
        {0x1.002p+0F, 0x1p-40F, 0.0F, 0.0F},
        {0x1.002p+0F, -0x1p-40F, 0x1p-70F, 0x1p-70F},
        {0x1.000002p+0F, 0x1.fffffep-1F, -0x1p-24F, 0x1p-80F},
        // The largest floats: products near 2^256, sums beyond float.
        {big, 0.0F, 0.0F, 0.0F},
        {big, big, big, big},
        {big, -big, -big, -big},
        {-big, 1.0F, 0.0F, 0.0F},
        {0x1p64F, 0x1p64F, 1.0F, -1.0F},
        // Subnormals and their products, far below float's range.
        {tiny, tiny, 0.0F, 0.0F},
        {tiny, tiny, tiny, tiny},
        {tiny, -tiny, -tiny, tiny},
        {0x1.fffffcp-127F, tiny, least, -least},
        {least, least, 0.0F, -0.0F},
        {0x1p-100F, 0x1p-100F, tiny, tiny},
        {0x1p-70F, 0x1p-80F, -tiny, 0.0F},
        // Signed zeros.
        {0.0F, 0.0F, 0.0F, 0.0F},
        {-0.0F, 0.0F, -0.0F, -0.0F},
        {0.0F, -0.0F, -0.0F, -0.0F},
        {-0.0F, -0.0F, -0.0F, -0.0F},
        {-0.0F, 1.0F, 0.0F, -0.0F},
        {1.0F, 1.0F, -0.0F, 0.0F},
        // Infinities and the invalid results they lead to.
        {inf, 0.0F, 0.0F, 0.0F},
        {inf, inf, 0.0F, 0.0F},
        {-inf, inf, 1.0F, 1.0F},
        {inf, -0.0F, -2.0F, 2.0F},
        {1.0F, -inf, 0.5F, 0.5F},
        {big, inf, 0.0F, 0.0F},
        {nan, 0.0F, 0.5F, 0.5F},
        {0.0F, nan, 0.5F, 0.5F},
        {nan, nan, -2.0F, -2.0F},
        {nan, inf, 0.0F, 0.0F},
    };
    for (const Operands& o : cases)
        EXPECT_EQ(differs(o), "");
}

// A float with a random sign, significand and an exponent from lo to hi;
// exponents below float's normal range give subnormals, above it infinity.
float random_float(std::mt19937_64& g, int lo, int hi)
{
    const int e = std::uniform_int_distribution<int>(lo, hi)(g);
    const auto m = static_cast<float>(std::uniform_int_distribution<uint32_t>(1U << 23, (1U << 24) - 1)(g));
    const float v = std::ldexp(m, e - 23);
    return g() & 1 ? -v : v;
}

TEST(Step, FloatProductsInDoubleGiveTheExtendedResultOnMillionsOfRandomOperands)
{
    if (!ref::x87)
        GTEST_SKIP() << ref::not_x87;
    std::mt19937_64 g(20261222);
    const int each = 4'000'000;
    int failures = 0;
    const auto check = [&](const Operands& o) {
        const std::string d = differs(o);
        if (!d.empty() && ++failures <= 10)
            ADD_FAILURE() << d;
    };
    for (int i = 0; i < each; ++i) {
        // Any bit pattern; a NaN stands for the one the loop can make.
        Operands o {};
        for (float* f : {&o.zx, &o.zy, &o.a, &o.b}) {
            *f = std::bit_cast<float>(static_cast<uint32_t>(g()));
            if (std::isnan(*f))
                *f = nan;
        }
        check(o);
    }
    for (int i = 0; i < each; ++i) // iterates and points of the pictures
        check({random_float(g, -40, 16), random_float(g, -40, 16), random_float(g, -12, 1), random_float(g, -12, 1)});
    for (int i = 0; i < each; ++i) {
        // x^2 - y^2 cancelling, and a point far smaller than the products.
        const float x = random_float(g, -20, 20);
        const float y = std::nextafter(x, g() & 1 ? inf : -inf) * (g() & 1 ? 1.0F : -1.0F);
        check({x, y, random_float(g, -100, -20), random_float(g, -100, -20)});
    }
    for (int i = 0; i < each; ++i) {
        // A point from 24 to 70 binary places below the products: where the
        // extended format's bits beyond double decide the rounding.
        const float x = random_float(g, -4, 4), y = random_float(g, -4, 4);
        const int below = std::uniform_int_distribution<int>(24, 70)(g);
        check({x, y, std::ldexp(random_float(g, 0, 0), -below), std::ldexp(random_float(g, 0, 0), -below)});
    }
    EXPECT_EQ(failures, 0);
}

TEST(Step, DoubleKeepsItsProductsInTheExtendedFormat)
{
    if (!ref::x87)
        GTEST_SKIP() << ref::not_x87;
    std::mt19937_64 g(7);
    int failures = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        std::uniform_real_distribution<double> z(-3.0, 3.0), c(-2.5, 2.5);
        double fx = z(g), fy = z(g), px = fx, py = fy;
        const double a = c(g), b = c(g);
        step(fx, fy, a, b);
        ref::step(px, py, a, b);
        failures += std::bit_cast<uint64_t>(fx) != std::bit_cast<uint64_t>(px) ||
            std::bit_cast<uint64_t>(fy) != std::bit_cast<uint64_t>(py);
    }
    EXPECT_EQ(failures, 0);
}

struct FirstPicture {
    const char* program;
    int black;
    int lowest;
};

class FirstPictures : public ::testing::TestWithParam<FirstPicture> { };

TEST_P(FirstPictures, BlackPixelsAndLowestCount)
{
    pc::reset();
    initmode(0x13);
    const std::string p = GetParam().program;
    int step = 4;
    if (p == "pixorb") {
        sweep(pixorb_view);
        step = 1;
    } else if (p == "pixorb2") {
        sweep(pixorb2_view);
    } else if (p == "pixorb3") {
        sweep(pixorb3_view, 0.0F, 0.0F, 1.0F, 1.0F);
    } else {
        sweep(pixorb4_view);
    }
    const Census c = census(pc::screen());
    EXPECT_EQ(c.black, GetParam().black);
    EXPECT_EQ(c.lowest, GetParam().lowest * step);
}

INSTANTIATE_TEST_SUITE_P(Programs, FirstPictures,
    ::testing::Values(FirstPicture {"pixorb", 6211, 5}, FirstPicture {"pixorb2", 6345, 5},
        FirstPicture {"pixorb3", 6345, 5}, FirstPicture {"pixorb4", 6344, 4}),
    [](const auto& info) { return std::string(info.param.program); });

TEST(Sweep, StoresEachPixelAtOnceColumnAfterColumnFromTheTop)
{
    pc::reset();
    initmode(0x13);
    for (int i = 0; i < 64000; ++i)
        pokeb(0xA000, static_cast<uint16_t>(i), -1); // 255 is no colour of this view
    const unsigned before = pc::stores();
    int ticks = 0, wrong = 0;
    pc::on_tick = [&] {
        const unsigned done = pc::stores() - before; // pixels stored so far
        for (unsigned i = 0; i < 64000; ++i) {
            const unsigned x = i / 200, y = i % 200; // the i-th pixel in sweep order
            wrong += (pc::screen()[y * 320 + x] != 255) != (i < done);
        }
        ++ticks;
    };
    sweep(pixorb_view);
    pc::on_tick = nullptr;
    EXPECT_GT(ticks, 900);
    EXPECT_EQ(wrong, 0);
    for (int i = 0; i < 64000; ++i)
        ASSERT_NE(pc::screen()[i], 255) << "every pixel is rewritten";
}

} // namespace

namespace {

template <class Real>
void expect_as_reference(
    const std::string& name, const View<Real>& v, const ref::Program<Real>& p, const ref::Zoom<Real>& z = {})
{
    const std::vector<uint8_t> want = ref::picture(p, z);
    for (int threads : {1, 2, 7}) {
        pc::reset();
        initmode(0x13);
        sweep_on(threads, v, z.shiftx, z.shifty, z.scalex, z.scaley);
        EXPECT_EQ(compare_pictures(name + "." + std::to_string(threads), pc::screen(), want.data()), "")
            << name << " on " << threads << " threads";
    }
}

TEST(Sweep, EveryPictureEqualsTheReferenceLoopsPixelForPixel)
{
    if (!ref::x87)
        GTEST_SKIP() << ref::not_x87;
    expect_as_reference("pixorb", pixorb_view, ref::pixorb);
    expect_as_reference("pixorb2", pixorb2_view, ref::pixorb2);
    expect_as_reference("pixorb4", pixorb4_view, ref::pixorb4);
    // Views no program draws, for the lanes' handling of points inside the
    // set, subnormals, infinities and NaN in double.
    expect_as_reference("pixorb inside", pixorb_view, ref::pixorb, {0.0, 0.0, 0.125, 0.125});
    expect_as_reference("pixorb tiny", pixorb_view, ref::pixorb, {0.0, 0.0, 1e-310, 1e-310});
    expect_as_reference("pixorb huge", pixorb_view, ref::pixorb, {0.0, 0.0, 1e154, 1e154});
    expect_as_reference("pixorb infinite", pixorb_view, ref::pixorb, {0.0, 0.0, 1e308, 1e308});
    for (const auto& z : views)
        expect_as_reference(view_name(z), pixorb3_view, ref::pixorb3, z);
}

} // namespace

namespace {

int threads_of_this_process()
{
    const auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<int>(std::distance(begin(tasks), end(tasks)));
}

// The threads left once the others have ended: a joined thread can still be
// listed for a moment after the join returns, while the kernel releases it.
int threads_left()
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int n = threads_of_this_process();
    while (n > 1 && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        n = threads_of_this_process();
    }
    return n;
}

TEST(SweepDeathTest, EndingTheProgramFromAPixelStoreStopsAndJoinsEveryHelperFirst)
{
    if (PIXORB_CROSS)
        GTEST_SKIP() << "a death test starts the test binary again, which an emulated build cannot do itself";
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, whose helpers all start here
    EXPECT_EXIT(
        {
            // Registered before the helpers exist, so it runs after they are stopped.
            std::atexit([] { std::fprintf(stderr, "threads at the end: %d\n", threads_left()); });
            pc::reset();
            initmode(0x13);
            int ticks = 0;
            pc::on_tick = [&] {
                if (++ticks == 300) { // a third of the way through, helpers busy ahead
                    std::fprintf(stderr, "threads in the sweep: %d\n", threads_of_this_process());
                    std::exit(0);
                }
            };
            sweep_on(4, pixorb3_view, 0.0F, 0.0F, 0.125F, 0.125F);
        },
        ::testing::ExitedWithCode(0), "threads in the sweep: 4\nthreads at the end: 1\n");
}

} // namespace
