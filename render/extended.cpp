// The rare cases of the software extended format: results outside the
// normal range, zeros, infinities and NaNs, division, comparison and the
// stored layout.
#include "render/extended.h"

#include <cmath>
#include <utility>

Extended::operator int16_t() const
{
    if (e == special)
        return m == 0 ? int16_t {0} : INT16_MIN;
    if (e < 0)
        return 0;
    if (e >= 15) // beyond the range, or exactly -32768
        return INT16_MIN;
    const auto v = static_cast<int32_t>(m >> (63 - e));
    return static_cast<int16_t>(neg ? -v : v);
}

// Below the normal range the result is rounded at the subnormals' fixed last
// bit, 2^-16445; above it, it is infinite.
Extended Extended::edge(bool neg, int32_t e, uint64_t hi, uint64_t lo)
{
    if (e > emax)
        return {top, special, neg};
    const int32_t shift = emin - e;
    uint64_t kept = 0, half = 0;
    bool rest = true;
    if (shift < 64) {
        kept = hi >> shift;
        half = (hi >> (shift - 1)) & 1;
        rest = (hi & ((uint64_t {1} << (shift - 1)) - 1)) != 0 || lo != 0;
    } else if (shift == 64) {
        half = hi >> 63;
        rest = (hi << 1) != 0 || lo != 0;
    }
    kept += half & (static_cast<uint64_t>(rest) | (kept & 1));
    if (kept == 0)
        return {0, special, neg};
    const int z = std::countl_zero(kept);
    return {kept << z, emin - z, neg};
}

// The sum or difference of magnitudes am * 2^e and bm * 2^(e - d), where
// am is the larger, with b aligned the slow way: far apart, or cancelling
// to less than 64 bits. A bit shifted out past bl is kept as its lowest
// bit, far below the rounding point.
Extended Extended::far(bool neg, bool same, int32_t e, uint64_t am, uint64_t bm, uint32_t d)
{
    uint64_t bh = 0, bl = 0;
    if (d < 64) {
        bh = bm >> d;
        bl = d == 0 ? 0 : bm << (64 - d);
    } else if (d == 64) {
        bl = bm;
    } else if (d < 128) {
        bl = (bm >> (d - 64)) | static_cast<uint64_t>((bm << (128 - d)) != 0);
    } else {
        bl = 1;
    }
    uint64_t hi = 0, lo = 0;
    if (same) {
        hi = am + bh;
        lo = bl;
        if (hi < am) {
            lo = (lo >> 1) | (hi << 63) | (lo & 1);
            hi = (hi >> 1) | top;
            ++e;
        }
    } else {
        lo = 0 - bl;
        hi = am - bh - (bl != 0 ? 1 : 0);
        if (hi == 0) {
            if (lo == 0)
                return {}; // exact cancellation: +0
            hi = lo;
            lo = 0;
            e -= 64;
        }
        const int z = std::countl_zero(hi);
        hi = (hi << z) | ((lo >> 1) >> (63 - z));
        lo <<= z;
        e -= z;
    }
    return round(neg, e, hi, lo);
}

// A NaN operand comes out quiet; of two, the one with the larger
// significand (so a quiet one before a signalling one), the positive one
// when they are equal.
Extended Extended::nan(Extended x, Extended y)
{
    if (!y.isnan())
        return {x.m | quiet, special, x.neg};
    if (!x.isnan())
        return {y.m | quiet, special, y.neg};
    const Extended& n = y.m > x.m || (y.m == x.m && !y.neg) ? y : x;
    return {n.m | quiet, special, n.neg};
}

Extended Extended::sum_special(Extended x, Extended y, bool subtract)
{
    if (x.isnan() || y.isnan())
        return nan(x, y);
    y.neg = y.neg != subtract;
    const bool xinf = x.e == special && x.m == top, yinf = y.e == special && y.m == top;
    if (xinf && yinf)
        return x.neg == y.neg ? x : indefinite();
    if (xinf)
        return x;
    if (yinf)
        return y;
    const bool xzero = x.e == special, yzero = y.e == special;
    if (xzero && yzero)
        return {0, special, x.neg && y.neg};
    return xzero ? y : x;
}

Extended Extended::product_special(Extended x, Extended y)
{
    if (x.isnan() || y.isnan())
        return nan(x, y);
    const bool neg = x.neg != y.neg;
    const bool xzero = x.e == special && x.m == 0, yzero = y.e == special && y.m == 0;
    const bool xinf = x.e == special && x.m == top, yinf = y.e == special && y.m == top;
    if ((xinf && yzero) || (xzero && yinf))
        return indefinite();
    if (xinf || yinf)
        return {top, special, neg};
    return {0, special, neg};
}

Extended operator/(Extended x, Extended y)
{
    using E = Extended;
    if (x.isnan() || y.isnan())
        return E::nan(x, y);
    const bool neg = x.neg != y.neg;
    if (x.e == E::special || y.e == E::special) {
        const bool xzero = x.e == E::special && x.m == 0, yzero = y.e == E::special && y.m == 0;
        const bool xinf = x.e == E::special && x.m == E::top, yinf = y.e == E::special && y.m == E::top;
        if ((xinf && yinf) || (xzero && yzero))
            return E::indefinite();
        if (xinf || yzero)
            return {E::top, E::special, neg};
        return {0, E::special, neg};
    }
    // Long division, one bit at a time: 64 quotient bits, then one more and
    // whether anything remains. r carries a 65th bit in over.
    int32_t e = x.e - y.e;
    uint64_t r = x.m, q = 0;
    bool over = false;
    if (x.m < y.m) {
        --e;
        over = (r >> 63) != 0;
        r <<= 1;
    }
    for (int i = 0; i < 64; ++i) {
        q <<= 1;
        if (over || r >= y.m) {
            r -= y.m;
            q |= 1;
        }
        over = (r >> 63) != 0;
        r <<= 1;
    }
    const bool half = over || r >= y.m;
    if (half)
        r -= y.m;
    const uint64_t lo = (half ? E::top : 0) | (r != 0 ? 1 : 0);
    return E::round(neg, e, q, lo);
}

std::partial_ordering operator<=>(Extended x, Extended y)
{
    using E = Extended;
    if (x.isnan() || y.isnan())
        return std::partial_ordering::unordered;
    const bool xzero = x.e == E::special && x.m == 0, yzero = y.e == E::special && y.m == 0;
    if (xzero && yzero)
        return std::partial_ordering::equivalent;
    // Magnitudes in order: zero, the finite values by exponent and
    // significand, infinity.
    const auto rank = [](const E& v) { return v.e != E::special ? 1 : v.m == 0 ? 0 : 2; };
    const bool xneg = x.neg && !xzero, yneg = y.neg && !yzero;
    if (xneg != yneg)
        return xneg ? std::partial_ordering::less : std::partial_ordering::greater;
    std::partial_ordering magnitude = std::partial_ordering::equivalent;
    if (rank(x) != rank(y))
        magnitude = rank(x) < rank(y) ? std::partial_ordering::less : std::partial_ordering::greater;
    else if (rank(x) == 1 && (x.e != y.e || x.m != y.m))
        magnitude =
            std::pair {x.e, x.m} < std::pair {y.e, y.m} ? std::partial_ordering::less : std::partial_ordering::greater;
    if (xneg && magnitude != std::partial_ordering::equivalent)
        return magnitude == std::partial_ordering::less ? std::partial_ordering::greater : std::partial_ordering::less;
    return magnitude;
}

Extended::Bits bits(Extended x)
{
    using E = Extended;
    const auto sign = static_cast<uint16_t>(x.neg ? 0x8000 : 0);
    if (x.e == E::special)
        return {x.m, static_cast<uint16_t>(sign | (x.m == 0 ? 0 : 0x7FFF))};
    if (x.e < E::emin)
        return {x.m >> (E::emin - x.e), sign};
    return {x.m, static_cast<uint16_t>(sign | (x.e + 16383))};
}

Extended from_bits(Extended::Bits b)
{
    using E = Extended;
    const bool neg = (b.sign_exponent & 0x8000) != 0;
    const int32_t field = b.sign_exponent & 0x7FFF;
    if (field == 0x7FFF)
        return {b.significand, E::special, neg};
    if (field != 0)
        return {b.significand, field - 16383, neg};
    if (b.significand == 0)
        return {0, E::special, neg};
    const int z = std::countl_zero(b.significand);
    return {b.significand << z, E::emin - z, neg};
}

namespace {

// s + e, with e at most half an ulp of s, rounds to s + round64(s, e) on the
// 64-bit significand, ties to even. Adding and subtracting 1.5 * 2^(E - 11),
// with E the exponent of s, rounds e to a multiple of 2^(E - 63); s's own
// bits are even there. s is a normal double or zero.
double round64(double s, double e)
{
    const auto b = __builtin_bit_cast(uint64_t, s);
    double c = __builtin_bit_cast(double, b & 0x7FF0000000000000) * 0x1.8p-11;
    // s a power of two and e below it: the sum lies in the binade below,
    // where the grid is twice as fine.
    if ((b << 12) == 0 && e != 0 && std::signbit(e) != std::signbit(s))
        c *= 0.5;
    return (e + c) - c;
}

// float(h + l), with l at most half an ulp of h, rounded once: h + l first
// rounded to odd at 53 bits keeps every bit a float rounding looks at.
float to_float(double h, double l)
{
    auto b = __builtin_bit_cast(uint64_t, h);
    if (l != 0 && (b & 1) == 0)
        b += std::signbit(l) == std::signbit(h) ? 1 : ~uint64_t {0};
    return static_cast<float>(__builtin_bit_cast(double, b));
}

} // namespace

// Near a float midpoint each exact sum is carried as a pair s + e of
// doubles (error-free sums), rounded to 64 bits by rounding e alone. A NaN,
// an infinity, or parts too far apart to stay exact, take the general
// operations.
float square_sum_near(float x, float y, float a)
{
    const double p = static_cast<double>(x) * x, q = static_cast<double>(y) * y;
    const double s = p - q;
    const double r = round64(s, sum_error(p, -q, s)); // s + r: the difference in the extended format
    const double t = s + a, f = sum_error(s, a, t);
    const double u = f + r; // exact while s and a are not too far apart
    const double h = t + u, l = sum_error(t, u, h);
    if (!(sum_error(f, r, u) == 0 && std::abs(h) <= 0x1p1000))
        return static_cast<float>(Extended(x) * x - Extended(y) * y + a);
    if (h == 0) // x*x - y*y is +0 or not zero, so the sum is +0
        return 0.0F;
    return to_float(h, round64(h, l));
}

float product_sum_near(float x, float y, float b)
{
    const double p = 2.0 * x * y;
    const double t = p + b;
    if (!(std::abs(t) <= 0x1p1000))
        return static_cast<float>(Extended {2.0} * x * y + b);
    if (t == 0) // exactly, with the sign of the extended format's sum
        return static_cast<float>(t);
    return to_float(t, round64(t, sum_error(p, b, t)));
}

double square_sum_near(double x, double y, double a)
{
    return static_cast<double>(Extended(x) * x - Extended(y) * y + a);
}

double product_sum_near(double x, double y, double b) { return static_cast<double>(Extended {2.0} * x * y + b); }
