#include "render/render.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "screen/screen.h"

inline namespace PIXORB_ARITHMETIC {
namespace {

constexpr int columns = 320, rows = 200;
constexpr int lanes = 8; // points iterated side by side

// Colours of one column. Several points run interleaved, each with exactly
// the single-point loop's operations, so that the floating-point unit always
// has independent work; a lane that finishes takes the next row. Returns the
// iterations of the column's points, all together.
template <class Real> uint32_t column(const View<Real>& v, Real a, const Real* b, uint8_t* colour)
{
    const Real threshold = v.threshold;
    const int limit = v.limit, colourstep = v.colourstep;
    Real zx[lanes], zy[lanes], al[lanes], bl[lanes];
    int first[lanes]; // the lane's point started after this many steps of the column
    int row[lanes];
    int next = 0, active = 0, steps = 0;
    uint32_t iterations = 0;
    const auto start = [&](int l) {
        // A lane with no row iterates 0 and never reaches the limit.
        zx[l] = zy[l] = al[l] = bl[l] = 0;
        first[l] = 1 << 30;
        row[l] = -1;
        if (next == rows)
            return false;
        first[l] = steps;
        row[l] = next++;
        al[l] = a;
        bl[l] = b[row[l]];
        return true;
    };
    for (int l = 0; l < lanes; ++l)
        active += start(l);
    while (active > 0) {
        for (int l = 0; l < lanes; ++l)
            step(zx[l], zy[l], al[l], bl[l]);
        ++steps;
        for (int l = 0; l < lanes; ++l) {
            const int c = steps - first[l];
            if (c < limit && !(zx[l] > threshold || zy[l] > threshold))
                continue;
            colour[row[l]] = static_cast<uint8_t>((c >= limit ? 0 : c) * colourstep);
            iterations += static_cast<uint32_t>(c);
            active -= !start(l);
        }
    }
    return iterations;
}

} // namespace

template <class Real>
void sweep_on(int threads, const View<Real>& v, Real shiftx, Real shifty, Real scalex, Real scaley)
{
    Real b[rows];
    for (int16_t y = 0; y < rows; ++y)
        b[y] = mapb(y, shifty, scaley);
    std::vector<uint8_t> colours(static_cast<size_t>(columns) * rows);
    std::vector<std::atomic<bool>> done(columns);
    std::vector<uint32_t> iterations(columns);
    std::atomic<int> claimed {0};

    // Computes the next unclaimed column; false when none is left.
    const auto work = [&] {
        const int x = claimed.fetch_add(1);
        if (x >= columns)
            return false;
        iterations[x] = column(
            v, mapa(static_cast<int16_t>(x), v.xorigin, shiftx, scalex), b, &colours[static_cast<size_t>(x) * rows]);
        done[x].store(true, std::memory_order_release);
        done[x].notify_one();
        return true;
    };
    std::vector<std::thread> helpers; // not jthread: some toolchains' libraries lack it
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back([&] {
            while (work()) { }
        });

    // Only this thread stores, column after column, each from the top, as
    // soon as a column is known: the picture grows as it always did.
    for (int16_t x = 0; x < columns; ++x) {
        while (!done[x].load(std::memory_order_acquire))
            if (!work())
                done[x].wait(false, std::memory_order_acquire);
        tally(iterations[x], sizeof(Real));
        for (int16_t y = 0; y < rows; ++y)
            pokeb(0xA000, pixeloffset(x, y), static_cast<int8_t>(colours[static_cast<size_t>(x) * rows + y]));
    }
    for (std::thread& h : helpers)
        h.join();
}

template <class Real> void sweep(const View<Real>& v, Real shiftx, Real shifty, Real scalex, Real scaley)
{
    static const int threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1U, 16U));
    sweep_on(threads, v, shiftx, shifty, scalex, scaley);
}

template void sweep<float>(const View<float>&, float, float, float, float);
template void sweep<double>(const View<double>&, double, double, double, double);
template void sweep_on<float>(int, const View<float>&, float, float, float, float);
template void sweep_on<double>(int, const View<double>&, double, double, double, double);

} // namespace PIXORB_ARITHMETIC
