// The sweep with the software extended format, on one core, beside the
// x87 rows of the main benchmark: this file is built with the software
// format, the rest of the benchmark with the x87's.
#include <benchmark/benchmark.h>

#include "pc/machine/machine.h"
#include "render/render.h"
#include "tests/reference.h"

static_assert(PIXORB_X87 == 0, "built with PIXORB_SOFT_EXTENDED");

namespace {

// Counted by the reference loop, which is the x87's on the machines this
// benchmark is built for.
template <class Real> long long iterations(const ref::Program<Real>& p, Real sx, Real sy, Real k)
{
    long long n = 0;
    for (int16_t x = 0; x < 320; ++x)
        for (int16_t y = 0; y < 200; ++y) {
            const int c = ref::count(ref::column_point(x, p.xorigin, sx, k), ref::row_point(y, sy, k), p);
            n += c == 0 ? p.limit : c;
        }
    return n;
}

template <class Real>
void run(benchmark::State& state, const View<Real>& v, const ref::Program<Real>& p, Real sx, Real sy, Real k)
{
    pc::reset();
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores): the loop variable is unused by design
        sweep_on(1, v, sx, sy, k, k);
    state.counters["ns/iteration"] =
        benchmark::Counter(static_cast<double>(iterations(p, sx, sy, k)) * static_cast<double>(state.iterations()),
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
    benchmark::RegisterBenchmark(
        "pixorb/software 1 core", [](benchmark::State& s) { run(s, pixorb_view, ref::pixorb, 0.0, 0.0, 1.0); });
    benchmark::RegisterBenchmark(
        "pixorb2/software 1 core", [](benchmark::State& s) { run(s, pixorb2_view, ref::pixorb2, 0.0, 0.0, 1.0); });
    benchmark::RegisterBenchmark(
        "pixorb3/software 1 core", [](benchmark::State& s) { run(s, pixorb3_view, ref::pixorb3, 0.0F, 0.0F, 1.0F); });
    benchmark::RegisterBenchmark(
        "pixorb4/software 1 core", [](benchmark::State& s) { run(s, pixorb4_view, ref::pixorb4, 0.0F, 0.0F, 1.0F); });
    benchmark::RegisterBenchmark("pixorb3 after three centre clicks/software 1 core",
        [](benchmark::State& s) { run(s, pixorb3_view, ref::pixorb3, 0.0F, 0.0F, 0.125F); });
    return true;
}();

} // namespace
