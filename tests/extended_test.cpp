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

} // namespace
