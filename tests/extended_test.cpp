// The software extended format against the coprocessor's own, operation by
// operation and bit for bit: first the hard cases, then seeded random
// operands (PIXORB_EXTENDED_OPERANDS of them per operation, default 2,000,000).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "render/extended.h"

namespace {

static_assert(LDBL_MANT_DIG == 64, "these tests compare with the x87's long double");

using Bits = Extended::Bits;

Bits of(long double v)
{
    Bits b {};
    std::memcpy(&b.significand, &v, 8);
    std::memcpy(&b.sign_exponent, reinterpret_cast<const char*>(&v) + 8, 2);
    return b;
}

long double ld(Bits b)
{
    long double v = 0;
    std::memcpy(&v, &b.significand, 8);
    std::memcpy(reinterpret_cast<char*>(&v) + 8, &b.sign_exponent, 2);
    return v;
}

std::string hex(Bits b)
{
    char s[40];
    std::snprintf(s, sizeof s, "%04x:%016llx", b.sign_exponent, static_cast<unsigned long long>(b.significand));
    return s;
}

template <class T> std::string hex(T v)
{
    char s[40];
    if constexpr (std::is_same_v<T, long double>) {
        return hex(of(v));
    } else if constexpr (std::is_same_v<T, float>) {
        std::snprintf(s, sizeof s, "%a (%08x)", static_cast<double>(v), std::bit_cast<uint32_t>(v));
    } else if constexpr (std::is_same_v<T, double>) {
        std::snprintf(s, sizeof s, "%a (%016llx)", v, static_cast<unsigned long long>(std::bit_cast<uint64_t>(v)));
    } else {
        std::snprintf(s, sizeof s, "%d", v);
    }
    return s;
}

bool same(Bits a, Bits b) { return a.significand == b.significand && a.sign_exponent == b.sign_exponent; }
bool same(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }
bool same(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// The operations the programs use, each written once for both types.
struct Binary {
    const char* name;
    long double (*hard)(long double, long double);
    Extended (*soft)(Extended, Extended);
};
const Binary binaries[] = {
    {"+", [](long double x, long double y) { return x + y; }, [](Extended x, Extended y) { return x + y; }},
    {"-", [](long double x, long double y) { return x - y; }, [](Extended x, Extended y) { return x - y; }},
    {"*", [](long double x, long double y) { return x * y; }, [](Extended x, Extended y) { return x * y; }},
    {"/", [](long double x, long double y) { return x / y; }, [](Extended x, Extended y) { return x / y; }},
};

// Checks one binary operation and the comparisons on one pair; false, with
// the failure reported, when they differ.
bool check(const Binary& op, Bits x, Bits y)
{
    const Bits hard = of(op.hard(ld(x), ld(y)));
    const Bits soft = bits(op.soft(from_bits(x), from_bits(y)));
    if (!same(hard, soft)) {
        ADD_FAILURE() << hex(x) << ' ' << op.name << ' ' << hex(y) << ": x87 " << hex(hard) << ", software "
                      << hex(soft);
        return false;
    }
    return true;
}

bool check_order(Bits x, Bits y)
{
    const long double a = ld(x), b = ld(y);
    const Extended c = from_bits(x), d = from_bits(y);
    const bool ok = (a < b) == (c < d) && (a <= b) == (c <= d) && (a > b) == (c > d) && (a >= b) == (c >= d) &&
        (a == b) == (c == d) && (a != b) == (c != d);
    if (!ok)
        ADD_FAILURE() << "comparing " << hex(x) << " with " << hex(y);
    return ok;
}

bool check_stores(Bits x)
{
    const long double a = ld(x);
    const Extended c = from_bits(x);
    const bool ok = same(static_cast<float>(a), static_cast<float>(c)) &&
        same(static_cast<double>(a), static_cast<double>(c)) && same(x, bits(c));
    if (!ok)
        ADD_FAILURE() << "storing " << hex(x) << ": x87 " << hex(static_cast<float>(a)) << ' '
                      << hex(static_cast<double>(a)) << ", software " << hex(static_cast<float>(c)) << ' '
                      << hex(static_cast<double>(c));
    return ok;
}

template <class F> bool check_load(F v)
{
    const bool ok = same(of(static_cast<long double>(v)), bits(Extended(v)));
    if (!ok)
        ADD_FAILURE() << "loading " << hex(v) << ": x87 " << hex(of(static_cast<long double>(v))) << ", software "
                      << hex(bits(Extended(v)));
    return ok;
}

// One step of the loop, both components, in a program's precision.
template <class E, class Real> void step(Real& zx, Real& zy, Real a, Real b)
{
    const auto rx = static_cast<Real>(static_cast<E>(zx) * zx - static_cast<E>(zy) * zy + a);
    const auto ry = static_cast<Real>(E {2.0} * zx * zy + b);
    zx = rx;
    zy = ry;
}

template <class Real> bool check_step(Real zx, Real zy, Real a, Real b)
{
    Real hx = zx, hy = zy, sx = zx, sy = zy;
    step<long double>(hx, hy, a, b);
    step<Extended>(sx, sy, a, b);
    const bool ok = same(hx, sx) && same(hy, sy);
    if (!ok)
        ADD_FAILURE() << "step from " << hex(zx) << ' ' << hex(zy) << " with " << hex(a) << ' ' << hex(b) << ": x87 "
                      << hex(hx) << ' ' << hex(hy) << ", software " << hex(sx) << ' ' << hex(sy);
    return ok;
}

Bits make(long double v) { return of(v); }

TEST(Extended, HardCases)
{
    const long double u = 0x1p-63L; // the last bit of a significand at 1
    const long double tiny = std::numeric_limits<long double>::denorm_min();
    const long double big = std::numeric_limits<long double>::max();
    const long double small = std::numeric_limits<long double>::min();
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const struct {
        long double x, y;
    } pairs[] = {
        {1, u / 2}, // ties to even at the 64-bit boundary: stays 1
        {1 + u, u / 2}, // ...and rounds up from an odd last bit
        {1, u / 2 + u * u}, // just above the tie
        {1, u / 2 - u * u}, // just below it
        {1, -u / 4}, // 1 - 2^-65: a tie below 1
        {1, -u / 4 - u * u},
        {-1 - u, -u / 2},
        {0x1.fffffffffffffffep0L, u}, // a carry out of the significand
        {1, -(1 - u / 2)}, // cancellation
        {1 + 2 * u, -(1 + u)},
        {0x1p62L, 0x1.8p-2L}, // the sum's last bits out of a long shift
        {1, 0x1p-70L}, // far below the last bit: only sticky
        {1, -0x1p-70L},
        {1, 0x1p-200L},
        {1, -0x1p-200L},
        {0x1p64L, -0.5L}, // the tie after an exponent drop
        {0x1p64L, -0.25L},
        {0x1.000002p0L, 0x1p-24L}, // a float midpoint, from either side
        {0x1.000002p0L, 0x1p-24L + u},
        {0x1.000002p0L, 0x1p-24L - u},
        {1, 0x1p-53L}, // a double midpoint
        {1, 0x1p-53L + u},
        {1, 0x1p-53L - u},
        {0x1p-149L, 0x1p-149L}, // subnormal floats
        {0x1.fffffcp-127L, 0x1.fffffcp-127L},
        {0x1p-1074L, 0x1p-1074L},
        {big, big}, // the largest finite values
        {big, -big},
        {big, 2},
        {big, 0.5L},
        {-big, big},
        {FLT_MAX, 1 + 0x1p-24L},
        {DBL_MAX, 1 + 0x1p-53L},
        {small, 0.5L}, // into the subnormals and out again
        {small, 0.75L},
        {small, -small / 2},
        {small, 1 - u / 2},
        {tiny, 0.5L},
        {tiny, 0.75L},
        {tiny, 1.5L},
        {tiny, tiny},
        {tiny, -tiny},
        {small / 2, small / 2},
        {0.0L, 0.0L}, // signed zeros
        {0.0L, -0.0L},
        {-0.0L, -0.0L},
        {-0.0L, 0.0L},
        {1, 1},
        {-1, -1},
        {-0.0L, 5},
        {5, -0.0L},
        {-3, 0.0L},
        {inf, inf}, // infinities and the NaN that inf - inf makes
        {inf, -inf},
        {inf, 0.0L},
        {inf, 2},
        {2, inf},
        {-inf, -0.0L},
        {nan, 1},
        {1, -nan},
        {inf - inf, 2},
        {nan, inf - inf},
    };
    for (const auto& p : pairs)
        for (const Binary& op : binaries) {
            check(op, make(p.x), make(p.y));
            check(op, make(p.y), make(p.x));
            check_order(make(p.x), make(p.y));
            check_stores(make(op.hard(p.x, p.y)));
        }

    // Stores at the midpoints of float and double, subnormals of both and
    // of the extended format, beyond their largest values.
    const long double stores[] = {1 + 0x1p-24L, 1 + 0x1p-24L + u, 1 + 0x1p-24L - u, 1 + 0x3p-24L, 1 + 0x1p-53L,
        1 + 0x1p-53L + u, 1 + 0x1p-53L - u, 1 + 0x3p-53L, 0x1p-150L, 0x1.0000000000000002p-150L, 0x1.8p-149L,
        0x1p-126L - 0x1p-150L, 0x1p-1075L, 0x1.8p-1074L, 0x1p-1022L - 0x1p-1075L, FLT_MAX, FLT_MAX + 0x1p103L,
        FLT_MAX + 0x1p103L - 0x1p64L, DBL_MAX + 0x1p970L, DBL_MAX + 0x1p970L - 0x1p940L, small / 4, tiny, big, -big,
        inf, -inf, -0.0L, nan, -nan};
    for (long double v : stores) {
        check_stores(make(v));
        check_stores(make(-v));
    }
    for (float f : {0.0F, -0.0F, 0x1p-149F, -0x1p-149F, 0x1.fffffcp-127F, FLT_MIN, FLT_MAX,
             std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        check_load(f);
    for (double d : {0.0, -0.0, 0x1p-1074, 0x1.ffffffffffffep-1023, DBL_MIN, DBL_MAX,
             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::quiet_NaN()})
        check_load(d);
    for (int i = INT16_MIN; i <= INT16_MAX; ++i)
        check_load(i);

    // Truncation toward zero, as the orbit's positions use it.
    for (long double v :
        {0.0L, -0.0L, 0.5L, -0.5L, 0.9999L, 1.0L, -1.5L, 319.999L, 199.5L, 32767.99L, -32768.0L, 0x1p-70L, -tiny}) {
        EXPECT_EQ(static_cast<int16_t>(from_bits(make(v))), static_cast<int16_t>(v)) << hex(v);
    }
}

TEST(Extended, TheLoopStepThatDoubleGetsWrong)
{
    // 2xy is a float midpoint, and b lies below double's last bit but above
    // the extended format's.
    const float x = 0x1.800004p+0F, y = 1.5F, b = -0x1p-55F;
    EXPECT_EQ(static_cast<float>(Extended {2.0} * x * y + b), 0x1.200002p+2F);
    EXPECT_EQ(static_cast<float>(2.0L * x * y + b), 0x1.200002p+2F);
    EXPECT_EQ(static_cast<float>(2.0 * x * y + b), 0x1.200004p+2F) << "double rounds differently";
    check_step(x, y, 0.0F, b);
    check_step(0x1p-75F, 0x1p-75F, 0x1p-149F, -0x1p-149F); // subnormal floats and their squares
    check_step(0.0F, -0.0F, -0.0F, 0.0F);
    check_step(FLT_MAX, 1.0F, 0.0F, 0.0F);
    check_step(1e30, -1e30, 0.5, 1e-300);
}

long long operands()
{
    const char* n = std::getenv("PIXORB_EXTENDED_OPERANDS");
    return n != nullptr ? std::atoll(n) : 2000000;
}

// Significands with the structure that makes rounding hard: full random,
// trailing zeros (ties), sparse bits, runs of ones.
uint64_t significand(std::mt19937_64& rng)
{
    const uint64_t r = rng();
    switch (rng() % 4) {
    case 0: return Extended::top | r;
    case 1: return Extended::top | (r << (rng() % 64));
    case 2: return Extended::top | (r & rng() & rng());
    default: return Extended::top | (~uint64_t {0} << (rng() % 64) >> (rng() % 2));
    }
}

// Sometimes anywhere in the range, sometimes near a given exponent field.
uint16_t field(std::mt19937_64& rng, int near)
{
    const int r = static_cast<int>(rng() % 100);
    if (r < 3)
        return 0;
    if (r < 4)
        return 0x7FFF;
    if (r < 15)
        return static_cast<uint16_t>(rng() % 0x8000);
    return static_cast<uint16_t>(std::clamp(near + static_cast<int>(rng() % 141) - 70, 0, 0x7FFE));
}

Bits value(std::mt19937_64& rng, int near)
{
    const uint16_t f = field(rng, near);
    uint64_t m = significand(rng);
    if (f == 0)
        m = rng() % 8 == 0 ? 0 : m >> (1 + rng() % 63); // subnormal, or zero
    if (f == 0x7FFF && rng() % 2 == 0)
        m = Extended::top; // infinity
    return {m, static_cast<uint16_t>(f | (rng() % 2 == 0 ? 0x8000 : 0))};
}

// Near 1, near the float and double limits, or anywhere.
int centre(std::mt19937_64& rng)
{
    const int centres[] = {16383, 16383 - 126, 16383 + 127, 16383 - 1022, 16383 + 1023, 70, 0x7FFE - 70};
    return rng() % 4 == 0 ? static_cast<int>(rng() % 0x8000) : centres[rng() % 7];
}

TEST(Extended, RandomOperandsBitForBit)
{
    const long long n = operands();
    for (const Binary& op : binaries) {
        std::mt19937_64 rng(20261222);
        long long bad = 0;
        for (long long i = 0; i < n && bad < 10; ++i) {
            const int c = centre(rng);
            const Bits x = value(rng, c), y = value(rng, c);
            bad += !check(op, x, y);
        }
        EXPECT_EQ(bad, 0) << op.name;
    }
    std::mt19937_64 rng(1982);
    long long bad = 0;
    for (long long i = 0; i < n && bad < 10; ++i) {
        const int c = centre(rng);
        const Bits x = value(rng, c), y = value(rng, c);
        bad += !check_order(x, y) + !check_stores(x);
        bad += !check_load(std::bit_cast<float>(static_cast<uint32_t>(rng())));
        bad += !check_load(std::bit_cast<double>(rng()));
    }
    EXPECT_EQ(bad, 0);
}

// Any float but a signalling NaN: the loop never makes one, and the x87's
// answer for one depends on whether the compiler loads it first.
float any(std::mt19937_64& rng)
{
    const float f = std::bit_cast<float>(static_cast<uint32_t>(rng()));
    return std::isnan(f) ? std::bit_cast<float>(std::bit_cast<uint32_t>(f) | 0x400000) : f;
}

// Whole steps from random floats and doubles: all of a step's operations
// and stores together, with values like the loop's.
TEST(Extended, RandomStepsBitForBit)
{
    const long long n = operands();
    std::mt19937_64 rng(8087);
    std::uniform_real_distribution<double> plane(-2.5, 2.5);
    long long bad = 0;
    for (long long i = 0; i < n && bad < 10; ++i) {
        const float zx = std::ldexp(static_cast<float>(plane(rng)), static_cast<int>(rng() % 60) - 30);
        const float zy = std::ldexp(static_cast<float>(plane(rng)), static_cast<int>(rng() % 60) - 30);
        bad += !check_step(zx, zy, static_cast<float>(plane(rng)), static_cast<float>(plane(rng)));
        bad += !check_step(any(rng), any(rng), any(rng), any(rng));
        const double dx = std::ldexp(plane(rng), static_cast<int>(rng() % 80) - 40);
        const double dy = std::ldexp(plane(rng), static_cast<int>(rng() % 80) - 40);
        bad += !check_step(dx, dy, plane(rng), plane(rng));
    }
    EXPECT_EQ(bad, 0);
}

// The loop's expressions as the fast routines do them (square_sum,
// product_sum) against the x87 evaluating them whole, in float or double.
template <class Real> bool check_sums(Real x, Real y, Real a, Real b)
{
    const auto hx = static_cast<Real>(static_cast<long double>(x) * x - static_cast<long double>(y) * y + a);
    const auto hy = static_cast<Real>(2.0L * x * y + b);
    const Real sx = square_sum(x, y, a), sy = product_sum(x, y, b);
    const bool ok = same(hx, sx) && same(hy, sy);
    if (!ok)
        ADD_FAILURE() << "sums of " << hex(x) << ' ' << hex(y) << " with " << hex(a) << ' ' << hex(b) << ": x87 "
                      << hex(hx) << ' ' << hex(hy) << ", fast " << hex(sx) << ' ' << hex(sy);
    return ok;
}

TEST(Extended, FloatSumsHardCases)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const float u = 0x1p-23F; // the last bit of a float at 1
    const struct {
        float x, y, a, b;
    } cases[] = {
        {0x1.800004p+0F, 1.5F, 0.0F, -0x1p-55F}, // 2xy a float midpoint, b between double's last bit and ours
        {0x1.800004p+0F, 1.5F, 0.0F, 0x1p-55F},
        {0x1.800004p+0F, 1.5F, 0.0F, -0x1p-64F}, // b at and below the 64-bit boundary of 2xy
        {0x1.800004p+0F, 1.5F, 0.0F, -0x1p-65F},
        {0x1.800004p+0F, 1.5F, 0.0F, -0x1p-66F},
        {0x1.800004p+0F, 1.5F, 0.0F, -0x1.8p-65F},
        {1, 0x1p-32F, 3 * 0x1p-24F, 0}, // x*x - y*y a tie at 64 bits, then + a a tie on a float midpoint
        {1, 0x1p-32F, 0x1p-24F, 0},
        {1, 0x1p-32F, 5 * 0x1p-24F, 0},
        {1, 0x1.000002p-32F, 3 * 0x1p-24F, 0}, // just past the tie
        {1, 0x1.fffffep-33F, 3 * 0x1p-24F, 0}, // just short of it
        {1, 0x1p-33F, 3 * 0x1p-24F, 0},
        {1.25F, 0x1p-32F, 0, 0}, // 1.5625 - 2^-64: a tie at 64 bits, to even
        {1 + u, 0x1p-32F, 0, 0},
        {1, 0x1p-12F, -1, 0}, // cancellation to what the first sum kept
        {1 + u, 1, -0x1p-22F, 0},
        {1, 1, 0, 0}, // exact cancellation: +0
        {-1, 1, -0.0F, -0.0F},
        {0.0F, -0.0F, -0.0F, -0.0F}, // signed zeros
        {-0.0F, 0.0F, 0.0F, -0.0F},
        {-0.0F, -0.0F, -0.0F, 0.0F},
        {0x1p-75F, 0x1p-75F, 0x1p-149F, -0x1p-149F}, // subnormal floats and their squares
        {0x1p-149F, 0x1p-149F, 0x1p-149F, 0x1p-149F},
        {0x1p-149F, 0, -0x1p-149F, 0x1p-148F},
        {0x1.fffffcp-127F, 0x1p-149F, 0x1p-140F, -0x1.8p-149F},
        {0x1p-70F, 0x1p-80F, 0x1p-149F, 0x1p-149F}, // a subnormal float from a sum below float's range
        {0x1.8p-75F, 0x1p-80F, 0, 0},
        {0x1.000002p-64F, 0x1p-64F, 0, 0x1p-149F},
        {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}, // the largest floats
        {FLT_MAX, 0, FLT_MAX, -FLT_MAX},
        {0x1.fffffep+63F, 0x1p+63F, 0, 0}, // beyond float's range: infinity
        {0x1p64F, 0x1p64F, FLT_MAX, 0},
        {1e30F, -1e30F, 0.5F, 1e-30F},
        {1e19F, 1e-19F, 1.0F, -1.0F}, // the sums' parts far apart
        {1e-19F, 1e19F, 1e-30F, 1e30F},
        {0x1p-60F, 0, 1, 1},
        {0x1p-40F, 0x1.8p-40F, 1e20F, 1e-20F},
        {inf, 1, 0, 0}, // infinities and NaNs
        {inf, inf, 0, 0},
        {0, inf, 1, 1},
        {1, 1, inf, -inf},
        {inf, 0, 1, 1},
        {nan, 1, 1, 1},
        {1, nan, 1, 1},
        {1, 1, nan, -nan},
        {-nan, nan, 1, 1},
    };
    for (const auto& c : cases) {
        check_sums(c.x, c.y, c.a, c.b);
        check_sums(-c.x, c.y, -c.a, -c.b);
        check_sums(c.y, c.x, c.b, c.a);
    }
}

// A float with few significant bits, so that sums meet ties, at an exponent
// in -range..range.
float sparse(std::mt19937_64& rng, int range)
{
    const auto bits = static_cast<uint32_t>(rng() & rng() & rng()) & 0x7FFFFF;
    const float f =
        std::ldexp(1.0F + static_cast<float>(bits) * 0x1p-23F, static_cast<int>(rng() % (2 * range + 1)) - range);
    return rng() % 2 == 0 ? f : -f;
}

// Random operands of many kinds: any float bit pattern, points and orbits of
// the plane, few-bit values that meet ties, a near -(x*x - y*y) to cancel,
// and a or b set so that the exact sum lies a hair from a float midpoint.
TEST(Extended, FloatSumsRandomBitForBit)
{
    const long long n = operands();
    std::mt19937_64 rng(387);
    std::uniform_real_distribution<double> plane(-2.5, 2.5);
    long long bad = 0;
    for (long long i = 0; i < n && bad < 10; ++i) {
        bad += !check_sums(any(rng), any(rng), any(rng), any(rng));
        const auto px = static_cast<float>(plane(rng)), py = static_cast<float>(plane(rng));
        bad += !check_sums(px, py, static_cast<float>(plane(rng)), static_cast<float>(plane(rng)));
        const float zx = std::ldexp(px, static_cast<int>(rng() % 80) - 40);
        const float zy = std::ldexp(py, static_cast<int>(rng() % 80) - 40);
        bad += !check_sums(zx, zy, static_cast<float>(plane(rng)), static_cast<float>(plane(rng)));
        const float sx = sparse(rng, 40), sy = sparse(rng, 40);
        bad += !check_sums(sx, sy, sparse(rng, 80), sparse(rng, 80));
        // a cancelling the square sum to a few bits; b a few float ulps from -2xy
        const double d = static_cast<double>(sx) * sx - static_cast<double>(sy) * sy;
        const double m = 2.0 * sx * sy;
        const int k = static_cast<int>(rng() % 8);
        const float near_a = std::nextafter(static_cast<float>(-d), static_cast<float>(k % 2 == 0 ? d : -d));
        const float near_b = std::nextafter(static_cast<float>(-m), static_cast<float>(k / 2 % 2 == 0 ? m : -m));
        bad += !check_sums(sx, sy, near_a, near_b);
        // a or b of a result at a float midpoint, nudged by a few 64-bit ulps
        const float mid = sparse(rng, 10);
        const double half = std::ldexp(1.0, std::ilogb(mid) - 24);
        const double off = std::ldexp(static_cast<double>(static_cast<int>(rng() % 9) - 4), std::ilogb(mid) - 66);
        bad += !check_sums(sx, sy, static_cast<float>(mid + half - d + off), static_cast<float>(mid + half - m - off));
        // y*y far below x*x, so that the difference has bits beyond double's,
        // and a cancelling its top bits: the float rounding of what is left
        // looks at bits that the extended and the double difference round
        const float fx = sparse(rng, 2), fy = std::ldexp(sparse(rng, 0), -static_cast<int>(rng() % 30));
        const long double ld_d = static_cast<long double>(fx) * fx - static_cast<long double>(fy) * fy;
        const int keep = 1 + static_cast<int>(rng() % 22);
        const long double unit = std::ldexp(1.0L, (ld_d == 0 ? 0 : std::ilogb(ld_d)) - keep);
        const auto cancel = static_cast<float>(-std::nearbyint(ld_d / unit) * unit);
        bad += !check_sums(fx, fy, cancel, std::nextafter(cancel, 0.0F));
    }
    EXPECT_EQ(bad, 0);
}

TEST(Extended, DoubleSumsHardCases)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const struct {
        double x, y, a, b;
    } cases[] = {
        {1 + 0x1p-32, 0, 0, 0}, // x*x = 1 + 2^-31 + 2^-64: a tie at 64 bits, to even
        {1 + 0x1p-32 + 0x1p-52, 0, 0, 0}, // just above it
        {1 + 0x1p-32 - 0x1p-52, 0, 0, 0},
        {1 + 0x3p-32, 0, 0, 0}, // 1 + 3 * 2^-31 + 9 * 2^-64: the tie from an odd last bit
        {1 + 0x1p-27, 0, 0x1p-70, 0x1p-70}, // x*x a double midpoint; a lost below the 64th bit
        {1 + 0x1p-27, 0, -0x1p-70, -0x1p-70},
        {1 + 0x1p-27, 0, 0x1p-64, 0x1p-64},
        {1 + 0x1p-27, 0, 0x1p-63, 0},
        {1 + 0x1p-27, 0x1p-35, 0, 0}, // the midpoint, less y*y at the 64-bit boundary
        {1 + 0x1p-27, 0x1p-36, 0, 0},
        {1 + 0x1p-27, 0x1p-32, 0, 0},
        {1.5, 1 + 0x1p-27, 0, -0x1p-80}, // 2xy a double midpoint, b far below
        {1 + 0x1p-26, 1 + 0x1p-27, 0, 0x1p-66},
        {1 + 0x1p-26, 1 + 0x1p-27, 0, -0x1p-66},
        {0x1.0800001fp+5, 0x1.f0000042p+4, 0, 0}, // x*x - y*y just below 2^7, nearer than a quarter ulp of it
        {0x1.0800001fp+5, 0x1.f0000042p+4, 0x1p-55, 0},
        {0x1.6a09e667f3bcdp0, 1, -1, -0x1.6a09e667f3bcdp1}, // cancellation to the products' errors
        {3, 0x1.6a09e667f3bcdp1, -1, 0},
        {1 + 0x1p-30, 1 + 0x1p-31, -0x1p-29, 0},
        {1, 1, 0, 0}, // exact cancellation: +0
        {-1, 1, -0.0, -0.0},
        {0.0, -0.0, -0.0, -0.0}, // signed zeros
        {-0.0, 0.0, 0.0, -0.0},
        {-0.0, -0.0, -0.0, 0.0},
        {0x1p-537, 0x1p-537, tiny, -tiny}, // subnormal doubles, and squares below double's range
        {tiny, tiny, tiny, tiny},
        {0x1p-600, 0, 0x1p-1074, 0},
        {0x1p-500, 0x1p-520, 0, 0},
        {0x1p-460, 0x1p-450, 0x1p-900, 0},
        {DBL_MIN, DBL_MIN, DBL_MIN, -DBL_MIN},
        {DBL_MAX, DBL_MAX, DBL_MAX, DBL_MAX}, // the largest doubles, and squares beyond them
        {0x1p512, 0x1p511, 0, 0},
        {0x1.fffffffffffffp511, 0, 0, 0},
        {1e150, 1e-150, 1.0, -1.0}, // the parts far apart
        {1e-150, 1e150, 1e-300, 1e300},
        {1e30, -1e30, 0.5, 1e-300},
        {inf, 1, 0, 0}, // infinities and NaNs
        {inf, inf, 0, 0},
        {0, inf, 1, 1},
        {1, 1, inf, -inf},
        {nan, 1, 1, 1},
        {1, nan, 1, 1},
        {1, 1, nan, -nan},
    };
    for (const auto& c : cases) {
        check_sums(c.x, c.y, c.a, c.b);
        check_sums(-c.x, c.y, -c.a, -c.b);
        check_sums(c.y, c.x, c.b, c.a);
    }
}

// A double with few significant bits, at an exponent in -range..range.
double sparse_double(std::mt19937_64& rng, int range)
{
    const uint64_t bits = rng() & rng() & rng() & ((uint64_t {1} << 52) - 1);
    const double d =
        std::ldexp(1.0 + static_cast<double>(bits) * 0x1p-52, static_cast<int>(rng() % (2 * range + 1)) - range);
    return rng() % 2 == 0 ? d : -d;
}

double any_double(std::mt19937_64& rng)
{
    const double d = std::bit_cast<double>(rng());
    return std::isnan(d) ? std::bit_cast<double>(std::bit_cast<uint64_t>(d) | (uint64_t {1} << 51)) : d;
}

// As for floats: any bit pattern, points and orbits of the plane, few-bit
// values, cancellation, and sums a hair from a double midpoint.
TEST(Extended, DoubleSumsRandomBitForBit)
{
    const long long n = operands();
    std::mt19937_64 rng(8088);
    std::uniform_real_distribution<double> plane(-2.5, 2.5);
    long long bad = 0;
    for (long long i = 0; i < n && bad < 10; ++i) {
        bad += !check_sums(any_double(rng), any_double(rng), any_double(rng), any_double(rng));
        bad += !check_sums(plane(rng), plane(rng), plane(rng), plane(rng));
        const double zx = std::ldexp(plane(rng), static_cast<int>(rng() % 120) - 60);
        const double zy = std::ldexp(plane(rng), static_cast<int>(rng() % 120) - 60);
        bad += !check_sums(zx, zy, plane(rng), plane(rng));
        const double sx = sparse_double(rng, 40), sy = sparse_double(rng, 40);
        bad += !check_sums(sx, sy, sparse_double(rng, 80), sparse_double(rng, 80));
        // a and b cancelling the top bits of the exact square sum and product
        const long double d = static_cast<long double>(sx) * sx - static_cast<long double>(sy) * sy;
        const long double m = 2.0L * sx * sy;
        const int keep = 1 + static_cast<int>(rng() % 60);
        const auto cut = [&](long double v) {
            const long double unit = std::ldexp(1.0L, (v == 0 ? 0 : std::ilogb(v)) - keep);
            return static_cast<double>(-std::nearbyint(v / unit) * unit);
        };
        bad += !check_sums(sx, sy, cut(d), cut(m));
        // a and b putting the sums a few 64-bit ulps from a double midpoint
        const int k = d == 0 ? 0 : std::ilogb(d);
        const long double near = std::ldexp(static_cast<long double>(sparse_double(rng, 0)), k) +
            std::ldexp(1.0L, k - 53) + std::ldexp(static_cast<long double>(static_cast<int>(rng() % 9) - 4), k - 63);
        bad += !check_sums(sx, sy, static_cast<double>(near - d), static_cast<double>(near - m));
    }
    EXPECT_EQ(bad, 0);
}

} // namespace
