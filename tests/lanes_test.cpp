// Every vector kernel this processor runs, step for step and bit for bit
// against the whole expression in the extended format (the reference loop's
// long double on x86; elsewhere the software format's exact step, itself
// checked against the x87 on x86): over the orbits of the programs' views,
// and over seeded random and adversarial operands.
// PIXORB_LANE_OPERANDS sets how many of each kind (default 400000; a long
// run: 20000000).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pc/machine/machine.h"
#include "render/lanes.h"
#include "render/render.h"
#include "screen/screen.h"
#include "tests/fake_frontend.h"
#include "tests/picture.h"
#include "tests/reference.h"

namespace {

std::vector<const lanes::Kernel*> runnable()
{
    std::vector<const lanes::Kernel*> ks;
    for (int i = 0; i < lanes::built_count; ++i)
        if (lanes::built[i]->runs_here())
            ks.push_back(lanes::built[i]);
    return ks;
}

long long operands_each()
{
    const char* n = std::getenv("PIXORB_LANE_OPERANDS");
    return n != nullptr ? std::atoll(n) : 400'000;
}

// The step the kernels must match.
template <class Real> void expected_step(Real& zx, Real& zy, Real a, Real b)
{
    if constexpr (ref::x87)
        ref::step(zx, zy, a, b);
    else
        step(zx, zy, a, b);
}

template <class Real> void exact(double& zx, double& zy, double a, double b)
{
    auto x = static_cast<Real>(zx), y = static_cast<Real>(zy);
    step(x, y, static_cast<Real>(a), static_cast<Real>(b));
    zx = x;
    zy = y;
}

template <class Real> using Bits = std::conditional_t<sizeof(Real) == 4, uint32_t, uint64_t>;

// std::bit_cast, which the web build's standard library (emscripten 3.1) lacks.
template <class To, class From> To bit_cast(From v) { return __builtin_bit_cast(To, v); }

template <class Real> struct Operands {
    Real zx, zy, a, b;
};

// Feeds operands to one kernel a lane each, steps them all at once, and
// checks every lane against the plain step.
template <class Real> class Checker {
public:
    // second: by the double step's second tier alone.
    explicit Checker(const lanes::Kernel& kernel, bool second = false)
        : k(kernel)
        , step(second ? lanes::ops<Real>(kernel).second : lanes::ops<Real>(kernel).step)
    {
    }
    ~Checker() { flush(); }
    Checker(const Checker&) = delete;
    Checker& operator=(const Checker&) = delete;

    void operator()(const Operands<Real>& o)
    {
        in[n++] = o;
        if (n == lanes::ops<Real>(k).lanes)
            flush();
    }
    long long checked = 0, failures = 0;

    void flush()
    {
        if (n == 0)
            return;
        lanes::State s;
        for (int l = 0; l < n; ++l) {
            s.zx[l] = in[l].zx;
            s.zy[l] = in[l].zy;
            s.a[l] = in[l].a;
            s.b[l] = in[l].b;
        }
        step(s, exact<Real>);
        for (int l = 0; l < n; ++l) {
            Real px = in[l].zx, py = in[l].zy;
            expected_step(px, py, in[l].a, in[l].b);
            const auto gx = static_cast<Real>(s.zx[l]), gy = static_cast<Real>(s.zy[l]);
            // A float lane must hold a float's value exactly (a NaN aside).
            const bool held = (s.zx[l] == gx || std::isnan(gx)) && (s.zy[l] == gy || std::isnan(gy));
            if (held && bit_cast<Bits<Real>>(gx) == bit_cast<Bits<Real>>(px) &&
                bit_cast<Bits<Real>>(gy) == bit_cast<Bits<Real>>(py))
                continue;
            if (++failures <= 10)
                ADD_FAILURE() << k.name << ": z = " << describe(in[l]) << " gives " << std::hexfloat << s.zx[l] << ' '
                              << s.zy[l] << ", the extended expression " << static_cast<double>(px) << ' '
                              << static_cast<double>(py);
        }
        checked += n;
        n = 0;
    }
    static std::string describe(const Operands<Real>& o)
    {
        char text[160];
        std::snprintf(text, sizeof text, "%a %a, c = %a %a", static_cast<double>(o.zx), static_cast<double>(o.zy),
            static_cast<double>(o.a), static_cast<double>(o.b));
        return text;
    }

    const lanes::Kernel& k;
    void (*step)(lanes::State&, lanes::Exact);
    Operands<Real> in[lanes::most] {};
    int n = 0;
};

// Every step of every point's orbit, up to its escape and the one step
// after it that the sweep takes for nothing.
template <class Real>
void orbits(Checker<Real>& check, const View<Real>& v, Real sx, Real sy, Real kx, Real ky, int every)
{
    for (int16_t x = 0; x < 320; x = static_cast<int16_t>(x + every))
        for (int16_t y = 0; y < 200; ++y) {
            const Real a = mapa(x, v.xorigin, sx, kx), b = mapb(y, sy, ky);
            Real zx = 0, zy = 0;
            for (int c = 0; c <= v.limit; ++c) {
                check({zx, zy, a, b});
                if (zx > v.threshold || zy > v.threshold)
                    break;
                expected_step(zx, zy, a, b);
            }
        }
}

TEST(Lanes, EveryKernelTakesTheExactStepOnTheOrbitsOfTheViews)
{
    const auto ks = runnable();
    if (ks.empty())
        GTEST_SKIP() << "no vector kernel runs on this processor";
    const struct {
        float sx, sy, k;
        int every;
    } views[] = {{0, 0, 1, 1}, {0, 0, 0.125F, 1}, {0, 0, 0.5F, 3}, {-4, -4, 0.5F, 3}, {-3.5F, 0, 0.125F, 3},
        {-7, -7, 0.0625F, 3}, {-1.5F, 0.25F, 0.5F, 3}, {0, 0, 1e-40F, 7}, {0, 0, 1e19F, 7}, {0, 0, 3e38F, 7}};
    for (const lanes::Kernel* k : ks) {
        Checker<float> f(*k);
        for (const auto& z : views)
            orbits(f, pixorb3_view, z.sx, z.sy, z.k, z.k, z.every);
        orbits(f, pixorb4_view, 0.0F, 0.0F, 1.0F, 1.0F, 1);
        long long failures = f.failures;
        for (const bool second : {false, true}) {
            Checker<double> d(*k, second);
            orbits(d, pixorb_view, 0.0, 0.0, 1.0, 1.0, 1);
            orbits(d, pixorb2_view, 0.0, 0.0, 1.0, 1.0, 1);
            orbits(d, pixorb_view, 0.0, 0.0, 0.125, 0.125, 3);
            orbits(d, pixorb_view, -1.5, 0.25, 0.0078125, 0.0078125, 3);
            orbits(d, pixorb_view, 0.0, 0.0, 1e-310, 1e-310, 7);
            orbits(d, pixorb_view, 0.0, 0.0, 1e154, 1e154, 7);
            d.flush();
            failures += d.failures;
        }
        EXPECT_EQ(failures, 0) << k->name;
        EXPECT_GT(f.checked, 4'000'000) << k->name;
    }
}

// A value with a random sign and significand and an exponent from lo to hi:
// exponents below the normal range give subnormals, above it infinity.
template <class Real> Real random_real(std::mt19937_64& g, int lo, int hi)
{
    constexpr int digits = std::numeric_limits<Real>::digits;
    const int e = std::uniform_int_distribution<int>(lo, hi)(g);
    const auto m = static_cast<Real>((g() >> (64 - digits)) | (uint64_t {1} << (digits - 1)));
    const Real v = std::ldexp(m, e - digits + 1);
    return g() & 1 ? -v : v;
}

// Any bit pattern; a NaN stands for the one the loop makes.
template <class Real> Real any_bits(std::mt19937_64& g)
{
    const auto v = bit_cast<Real>(static_cast<Bits<Real>>(g()));
    return std::isnan(v) ? -std::numeric_limits<Real>::quiet_NaN() : v;
}

// The value of the type half-way between r and its neighbour away from zero.
long double midpoint_after(float r) { return (static_cast<long double>(r) + std::nextafter(r, r * 2)) / 2; }
long double midpoint_after(double r) { return (static_cast<long double>(r) + std::nextafter(r, r * 2)) / 2; }

// A value of `bits` significant bits at most and an exponent from lo to hi.
template <class Real> Real short_real(std::mt19937_64& g, int bits, int lo, int hi)
{
    const auto v = random_real<Real>(g, lo, hi);
    int e = 0;
    const Real m = std::frexp(v, &e);
    return std::ldexp(std::trunc(std::ldexp(m, bits)), e - bits);
}

template <class Real> void random_operands(Checker<Real>& check, uint64_t seed)
{
    using L = long double;
    constexpr bool is_float = sizeof(Real) == 4;
    constexpr int top = is_float ? 128 : 1024, bottom = is_float ? -150 : -1075;
    const Real inf = std::numeric_limits<Real>::infinity();
    std::mt19937_64 g(seed);
    const long long each = operands_each();
    for (long long i = 0; i < each; ++i)
        check({any_bits<Real>(g), any_bits<Real>(g), any_bits<Real>(g), any_bits<Real>(g)});
    for (long long i = 0; i < each; ++i) // iterates and points as the pictures have them
        check({random_real<Real>(g, -40, 16), random_real<Real>(g, -40, 16), random_real<Real>(g, -12, 1),
            random_real<Real>(g, -12, 1)});
    for (long long i = 0; i < each; ++i) {
        // x^2 - y^2 cancelling, and a point far smaller than the products.
        const Real x = random_real<Real>(g, -20, 20);
        const Real y = std::nextafter(x, g() & 1 ? inf : -inf) * (g() & 1 ? 1 : -1);
        check({x, y, random_real<Real>(g, -100, -20), random_real<Real>(g, -100, -20)});
    }
    for (long long i = 0; i < each; ++i) {
        // Results steered onto a midpoint of the type, or next to one: the
        // point is chosen so that the exact sum lands there. The iterate at
        // random, or at the extended format's own edges: x*y next to a power
        // of two, x^2 - y^2 next to one, y far smaller than x, or values of
        // few bits, whose products and sums may tie in 64 bits.
        Real x = random_real<Real>(g, -3, 3), y = random_real<Real>(g, -3, 3);
        const Real two = std::ldexp(Real {1}, std::uniform_int_distribution<int>(-2, 4)(g));
        switch (g() % 5) {
        case 0: y = two / x; break;
        case 1: x = std::sqrt(two + y * y); break;
        case 2: y = random_real<Real>(g, -70, -16); break;
        case 3:
            x = short_real<Real>(g, 33, -3, 3);
            y = short_real<Real>(g, 33, -3, 3);
            break;
        default: break;
        }
        const int below = std::uniform_int_distribution<int>(4, is_float ? 40 : 60)(g);
        const Real da = random_real<Real>(g, -below, -below), db = random_real<Real>(g, -below, -below);
        const L xx = static_cast<L>(x) * x - static_cast<L>(y) * y, xy = 2.0L * x * y;
        const auto near = [&](L v, Real d) {
            const Real r = static_cast<Real>(v + d);
            return static_cast<Real>(midpoint_after(r) - v + (g() % 3 == 0 ? 0 : std::ldexp(d, -30)));
        };
        check({x, y, near(xx, da), near(xy, db)});
    }
    for (long long i = 0; i < each; ++i) {
        // The type's edges: subnormals, the largest values, infinities, NaN
        // and signed zeros, mixed with ordinary values.
        const auto edge = [&]() -> Real {
            switch (g() % 8) {
            case 0: return random_real<Real>(g, bottom, bottom + 30);
            case 1: return random_real<Real>(g, top - 70, top);
            case 2: return g() & 1 ? inf : -inf;
            case 3: return -std::numeric_limits<Real>::quiet_NaN();
            case 4: return g() & 1 ? Real {0} : -Real {0};
            case 5: return random_real<Real>(g, top / 2 - 3, top / 2 + 1); // squares near overflow
            default: return random_real<Real>(g, -4, 4);
            }
        };
        check({edge(), edge(), edge(), edge()});
    }
}

TEST(Lanes, EveryKernelTakesTheExactStepOnRandomAndAdversarialOperands)
{
    const auto ks = runnable();
    if (ks.empty())
        GTEST_SKIP() << "no vector kernel runs on this processor";
    for (const lanes::Kernel* k : ks) {
        Checker<float> f(*k);
        random_operands(f, 20261225);
        long long failures = f.failures;
        for (const bool second : {false, true}) {
            Checker<double> d(*k, second);
            random_operands(d, 1225);
            d.flush();
            failures += d.failures;
        }
        EXPECT_EQ(failures, 0) << k->name;
    }
}

// The sweep with each kernel, and lane by lane with none, draws what the
// reference loop draws (elsewhere than on x86: what the lanes draw with the
// exact step alone, whose pictures the program tests check against
// tests/reference).
TEST(Lanes, EveryKernelDrawsTheReferencePictures)
{
    std::vector<const lanes::Kernel*> ks = runnable();
    ks.push_back(nullptr);
    const lanes::Kernel* was = lanes::chosen();
    const auto expect = [&](const std::string& what, const auto& v, const auto& p, auto z) {
        std::vector<uint8_t> want;
        if constexpr (ref::x87) {
            want = ref::picture(p, z);
        } else {
            lanes::use(nullptr);
            pc::reset();
            initmode(0x13);
            sweep_on(1, v, z.shiftx, z.shifty, z.scalex, z.scaley);
            want.assign(pc::screen(), pc::screen() + 64000);
        }
        for (const lanes::Kernel* k : ks) {
            lanes::use(k);
            const std::string name = k != nullptr ? k->name : "scalar";
            for (int threads : {1, 3}) {
                pc::reset();
                initmode(0x13);
                sweep_on(threads, v, z.shiftx, z.shifty, z.scalex, z.scaley);
                EXPECT_EQ(compare_pictures(name + "." + what, pc::screen(), want.data()), "")
                    << what << " with " << name << " on " << threads << " threads";
            }
        }
    };
    expect("pixorb", pixorb_view, ref::pixorb, ref::Zoom<double> {});
    expect("pixorb2", pixorb2_view, ref::pixorb2, ref::Zoom<double> {});
    expect("pixorb3", pixorb3_view, ref::pixorb3, ref::Zoom<float> {});
    expect("pixorb4", pixorb4_view, ref::pixorb4, ref::Zoom<float> {});
    expect("pixorb3 zoomed", pixorb3_view, ref::pixorb3, ref::Zoom<float> {-1.5F, 0.25F, 0.125F, 0.125F});
    expect("pixorb tiny", pixorb_view, ref::pixorb, ref::Zoom<double> {0, 0, 1e-310, 1e-310});
    expect("pixorb infinite", pixorb_view, ref::pixorb, ref::Zoom<double> {0, 0, 1e308, 1e308});
    expect("pixorb3 infinite", pixorb3_view, ref::pixorb3, ref::Zoom<float> {0, 0, 3e38F, 3e38F});
    lanes::use(was);
}

} // namespace

namespace {

// A lane at z = (-inf, 0) (a = b = 0) is stepped by the exact step to
// (inf, NaN), which has escaped: it ends at the next test, after one step,
// as in the single-point loop. The kernels test the larger of x and y only
// after a step that redid no lane, where no lane holds a NaN.
TEST(Lanes, ALaneThatEscapesBesideANaNEndsAtOnce)
{
    for (const lanes::Kernel* k : runnable()) {
        const lanes::Ops<float>& ops = lanes::ops<float>(*k);
        constexpr int room = 2 * lanes::most + 8;
        double qa[room] {}, qb[room] {};
        int64_t qid[room], ended_id[room] {}, ended_count[room] {};
        std::fill(qid, qid + room, -1);
        lanes::State s;
        s.qa = qa;
        s.qb = qb;
        s.qid = qid;
        s.end = ops.lanes; // waiting points that never escape
        s.ended_id = ended_id;
        s.ended_count = ended_count;
        std::fill(s.id, s.id + lanes::most, -1);
        for (int lane = 0; lane < ops.lanes; ++lane) {
            SCOPED_TRACE(std::string(k->name) + " lane " + std::to_string(lane));
            std::fill(s.zx, s.zx + lanes::most, 0.0);
            std::fill(s.zy, s.zy + lanes::most, 0.0);
            std::fill(s.first, s.first + lanes::most, 0);
            s.zx[lane] = -std::numeric_limits<double>::infinity();
            s.id[lane] = 7;
            s.next = 0;
            s.ended = 0;
            int64_t steps = 0;
            ops.run(s, 4.0, steps, 100, exact<float>);
            ASSERT_EQ(s.ended, 1);
            EXPECT_EQ(ended_id[0], 7);
            EXPECT_EQ(ended_count[0], 1);
            s.id[lane] = -1;
        }
    }
}

// A build that names its kernel (PIXORB_LANES) sweeps with that one, so that
// its program tests test it.
TEST(Lanes, TheSweepUsesTheKernelTheBuildNames)
{
    const std::string forced = PIXORB_LANES_FORCED;
    const lanes::Kernel* k = lanes::chosen();
    if (forced == "auto") {
        const lanes::Kernel* first = nullptr;
        for (const lanes::Kernel* r : runnable())
            if (first == nullptr && r->by_itself)
                first = r;
        EXPECT_EQ(k, first);
    } else if (forced == "scalar") {
        EXPECT_EQ(k, nullptr);
    } else {
        ASSERT_NE(k, nullptr) << "the processor does not run " << forced;
        EXPECT_EQ(k->name, forced);
    }
}

} // namespace
