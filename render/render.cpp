#include "render/render.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#if defined(__linux__)
#include <sched.h>
#endif

#include "screen/screen.h"

inline namespace PIXORB_ARITHMETIC {
namespace {

constexpr int columns = 320, rows = 200;
// Points iterated side by side, enough to keep the floating-point units busy
// with independent work (the float step passes each point from one unit to
// the other and back, which needs more points in flight).
template <class Real> constexpr int lanes_of = 16;
template <> constexpr int lanes_of<double> = 12;

// A browser build without thread support must never start one.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool can_thread = false;
#else
constexpr bool can_thread = true;
#endif

std::atomic<bool> closing {false}; // the program is ending: take no more columns

// Helper threads, started when first needed and reused by every sweep. They
// are stopped and joined when the program ends, also when it ends from inside
// a pixel store in the middle of a sweep.
struct Pool {
    std::mutex m;
    std::condition_variable wake, idle;
    std::vector<std::thread> helpers;
    const std::function<void()>* job = nullptr; // the sweep's work, while it lasts
    int wanted = 0; // helpers taking part in the current job
    int busy = 0; // helpers inside it
    unsigned generation = 0; // of jobs posted
    bool stopping = false;

    ~Pool()
    {
        closing = true;
        {
            const std::lock_guard lock(m);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread& t : helpers)
            t.join();
    }
};

Pool& pool()
{
    static Pool p;
    return p;
}

void serve(Pool& p, int index)
{
    std::unique_lock lock(p.m);
    unsigned seen = p.generation;
    for (;;) {
        p.wake.wait(lock, [&] { return p.stopping || p.generation != seen; });
        if (p.stopping)
            return;
        seen = p.generation;
        if (!p.job || index >= p.wanted)
            continue;
        const std::function<void()>& job = *p.job;
        ++p.busy;
        lock.unlock();
        job();
        lock.lock();
        if (--p.busy == 0)
            p.idle.notify_all();
    }
}

// Runs own() on the calling thread while up to `helpers` helpers run help();
// returns once own() has returned and no helper is left in help().
template <class Own> void share(int helpers, const std::function<void()>& help, Own&& own)
{
    Pool& p = pool();
    {
        const std::lock_guard lock(p.m);
        try {
            while (static_cast<int>(p.helpers.size()) < helpers)
                p.helpers.emplace_back(serve, std::ref(p), static_cast<int>(p.helpers.size()));
        } catch (const std::system_error&) {
            // No more threads to be had: the sweep runs on those there are.
        }
        p.job = &help;
        p.wanted = helpers;
        ++p.generation;
    }
    p.wake.notify_all();
    struct Leave {
        Pool& p;
        ~Leave()
        {
            std::unique_lock lock(p.m);
            p.job = nullptr;
            p.idle.wait(lock, [&] { return p.busy == 0; });
        }
    } leave {p};
    own();
}

struct Column {
    uint8_t colour[rows] {};
    int left = 0; // rows still being computed; only the thread computing them counts
    uint32_t iterations = 0; // of all its points, for the machine's clock
    std::atomic<bool> done {false};
};

template <class Real> struct Picture {
    const View<Real>& v;
    Real shiftx, scalex;
    Real b[rows] {};
    Column column[columns] {};
    std::atomic<int> claimed {0};
};

// The next column nobody computes yet, or -1.
template <class Real> int claim(Picture<Real>& p)
{
    if (!closing.load(std::memory_order_relaxed)) {
        const int x = p.claimed.fetch_add(1, std::memory_order_relaxed);
        if (x < columns)
            return x;
    }
    return -1;
}

// Computes columns until none is left, calling ended() whenever points end,
// so that the storing thread stores the columns known so far, its own and
// the helpers', while it computes. Several points run interleaved, each with
// exactly the single-point loop's operations, so that the floating-point
// units always have independent work; a lane whose point ends takes the next
// row, and when its column has no row left, the first row of the next column.
template <class Real, class Ended> void compute(Picture<Real>& p, Ended&& ended)
{
    constexpr int lanes = lanes_of<Real>;
    const Real threshold = p.v.threshold;
    const int limit = p.v.limit, colourstep = p.v.colourstep;
    // A lane without a point (column -1) iterates 0 and never ends.
    Real zx[lanes] {}, zy[lanes] {}, al[lanes] {}, bl[lanes] {};
    int first[lanes]; // the lane's point started after this many steps
    int col[lanes], row[lanes] {};
    std::fill(first, first + lanes, 1 << 30);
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
    int active = 0, steps = 0;
    uint32_t ending = (uint32_t {1} << lanes) - 1; // every lane takes a point first
    for (;;) {
        for (; ending != 0; ending &= ending - 1) {
            const int l = std::countr_zero(ending);
            if (col[l] >= 0) {
                const int c = steps - first[l];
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
            zx[l] = zy[l] = 0;
            if (y == rows) {
                al[l] = bl[l] = 0;
                first[l] = 1 << 30;
                col[l] = -1;
                continue;
            }
            first[l] = steps;
            col[l] = x;
            row[l] = y++;
            al[l] = a;
            bl[l] = p.b[row[l]];
            ++active;
        }
        ended();
        if (active == 0)
            return;
        do {
            if constexpr (std::is_same_v<Real, float>) {
                // Every point's products (in double), then every point's sums,
                // one point at a time: the fence keeps the compiler from merging
                // the sums of neighbouring points into shuffles through memory,
                // which some compilers do and which cost more than they save.
                Products<Real> q[lanes];
                for (int l = 0; l < lanes; ++l)
                    q[l] = products(zx[l], zy[l]);
                for (int l = 0; l < lanes; ++l) {
                    sums(q[l], al[l], bl[l], zx[l], zy[l]);
                    std::atomic_signal_fence(std::memory_order_seq_cst);
                }
            } else {
                // One point at a time: interleaved, some compilers run out of
                // the x87's eight registers and spill 80-bit temporaries.
                for (int l = 0; l < lanes; ++l) {
                    step(zx[l], zy[l], al[l], bl[l]);
                    std::atomic_signal_fence(std::memory_order_seq_cst);
                }
            }
            ++steps;
            // One test over all lanes, without a branch for each: most steps
            // end no point.
            const int due = steps - limit; // a point started then has run the limit
            int over[lanes];
            int any = 0;
            for (int l = 0; l < lanes; ++l) {
                over[l] = static_cast<int>(zx[l] > threshold) | static_cast<int>(zy[l] > threshold) |
                    static_cast<int>(first[l] <= due);
                any |= over[l];
            }
            if (any != 0)
                for (int l = 0; l < lanes; ++l)
                    ending |= static_cast<uint32_t>(over[l]) << l;
        } while (ending == 0);
    }
}

int processors()
{
    int n = 0;
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        n = CPU_COUNT(&set);
#endif
    if (n < 1)
        n = static_cast<int>(std::thread::hardware_concurrency());
    return n;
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
            tally(p.column[next].iterations, sizeof(Real));
            for (int16_t y = 0; y < rows; ++y)
                pokeb(0xA000, pixeloffset(next, y), static_cast<int8_t>(p.column[next].colour[y]));
        }
    };
    const auto work = [&] {
        compute(p, store);
        while (next < columns) {
            p.column[next].done.wait(false, std::memory_order_acquire);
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
