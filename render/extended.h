// The 8087's extended format in software, for hosts whose long double is
// some other format.
//
// The format: a sign, a 15-bit exponent biased by 16383 and a 64-bit
// significand with an explicit integer bit. Normal values run from 2^-16382
// to just below 2^16384; below them lie the subnormals, down to 2^-16445
// (exponent field 0, integer bit clear); exponent field 32767 holds the
// infinities (significand 2^63) and the NaNs. Every operation rounds its
// exact result once, to nearest with ties to even, at 64 bits (the
// coprocessor's default precision control) and within that exponent range;
// a result too large rounds to infinity, one too small to the nearest
// subnormal or zero. A store to float or double rounds the extended value
// once more, to the narrower format, as FST does: an extended subnormal
// becomes a signed zero there, and a value beyond the narrower format's
// largest rounds to infinity.
//
// Held unpacked, so that the common case takes few branches: a finite
// non-zero value is m * 2^(e - 63) with the top bit of m set, subnormals
// included (their e lies below -16382 and their low bits are zero). Zero,
// the infinities and the NaNs share one out-of-range e and differ in m.
#pragma once

#include <algorithm>
#include <bit>
#include <compare>
#include <cstdint>
#include <cstdlib>
#include <utility>

#ifdef __GNUC__
#define PIXORB_INLINE [[gnu::always_inline]] inline
#else
#define PIXORB_INLINE inline
#endif

class Extended {
public:
    static constexpr int32_t emax = 16383; // exponent of the largest normal values
    static constexpr int32_t emin = -16382; // of the smallest
    static constexpr int32_t special = 1 << 20; // e of zero, the infinities and the NaNs
    static constexpr uint64_t top = uint64_t {1} << 63; // the integer bit; m of an infinity
    static constexpr uint64_t quiet = uint64_t {1} << 62; // set in a quiet NaN

    constexpr Extended() = default; // +0
    Extended(int i); // NOLINT(google-explicit-constructor): converts as the coprocessor's FILD does
    Extended(float f); // NOLINT(google-explicit-constructor)
    Extended(double d); // NOLINT(google-explicit-constructor)

    explicit operator float() const;
    explicit operator double() const;
    // Truncation toward zero; a value out of range gives -32768, the
    // coprocessor's integer indefinite.
    explicit operator int16_t() const;

    PIXORB_INLINE friend Extended operator+(Extended x, Extended y) { return sum(x, y, false); }
    PIXORB_INLINE friend Extended operator-(Extended x, Extended y) { return sum(x, y, true); }
    friend Extended operator*(Extended x, Extended y);
    friend Extended operator/(Extended x, Extended y);
    friend std::partial_ordering operator<=>(Extended x, Extended y);
    friend bool operator==(Extended x, Extended y) { return (x <=> y) == std::partial_ordering::equivalent; }

    // The ten bytes as the coprocessor stores them.
    struct Bits {
        uint64_t significand;
        uint16_t sign_exponent;
    };
    friend Bits bits(Extended x);
    friend Extended from_bits(Bits b);

private:
    constexpr Extended(uint64_t m_, int32_t e_, bool neg_)
        : m(m_)
        , e(e_)
        , neg(neg_)
    {
    }
    static Extended sum(Extended x, Extended y, bool subtract);
    static Extended round(bool neg, int32_t e, uint64_t hi, uint64_t lo);
    static Extended edge(bool neg, int32_t e, uint64_t hi, uint64_t lo);
    static Extended far(bool neg, bool same, int32_t e, uint64_t am, uint64_t bm, uint32_t d);
    static Extended sum_special(Extended x, Extended y, bool subtract);
    static Extended product_special(Extended x, Extended y);
    static Extended nan(Extended x, Extended y);
    static Extended indefinite() { return {top | quiet, special, true}; }
    bool isnan() const { return e == special && m != 0 && m != top; }
    template <class Float, class U, int p, int bias> Float narrow() const;

    uint64_t m = 0;
    int32_t e = special;
    bool neg = false;
};

// The 128-bit product of two 64-bit numbers.
inline void multiply(uint64_t a, uint64_t b, uint64_t& hi, uint64_t& lo)
{
#ifdef __SIZEOF_INT128__
    const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
    hi = static_cast<uint64_t>(p >> 64);
    lo = static_cast<uint64_t>(p);
#else
    const uint64_t al = a & 0xFFFFFFFF, ah = a >> 32, bl = b & 0xFFFFFFFF, bh = b >> 32;
    const uint64_t ll = al * bl, lh = al * bh, hl = ah * bl, hh = ah * bh;
    const uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFF) + (hl & 0xFFFFFFFF);
    lo = (mid << 32) | (ll & 0xFFFFFFFF);
    hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
#endif
}

inline Extended::Extended(double d)
{
    const auto b = __builtin_bit_cast(uint64_t, d);
    const auto field = static_cast<int32_t>((b >> 52) & 0x7FF);
    const uint64_t fraction = b & ((uint64_t {1} << 52) - 1);
    neg = (b >> 63) != 0;
    if (field != 0 && field != 0x7FF) [[likely]] {
        m = top | (fraction << 11);
        e = field - 1023;
    } else if (field == 0x7FF) {
        m = fraction == 0 ? top : top | quiet | (fraction << 11);
    } else if (fraction != 0) {
        const int z = std::countl_zero(fraction);
        m = fraction << z;
        e = -1011 - z;
    }
}

inline Extended::Extended(float f)
{
    const auto b = __builtin_bit_cast(uint32_t, f);
    const auto field = static_cast<int32_t>((b >> 23) & 0xFF);
    const uint64_t fraction = b & ((uint32_t {1} << 23) - 1);
    neg = (b >> 31) != 0;
    if (field != 0 && field != 0xFF) [[likely]] {
        m = top | (fraction << 40);
        e = field - 127;
    } else if (field == 0xFF) {
        m = fraction == 0 ? top : top | quiet | (fraction << 40);
    } else if (fraction != 0) {
        const int z = std::countl_zero(fraction);
        m = fraction << z;
        e = -86 - z;
    }
}

inline Extended::Extended(int i)
{
    if (i == 0)
        return;
    neg = i < 0;
    const uint64_t u = neg ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
    const int z = std::countl_zero(u);
    m = u << z;
    e = 63 - z;
}

// hi:lo is the exact result scaled so that hi has its top bit set; lo holds
// the bits below the last one kept.
PIXORB_INLINE Extended Extended::round(bool neg, int32_t e, uint64_t hi, uint64_t lo)
{
    if (e < emin || e > emax) [[unlikely]]
        return edge(neg, e, hi, lo);
    // Up when above the half-way point, or on it with an odd last bit.
    hi += (lo >> 63) & (static_cast<uint64_t>((lo << 1) != 0) | (hi & 1));
    if (hi == 0) [[unlikely]] // carried out: 2^64
        return e == emax ? Extended {top, special, neg} : Extended {top, e + 1, neg};
    return {hi, e, neg};
}

PIXORB_INLINE Extended Extended::sum(Extended x, Extended y, bool subtract)
{
    if (x.e == special || y.e == special) [[unlikely]]
        return sum_special(x, y, subtract);
    y.neg = y.neg != subtract;
    if (x.e < y.e)
        std::swap(x, y);
    const auto d = static_cast<uint32_t>(x.e - y.e);
#ifdef __SIZEOF_INT128__
    // Operands less than 63 binary places apart, the common case: both
    // significands fit in 128 bits with x's at bit 62, with room for a
    // carry and the sign, and their signed sum is exact.
    if (d <= 62) [[likely]] {
        using I = __int128;
        using U = unsigned __int128;
        const I a = static_cast<I>(x.m) << 62, b = (static_cast<I>(y.m) << 62) >> d;
        const I s = (x.neg ? -a : a) + (y.neg ? -b : b);
        if (s == 0) [[unlikely]]
            return {}; // exact cancellation: +0
        auto v = static_cast<U>(s < 0 ? -s : s);
        const auto h = static_cast<uint64_t>(v >> 64);
        const int z = h != 0 ? std::countl_zero(h) : 64 + std::countl_zero(static_cast<uint64_t>(v));
        v <<= z; // NOLINT(clang-analyzer-core.uninitialized.Assign): the analyzer does not follow 128-bit shifts
        return round(s < 0, x.e + 2 - z, static_cast<uint64_t>(v >> 64), static_cast<uint64_t>(v));
    }
#endif
    if (d == 0 && x.m < y.m)
        std::swap(x, y);
    return far(x.neg, x.neg == y.neg, x.e, x.m, y.m, d);
}

PIXORB_INLINE Extended operator*(Extended x, Extended y)
{
    if (x.e == Extended::special || y.e == Extended::special) [[unlikely]]
        return Extended::product_special(x, y);
    uint64_t hi = 0, lo = 0;
    multiply(x.m, y.m, hi, lo);
    // The product of two significands in [1, 2) lies in [1, 4).
    const uint64_t low = (hi >> 63) ^ 1;
    hi = (hi << low) | ((lo >> 63) & low);
    lo <<= low;
    return Extended::round(x.neg != y.neg, x.e + y.e + 1 - static_cast<int32_t>(low), hi, lo);
}

// Rounds the significand to p bits within the exponent range of the IEEE
// format with that bias, and packs it.
template <class Float, class U, int p, int bias> Float Extended::narrow() const
{
    constexpr int width = sizeof(U) * 8;
    constexpr U sign_bit = U {1} << (width - 1);
    constexpr U infinity = ((U {1} << (width - p)) - 1) << (p - 1);
    const U sign = neg ? sign_bit : 0;
    if (e == special) [[unlikely]] {
        if (m == 0)
            return __builtin_bit_cast(Float, sign);
        if (m == top)
            return __builtin_bit_cast(Float, static_cast<U>(sign | infinity));
        const auto payload = static_cast<U>((m << 1) >> (65 - p)); // the fraction's top bits, quiet bit included
        return __builtin_bit_cast(Float, static_cast<U>(sign | infinity | payload | (U {1} << (p - 2))));
    }
    constexpr int lowest = 1 - bias; // exponent of the smallest normal
    if (e > bias)
        return __builtin_bit_cast(Float, static_cast<U>(sign | infinity));
    int shift = 64 - p;
    if (e < lowest) [[unlikely]]
        shift += lowest - e;
    uint64_t kept = 0, half = 0, rest = 1;
    if (shift < 64) {
        kept = m >> shift;
        half = (m >> (shift - 1)) & 1;
        rest = m & ((uint64_t {1} << (shift - 1)) - 1);
    } else if (shift == 64) {
        half = 1;
        rest = m << 1;
    }
    kept += half & (static_cast<uint64_t>(rest != 0) | (kept & 1));
    // A normal value adds its exponent to the significand with its integer
    // bit, so that a carry out of rounding moves into the exponent field.
    const U b = e >= lowest ? static_cast<U>((static_cast<U>(e + bias - 1) << (p - 1)) + kept) : static_cast<U>(kept);
    return __builtin_bit_cast(Float, static_cast<U>(sign | b));
}

inline Extended::operator float() const { return narrow<float, uint32_t, 24, 127>(); }
inline Extended::operator double() const { return narrow<double, uint64_t, 53, 1023>(); }

// The loop's two expressions for float operands, x*x - y*y + a and
// 2*x*y + b, each evaluated in the extended format and stored to float, done
// in double. A product of two floats is exact in double, so only the sums
// round. The double sum lies within an ulp of the extended one (two of its
// own ulps when x*x - y*y cancels against a); unless that puts it near a
// float midpoint, both round to the same float. Near one, the sums are
// done exactly (square_sum_near, product_sum_near).
// The rounding error of s = x + y, exactly (Knuth's sum).
PIXORB_INLINE double sum_error(double x, double y, double s)
{
    const double yy = s - x;
    return (x - (s - yy)) + (y - yy);
}

float square_sum_near(float x, float y, float a);
float product_sum_near(float x, float y, float b);

// A double whose exponent lies in float's normal range, and its 29 bits
// below float's last: 2^28 there is a float midpoint.
PIXORB_INLINE bool float_normal(uint64_t b) { return ((b >> 52) & 0x7FF) - (1023 - 126) <= 253; }
constexpr uint64_t below_float = (uint64_t {1} << 29) - 1, float_midpoint = uint64_t {1} << 28;

// float(ext(x) * x - ext(y) * y + a)
PIXORB_INLINE float square_sum(float x, float y, float a)
{
    const double p = static_cast<double>(x) * x, q = static_cast<double>(y) * y;
    const double s = p - q, t = s + a;
    const auto sb = __builtin_bit_cast(uint64_t, s), tb = __builtin_bit_cast(uint64_t, t);
    // t is off by at most an ulp of s and half an ulp of t, in t's ulps 2^apart + 1/2
    const auto apart = static_cast<int64_t>((sb >> 52) & 0x7FF) - static_cast<int64_t>((tb >> 52) & 0x7FF);
    const auto off = static_cast<int64_t>(tb & below_float) - static_cast<int64_t>(float_midpoint);
    if (float_normal(tb) && apart <= 24 && std::abs(off) > int64_t {4} << std::max(apart, int64_t {0})) [[likely]]
        return static_cast<float>(t);
    return square_sum_near(x, y, a);
}

// float(ext(2) * x * y + b)
PIXORB_INLINE float product_sum(float x, float y, float b)
{
    // The product is exact, so the sum is off by at most half an ulp, and
    // only a double that is a float midpoint can round otherwise.
    const double t = 2.0 * x * y + b;
    const auto tb = __builtin_bit_cast(uint64_t, t);
    if (float_normal(tb) && (tb & below_float) != float_midpoint) [[likely]]
        return static_cast<float>(t);
    return product_sum_near(x, y, b);
}

// The same expressions for double operands, stored to double. Products of
// doubles need 106 bits: each is carried exactly as a double and its
// error (Dekker's product, with no fused multiply-add on most of the hosts
// that need this), and the sums' errors are gathered into a second double,
// so that h + l is the exact result but for a few parts in 2^100. The
// extended format's four roundings move it by less than a margin of
// 2^-60 of the largest part; farther than that from a double midpoint, the
// store gives h.
double square_sum_near(double x, double y, double a);
double product_sum_near(double x, double y, double b);

// The exact error of the product p of x and y, for products from 2^-900
// to 2^900.
PIXORB_INLINE double product_error(double x, double y, double p)
{
    constexpr double splitter = 0x1.0000002p27; // 2^27 + 1: halves of 26 and 27 bits
    const double cx = splitter * x, cy = splitter * y;
    const double xh = cx - (cx - x), xl = x - xh, yh = cy - (cy - y), yl = y - yh;
    return (((xh * yh - p) + xh * yl) + xl * yh) + xl * yl;
}

// The same for p = x * x: the two middle terms are one exact sum.
PIXORB_INLINE double square_error(double x, double p)
{
    const double c = 0x1.0000002p27 * x, h = c - (c - x), l = x - h;
    return ((h * h - p) + 2.0 * h * l) + l * l;
}

// 2^E for a double of exponent E, 0 for zero and the subnormals.
PIXORB_INLINE double binade(double v)
{
    return __builtin_bit_cast(double, __builtin_bit_cast(uint64_t, v) & 0x7FF0000000000000);
}

// Whether h + l, within margin of the extended format's result, stores as
// h: it lies less than the distance to the nearest double midpoint away
// (a quarter ulp below a power of two).
PIXORB_INLINE bool stores_as(double h, double l, double margin)
{
    const double half = (__builtin_bit_cast(uint64_t, h) << 12) == 0 ? 0x1p-54 : 0x1p-53;
    return std::abs(l) < binade(h) * half - margin;
}

// ext(x) * x - ext(y) * y + a, stored to double
PIXORB_INLINE double square_sum(double x, double y, double a)
{
    const double p = x * x, q = y * y;
    const double s = p - q, se = sum_error(p, -q, s) + (square_error(x, p) - square_error(y, q));
    const double t = s + a, te = sum_error(s, a, t) + se;
    const double h = t + te, l = sum_error(t, te, h);
    const double margin = (binade(std::max(p, q)) + binade(h)) * 0x1p-60;
    if (stores_as(h, l, margin) && (p >= 0x1p-900 || x == 0) && (q >= 0x1p-900 || y == 0)) [[likely]]
        return h;
    return square_sum_near(x, y, a);
}

// ext(2) * x * y + b, stored to double
PIXORB_INLINE double product_sum(double x, double y, double b)
{
    // 2 * (x * y), so that x and y are split as for their squares
    const double xy = x * y, p = 2.0 * xy;
    const double t = p + b, te = sum_error(p, b, t) + 2.0 * product_error(x, y, xy);
    const double h = t + te, l = sum_error(t, te, h);
    const double margin = (binade(p) + binade(h)) * 0x1p-60;
    if (stores_as(h, l, margin) && (std::abs(p) >= 0x1p-900 || x == 0 || y == 0)) [[likely]]
        return h;
    return product_sum_near(x, y, b);
}
