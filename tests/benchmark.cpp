// Speed of the sweep beside the plain one-pixel-at-a-time loop, on one core
// and on all of them, with the ratio and the time per iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "pc/machine.h"
#include "tests/reference.h"

namespace {

struct Picture {
    const char* name;
    void (*plain)();
    void (*fast)(int threads);
    long long iterations; // of the escape-time loop over the whole picture
};

template <class Real> long long iterations(const View<Real>& v, Real sx, Real sy, Real kx, Real ky)
{
    long long n = 0;
    for (int16_t x = 0; x < 320; ++x)
        for (int16_t y = 0; y < 200; ++y) {
            const int c = escape(mapa(x, v.xorigin, sx, kx), mapb(y, sy, ky), v);
            n += c == 0 ? v.limit : c; // a point counted 0 ran the whole limit
        }
    return n;
}
// A point that escapes on the limit-th iteration also counts 0 and ran the limit: the sum is exact.

#define PICTURE(label, view, sx, sy, kx, ky)                                                                           \
    Picture                                                                                                            \
    {                                                                                                                  \
        label, [] { plain_sweep(view, sx, sy, kx, ky); }, [](int t) { sweep_on(t, view, sx, sy, kx, ky); },            \
            iterations(view, sx, sy, kx, ky)                                                                           \
    }

const Picture pictures[] = {
    PICTURE("pixorb", pixorb_view, 0.0, 0.0, 1.0, 1.0),
    PICTURE("pixorb2", pixorb2_view, 0.0, 0.0, 1.0, 1.0),
    PICTURE("pixorb3", pixorb3_view, 0.0F, 0.0F, 1.0F, 1.0F),
    PICTURE("pixorb4", pixorb4_view, 0.0F, 0.0F, 1.0F, 1.0F),
    PICTURE("pixorb3 after three centre clicks", pixorb3_view, 0.0F, 0.0F, 0.125F, 0.125F),
};

const int cores = static_cast<int>(std::thread::hardware_concurrency());

void run(benchmark::State& state, const Picture& p, int threads)
{
    pc::reset();
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the loop variable is unused by design
        if (threads == 0)
            p.plain();
        else
            p.fast(threads);
    }
    state.counters["ns/iteration"] = benchmark::Counter(static_cast<double>(p.iterations) * state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Prints the usual table, then each picture's speed-up over the plain loop.
class Ratios : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration ? r.repetitions <= 1 : r.aggregate_name == "median")
                seconds[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nmedians\n%-36s %10s %10s %8s %10s %8s\n", "picture", "plain ms", "1 core ms", "ratio", "all ms",
            "ratio");
        for (const Picture& p : pictures) {
            const std::string n = p.name;
            const double plain = seconds[n + "/plain"], one = seconds[n + "/1 core"],
                         all = seconds[n + "/" + std::to_string(cores) + " cores"];
            std::printf("%-36s %10.2f %10.2f %7.2fx %10.2f %7.2fx   (%lld iterations, %.2f ns each on 1 core)\n",
                p.name, plain / 1e6, one / 1e6, plain / one, all / 1e6, plain / all, p.iterations,
                one / static_cast<double>(p.iterations));
        }
    }

private:
    std::map<std::string, double> seconds; // in the reporter's unit: ns
};

} // namespace

int main(int argc, char** argv)
{
    for (const Picture& p : pictures) {
        const std::string n = p.name;
        benchmark::RegisterBenchmark((n + "/plain").c_str(), [&p](benchmark::State& s) { run(s, p, 0); });
        benchmark::RegisterBenchmark((n + "/1 core").c_str(), [&p](benchmark::State& s) { run(s, p, 1); });
        if (cores > 1)
            benchmark::RegisterBenchmark(
                (n + "/" + std::to_string(cores) + " cores").c_str(), [&p](benchmark::State& s) { run(s, p, cores); });
    }
    // Medians of five runs unless told otherwise: a shared machine is noisy.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5", aggregates = "--benchmark_report_aggregates_only=true";
    if (std::none_of(args.begin(), args.end(), [](const char* a) { return std::strstr(a, "repetitions"); })) {
        args.push_back(repetitions.data());
        args.push_back(aggregates.data());
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    Ratios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
}
