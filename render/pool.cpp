#include "render/pool.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pc/host/host.h"
#include "render/render.h"

namespace {

// Tells the processor that this thread is spinning.
inline void relax()
{
#if defined(__SSE2__)
    _mm_pause();
#endif
}

std::atomic<bool> ending {false};

} // namespace

const bool can_thread = host::can_thread();

bool closing() { return ending.load(std::memory_order_acquire); }

// Watches for 50 microseconds, then sleeps. Waking a sleeping thread took
// some 30 microseconds on a virtual machine, and all fifteen helpers of a
// sweep waking one after another cost a third of the picture's time; sweeps
// that follow one another (a script's clicks) now find them awake. The watch
// is short because spinning threads eat the processor time of a machine
// shared by quota: two-millisecond watches made many-core sweeps five times
// slower.
template <class T> T await_change(const std::atomic<T>& value, T old)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    do {
        for (int i = 0; i < 64; ++i) {
            const T now = value.load(std::memory_order_acquire);
            if (now != old)
                return now;
            relax();
        }
    } while (std::chrono::steady_clock::now() < until);
    for (;;) {
        value.wait(old, std::memory_order_acquire);
        const T now = value.load(std::memory_order_acquire);
        if (now != old)
            return now;
    }
}

template bool await_change<bool>(const std::atomic<bool>&, bool);
template int await_change<int>(const std::atomic<int>&, int);
template unsigned await_change<unsigned>(const std::atomic<unsigned>&, unsigned);

namespace {

static_assert(most_sweep_threads < 256, "the helpers wanted fit in the low byte of a post");

// Helper threads, started when first needed and reused by every sweep. They
// are stopped and joined when the program ends, also when it ends from inside
// a pixel store in the middle of a sweep.
struct Pool {
    std::vector<std::thread> helpers;
    const std::function<void()>* job = nullptr; // the sweep's work, while it lasts
    std::atomic<int> busy {0}; // helpers taking part that have not finished it
    // The jobs posted (and one more to stop) times 256, plus the helpers
    // taking part in the last: one word, so that a helper left out of one job
    // never pairs it with the next job's number of helpers.
    std::atomic<unsigned> posted {0};

    ~Pool()
    {
        ending = true;
        posted.fetch_add(256, std::memory_order_release);
        posted.notify_all();
        for (std::thread& t : helpers)
            t.join();
    }
};

Pool& pool()
{
    static Pool p;
    return p;
}

// A new thread starts on its creator's processor, and on a virtual machine
// the system was seen to leave a helper there, computing nothing in
// parallel, for some thirty back-to-back sweeps: each helper first moves to a
// processor of its own (index + 1 places after its creator's, in the set this
// process may use), then hands the whole set back to the system.
void move_off(int index, int creator)
{
    const std::vector<int> cpus = host::allowed_cpus();
    if (cpus.size() < 2)
        return;
    const auto at = std::find(cpus.begin(), cpus.end(), creator) - cpus.begin();
    if (host::run_on({cpus[static_cast<size_t>(at + 1 + index) % cpus.size()]}))
        host::run_on(cpus);
}

void serve(Pool& p, int index, unsigned seen, int creator)
{
    move_off(index, creator);
    for (;;) {
        seen = await_change(p.posted, seen);
        if (closing())
            return;
        if (index >= static_cast<int>(seen % 256)) {
            // Left out of this job: sleep until the next, without a watch
            // that would take time from those taking part.
            p.posted.wait(seen, std::memory_order_acquire);
            continue;
        }
        (*p.job)();
        if (p.busy.fetch_sub(1, std::memory_order_acq_rel) == 1)
            p.busy.notify_one();
    }
}

} // namespace

void share(int helpers, const std::function<void()>& help, const std::function<void()>& own)
{
    Pool& p = pool();
    try {
        while (static_cast<int>(p.helpers.size()) < helpers)
            p.helpers.emplace_back(serve, std::ref(p), static_cast<int>(p.helpers.size()),
                p.posted.load(std::memory_order_relaxed), host::current_cpu());
    } catch (const std::system_error&) {
        // No more threads to be had: the sweep runs on those there are.
    }
    // Every helper of the last job has finished it, so none reads these now.
    p.job = &help;
    const int wanted = std::min(helpers, static_cast<int>(p.helpers.size()));
    p.busy.store(wanted, std::memory_order_relaxed);
    const unsigned jobs = p.posted.load(std::memory_order_relaxed) / 256 + 1;
    p.posted.store(jobs * 256 + static_cast<unsigned>(wanted), std::memory_order_release);
    p.posted.notify_all();
    struct Leave {
        Pool& p;
        ~Leave()
        {
            for (int left = p.busy.load(std::memory_order_acquire); left != 0;)
                left = await_change(p.busy, left);
        }
    } leave {p};
    own();
}

int processors()
{
    const auto n = static_cast<int>(host::allowed_cpus().size());
    return n > 0 ? n : static_cast<int>(std::thread::hardware_concurrency());
}
