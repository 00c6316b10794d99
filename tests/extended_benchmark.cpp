// The sweep with the software extended format, on one core, beside the
// x87 rows of the main benchmark: this file is built with the software
// format, the rest of the benchmark with the x87's.
#include <benchmark/benchmark.h>

#include "pc/machine/machine.h"
#include "render/render.h"

static_assert(PIXORB_X87 == 0, "built with PIXORB_SOFT_EXTENDED");

namespace {

template <class Real> long long iterations(const View<Real>& v, Real sx, Real sy, Real kx, Real ky)
{
    long long n = 0;
    for (int16_t x = 0; x < 320; ++x)
        for (int16_t y = 0; y < 200; ++y) {
            const int c = escape(mapa(x, v.xorigin, sx, kx), mapb(y, sy, ky), v);
            n += c == 0 ? v.limit : c;
        }
    return n;
}

template <class Real> void run(benchmark::State& state, const View<Real>& v, Real sx, Real sy, Real k)
{
    pc::reset();
    for (auto _ : state) // NOLINT(clang-analyzer-deadcode.DeadStores): the loop variable is unused by design
        sweep_on(1, v, sx, sy, k, k);
    state.counters["ns/iteration"] =
        benchmark::Counter(static_cast<double>(iterations(v, sx, sy, k, k)) * static_cast<double>(state.iterations()),
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const bool registered = [] {
    benchmark::RegisterBenchmark(
        "pixorb/software 1 core", [](benchmark::State& s) { run(s, pixorb_view, 0.0, 0.0, 1.0); });
    benchmark::RegisterBenchmark(
        "pixorb2/software 1 core", [](benchmark::State& s) { run(s, pixorb2_view, 0.0, 0.0, 1.0); });
    benchmark::RegisterBenchmark(
        "pixorb3/software 1 core", [](benchmark::State& s) { run(s, pixorb3_view, 0.0F, 0.0F, 1.0F); });
    benchmark::RegisterBenchmark(
        "pixorb4/software 1 core", [](benchmark::State& s) { run(s, pixorb4_view, 0.0F, 0.0F, 1.0F); });
    benchmark::RegisterBenchmark("pixorb3 after three centre clicks/software 1 core",
        [](benchmark::State& s) { run(s, pixorb3_view, 0.0F, 0.0F, 0.125F); });
    return true;
}();

} // namespace
