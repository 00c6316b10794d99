#include "render/render.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <functional>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/lanes.h"
#include "render/pool.h"
#include "screen/screen.h"

inline namespace PIXORB_ARITHMETIC {
namespace {

constexpr int columns = 320, rows = 200;
// Points iterated side by side, enough to keep the floating-point units busy
// with independent work. The float step passes each point from one unit to
// the other and back, which needs the most points in flight: 24 lanes ran 7 %
// faster than 16 on a picture whose points all run the limit. For double, 16
// to 24 lanes measured the same within the noise, 20 at least as fast as any.
template <class Real> constexpr int lanes_of = 24;
template <> constexpr int lanes_of<double> = 20;

// Cache-line aligned: neighbouring columns are computed on different
// processors. The flag comes first, on the line of the first rows' colours:
// the storing thread polls it whenever points end, and the counts, which
// change at every point, are at the other end.
struct alignas(64) Column {
    std::atomic<bool> done {false};
    uint8_t colour[rows] {};
    int left = 0; // rows still being computed; only the thread computing them counts
    uint32_t iterations = 0; // of all its points, for the machine's clock
};

template <class Real> struct Picture {
    const View<Real>& v;
    Real shiftx, scalex;
    Real b[rows] {};
    std::atomic<int> claimed {0};
    Column column[columns] {};
};

// The next column nobody computes yet, or -1.
template <class Real> int claim(Picture<Real>& p)
{
    if (!closing()) {
        const int x = p.claimed.fetch_add(1, std::memory_order_relaxed);
        if (x < columns)
            return x;
    }
    return -1;
}

// The lanes' state: the points iterated side by side.
template <class Real> struct Lanes {
    static constexpr int count = lanes_of<Real>;
    static_assert(count < 32, "one bit a lane in a mask");
    // The float step's products, passed from the SSE unit to the x87. Here
    // rather than in a local array, which Clang addresses from the stack
    // pointer: that ran its float programs at half the speed.
    alignas(16) double xx[count] {}, yy[count] {}, xy[count] {};
    alignas(16) Real zx[count] {}, zy[count] {}, a[count] {}, b[count] {};
    alignas(16) int first[count] {}; // the lane's point started after this many steps
    uint32_t over = 0; // the double step's test, kept in memory across the steps
};

// Tests every lane's z against the threshold, then moves every lane on by one
// step; returns the lanes whose z, before the step, had escaped, and those
// whose point started at step `started` (which have run the limit). A lane
// that ends is moved on once more for nothing, which costs less than a branch
// for each lane. Each lane runs exactly the single-point loop's
// operations, one lane after the other: interleaved, some compilers run out
// of the x87's eight registers and spill 80-bit temporaries.
template <class Real> [[gnu::always_inline]] inline uint32_t advance(Lanes<Real>& s, Real threshold, int started)
{
    uint32_t over = 0;
    for (int l = 0; l < s.count; ++l) {
        over |= static_cast<uint32_t>((s.zx[l] > threshold) | (s.zy[l] > threshold) | (s.first[l] == started)) << l;
        // Tested on the one unit, loaded again by the other: the x87 must
        // not hand its own copy over through memory for the test.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        step(s.zx[l], s.zy[l], s.a[l], s.b[l]);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    return over;
}

#if PIXORB_X87 == 1 && defined(__SSE2__)
// The lanes l to l + 3 whose point started at step `due` (in every element), as mask bits.
template <class Real> uint32_t started_at(const Lanes<Real>& s, int l, __m128i due)
{
    const __m128i first = _mm_load_si128(reinterpret_cast<const __m128i*>(&s.first[l]));
    return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(first, due)))) << l;
}

// For float on the x87 the step is split over the two units: the products,
// exact in double, four lanes at a time on the SSE unit, then the sums on the
// x87, lane after lane. The SSE unit reads four lanes at once that the x87
// stored one by one, which stalls while those stores are in flight: the
// lanes are read in the order they were written, and there are enough of them
// that the first ones have left the store buffer. Written with intrinsics
// because compilers otherwise shuffle the products through memory, or not
// vectorise at all, and either costs half the speed.
template <> [[gnu::always_inline]] inline uint32_t advance(Lanes<float>& s, float threshold, int started)
{
    constexpr int n = Lanes<float>::count;
    static_assert(n % 4 == 0);
    const __m128 t = _mm_set1_ps(threshold);
    const __m128i due = _mm_set1_epi32(started);
    uint32_t over = 0;
    // Rolled: unrolled whole (Clang at -O3), the loop spills registers to the
    // stack and runs 15 % slower.
#pragma GCC unroll 1
    for (int l = 0; l < n; l += 4) {
        const __m128 x = _mm_load_ps(&s.zx[l]), y = _mm_load_ps(&s.zy[l]);
        over |= static_cast<uint32_t>(_mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(t, x), _mm_cmplt_ps(t, y)))) << l;
        over |= started_at(s, l, due);
        const __m128d x0 = _mm_cvtps_pd(x), x1 = _mm_cvtps_pd(_mm_movehl_ps(x, x));
        const __m128d y0 = _mm_cvtps_pd(y), y1 = _mm_cvtps_pd(_mm_movehl_ps(y, y));
        _mm_store_pd(&s.xx[l], _mm_mul_pd(x0, x0));
        _mm_store_pd(&s.xx[l + 2], _mm_mul_pd(x1, x1));
        _mm_store_pd(&s.yy[l], _mm_mul_pd(y0, y0));
        _mm_store_pd(&s.yy[l + 2], _mm_mul_pd(y1, y1));
        _mm_store_pd(&s.xy[l], _mm_mul_pd(_mm_add_pd(x0, x0), y0));
        _mm_store_pd(&s.xy[l + 2], _mm_mul_pd(_mm_add_pd(x1, x1), y1));
    }
    for (int l = 0; l < n; ++l) {
        sums(Products<float> {s.xx[l], s.yy[l], s.xy[l]}, s.a[l], s.b[l], s.zx[l], s.zy[l]);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    return over;
}
// For double on the x87, the test over all lanes first, two lanes at a time
// on the SSE unit, then the steps lane after lane. Each lane's loads stay
// behind a fence too: Clang otherwise loads the next lane's zy early, into an
// SSE register, and hands it to the x87 through memory (8 % slower). The
// test's result is stored before the steps for the same compiler, which
// otherwise keeps every lane's z in registers to test them after the steps
// (20 % slower).
template <> [[gnu::always_inline]] inline uint32_t advance(Lanes<double>& s, double threshold, int started)
{
    constexpr int n = Lanes<double>::count;
    static_assert(n % 4 == 0);
    const __m128d t = _mm_set1_pd(threshold);
    const __m128i due = _mm_set1_epi32(started);
    uint32_t over = 0;
    for (int l = 0; l < n; l += 2) {
        const __m128d x = _mm_load_pd(&s.zx[l]), y = _mm_load_pd(&s.zy[l]);
        over |= static_cast<uint32_t>(_mm_movemask_pd(_mm_or_pd(_mm_cmplt_pd(t, x), _mm_cmplt_pd(t, y)))) << l;
    }
    for (int l = 0; l < n; l += 4)
        over |= started_at(s, l, due);
    s.over = over;
    for (int l = 0; l < n; ++l) {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        step(s.zx[l], s.zy[l], s.a[l], s.b[l]);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    return s.over;
}
#endif

// Moves every lane on until a step ends a point, and returns the lanes it
// ended; most steps end none, and cost one test for all lanes. Out of line:
// inlined into compute(), Clang holds the refill's values across the steps
// and runs at half the speed; GCC's code is within a few per cent either way.
template <class Real> [[gnu::noinline]] uint32_t until_ending(Lanes<Real>& s, Real threshold, int& steps, int limit)
{
    uint32_t ending = 0;
    do
        ending = advance(s, threshold, steps - limit);
    while (++steps, ending == 0);
    return ending;
}

// Computes columns until none is left, calling ended() whenever points end,
// so that the storing thread stores the columns known so far, its own and
// the helpers', while it computes. Several points run interleaved in the
// lanes of s, moved on by run(s, steps) until some end, so that the
// floating-point units always have independent work; a lane whose point ends
// takes the next row, and when its column has no row left, the first row of
// the next column.
template <class Real, class State, class Run, class Ended>
void compute(Picture<Real>& p, State& s, int lanes, Run&& run, Ended&& ended)
{
    constexpr int never = 1 << 30;
    const int limit = p.v.limit, colourstep = p.v.colourstep;
    // A lane without a point (column -1) iterates 0 and never ends.
    int col[lanes::most], row[lanes::most] {};
    std::fill(s.first, s.first + lanes, never);
    std::fill(col, col + lanes, -1);
    int x = -1, y = rows; // the column being handed out and its next row
    Real a = 0;
    bool more = true;
    const auto take_column = [&] {
        x = claim(p);
        more = x >= 0;
        if (more) {
            y = 0;
            a = mapa(static_cast<int16_t>(x), p.v.xorigin, p.shiftx, p.scalex);
            p.column[x].left = rows;
        }
    };
    int active = 0;
    int steps = 1; // as if a step had just ended every lane
    uint64_t ending = lanes == 64 ? ~uint64_t {0} : (uint64_t {1} << lanes) - 1; // every lane takes a point first
    for (;;) {
        for (; ending != 0; ending &= ending - 1) {
            const int l = std::countr_zero(ending);
            if (col[l] >= 0) {
                const auto c = static_cast<int>(steps - 1 - s.first[l]); // the last step moved it on for nothing
                Column& k = p.column[col[l]];
                k.colour[row[l]] = static_cast<uint8_t>((c >= limit ? 0 : c) * colourstep);
                k.iterations += static_cast<uint32_t>(c);
                if (--k.left == 0) {
                    k.done.store(true, std::memory_order_release);
                    k.done.notify_one();
                }
                --active;
            }
            if (y == rows && more)
                take_column();
            s.zx[l] = s.zy[l] = 0;
            if (y == rows) {
                s.a[l] = s.b[l] = 0;
                s.first[l] = never;
                col[l] = -1;
                continue;
            }
            s.first[l] = steps;
            col[l] = x;
            row[l] = y++;
            s.a[l] = a;
            s.b[l] = p.b[row[l]];
            ++active;
        }
        ended();
        if (active == 0)
            return;
        ending = run(s, steps);
    }
}

// One exact step of a lane of a vector kernel, for the lanes its bound
// leaves open.
template <class Real> void exact_step(double& zx, double& zy, double a, double b)
{
    auto x = static_cast<Real>(zx), y = static_cast<Real>(zy);
    step(x, y, static_cast<Real>(a), static_cast<Real>(b));
    zx = x;
    zy = y;
}

// A point's number for a vector kernel: its column and row as bits.
constexpr int row_bits = 8;
static_assert(rows <= 1 << row_bits);
constexpr int64_t point_id(int x, int y) { return int64_t {x} << row_bits | y; }

// With a vector kernel: the columns' points wait in a queue, and the kernel
// hands them to its lanes itself as lanes end, returning for more when few
// are left; at the end the queue is topped up with points that never end.
template <class Real, class Ended> void compute(const lanes::Kernel& k, Picture<Real>& p, Ended&& ended)
{
    const lanes::Ops<Real>& ops = lanes::ops<Real>(k);
    const auto threshold = static_cast<double>(p.v.threshold);
    const int limit = p.v.limit, colourstep = p.v.colourstep;
    // A column, the fewer than a lane count left over, and room to read
    // and write a register's width beyond.
    constexpr int room = rows + lanes::most + 8;
    alignas(64) double qa[room], qb[room];
    alignas(64) int64_t qid[room], ended_id[room], ended_count[room];
    lanes::State s;
    s.qa = qa;
    s.qb = qb;
    s.qid = qid;
    s.ended_id = ended_id;
    s.ended_count = ended_count;
    // No point in any lane, each one due to take one at the first test.
    std::fill(s.id, s.id + lanes::most, -1);
    std::fill(s.first, s.first + lanes::most, -limit);
    int64_t steps = 0;
    int waiting = 0; // points handed to the kernel that have not ended
    bool more = true;
    for (;;) {
        const int left = s.end - s.next;
        std::copy(qa + s.next, qa + s.end, qa);
        std::copy(qb + s.next, qb + s.end, qb);
        std::copy(qid + s.next, qid + s.end, qid);
        s.next = 0;
        s.end = left;
        while (s.end < ops.lanes && more) {
            const int x = claim(p);
            more = x >= 0;
            if (!more)
                break;
            const Real a = mapa(static_cast<int16_t>(x), p.v.xorigin, p.shiftx, p.scalex);
            p.column[x].left = rows;
            for (int y = 0; y < rows; ++y, ++s.end) {
                qa[s.end] = a;
                qb[s.end] = p.b[y];
                qid[s.end] = point_id(x, y);
            }
            waiting += rows;
        }
        if (waiting == 0) {
            lanes::add(s.steps, s.fallbacks);
            return;
        }
        for (; s.end < ops.lanes; ++s.end) {
            qa[s.end] = qb[s.end] = 0;
            qid[s.end] = -1;
        }
        ops.run(s, threshold, steps, limit, exact_step<Real>);
        // The points of a column mostly end together: its counts are
        // gathered here and added once, not point by point in memory.
        Column* column = nullptr;
        uint32_t iterations = 0;
        int count = 0;
        const auto add = [&] {
            if (column == nullptr)
                return;
            column->iterations += iterations;
            column->left -= count;
            if (column->left == 0) {
                column->done.store(true, std::memory_order_release);
                column->done.notify_one();
            }
        };
        for (int i = 0; i < s.ended; ++i) {
            const auto c = static_cast<int>(ended_count[i]);
            Column& here = p.column[ended_id[i] >> row_bits];
            if (&here != column) {
                add();
                column = &here;
                iterations = 0;
                count = 0;
            }
            here.colour[ended_id[i] & ((1 << row_bits) - 1)] = static_cast<uint8_t>((c >= limit ? 0 : c) * colourstep);
            iterations += static_cast<uint32_t>(c);
            ++count;
        }
        add();
        waiting -= s.ended;
        s.ended = 0;
        ended();
    }
}

// With the vector kernel this processor runs best, or else lane after lane
// with the exact step. On the x87 the double programs keep their lanes
// there unless the kernel says otherwise (doubles_on_x87): no kernel's
// certified double step ran faster than the x87's own lanes on all cores.
template <class Real, class Ended> void compute(Picture<Real>& p, Ended&& ended)
{
    const lanes::Kernel* k = lanes::chosen();
    if (k != nullptr && (std::is_same_v<Real, float> || PIXORB_X87 == 0 || k->doubles_on_x87)) {
        compute(*k, p, ended);
        return;
    }
    Lanes<Real> s;
    compute(
        p, s, Lanes<Real>::count,
        [&](Lanes<Real>& t, int& steps) { return uint64_t {until_ending(t, p.v.threshold, steps, p.v.limit)}; }, ended);
}

} // namespace

int sweep_threads()
{
    static const int n = can_thread ? std::clamp(processors(), 1, most_sweep_threads) : 1;
    return n;
}

template <class Real>
void sweep_on(int threads, const View<Real>& v, Real shiftx, Real shifty, Real scalex, Real scaley)
{
    threads = can_thread ? std::clamp(threads, 1, most_sweep_threads) : 1;
    Picture<Real> p {v, shiftx, scalex};
    for (int16_t y = 0; y < rows; ++y)
        p.b[y] = mapb(y, shifty, scaley);

    // Only this thread stores, column after column, each from the top, as
    // soon as a column is known: the picture grows as it always did.
    int16_t next = 0; // the next column to store
    const auto store = [&] {
        for (; next < columns && p.column[next].done.load(std::memory_order_acquire); ++next) {
            spend(p.column[next].iterations, sizeof(Real));
            for (int16_t y = 0; y < rows; ++y)
                pokeb(0xA000, pixeloffset(next, y), static_cast<int8_t>(p.column[next].colour[y]));
        }
    };
    const auto work = [&] {
        compute(p, store);
        while (next < columns) {
            await_change(p.column[next].done, false);
            store();
        }
    };
    if (threads == 1) {
        work();
        return;
    }
    const std::function<void()> help = [&] { compute(p, [] {}); };
    share(threads - 1, help, [&] {
        try {
            work();
        } catch (...) {
            p.claimed.store(columns); // a store was interrupted: the helpers stop too
            throw;
        }
    });
}

template <class Real> void sweep(const View<Real>& v, Real shiftx, Real shifty, Real scalex, Real scaley)
{
    sweep_on(sweep_threads(), v, shiftx, shifty, scalex, scaley);
}

template void sweep<float>(const View<float>&, float, float, float, float);
template void sweep<double>(const View<double>&, double, double, double, double);
template void sweep_on<float>(int, const View<float>&, float, float, float, float);
template void sweep_on<double>(int, const View<double>&, double, double, double, double);

} // namespace PIXORB_ARITHMETIC
