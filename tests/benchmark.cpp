// Speed of the sweep beside the plain one-pixel-at-a-time loop, on one core,
// two cores and every core this process may use, with the speed-ups and the
// time per iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>
#if defined(__linux__)
#include <sched.h>
#endif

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

// The processors this process may run on: all cores unless pinned.
int processors()
{
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return CPU_COUNT(&set);
#endif
    return static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}
const int cores = processors();

std::vector<int> thread_counts()
{
    std::vector<int> counts {1};
    for (int n : {2, cores})
        if (n <= cores && n != counts.back())
            counts.push_back(n);
    return counts;
}

std::string label(int threads) { return threads == 1 ? "1 core" : std::to_string(threads) + " cores"; }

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

// Prints the usual table, then each picture's times and speed-ups.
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
        std::printf("\nmedians, ms (speed-up over the plain loop; over one core for more cores)\n%-34s %8s %16s",
            "picture", "plain", "1 core");
        for (int t : thread_counts())
            if (t > 1)
                std::printf(" %16s", label(t).c_str());
        std::printf(" %12s\n", "ns/it 1 core");
        for (const Picture& p : pictures) {
            const std::string n = p.name;
            const double plain = seconds[n + "/plain"], one = seconds[n + "/1 core"];
            std::printf("%-34s %8.2f %8.2f (%4.2fx)", p.name, plain / 1e6, one / 1e6, plain / one);
            for (int t : thread_counts())
                if (t > 1) {
                    const double s = seconds[n + "/" + label(t)];
                    std::printf(" %8.2f (%4.2fx)", s / 1e6, one / s);
                }
            std::printf(" %12.2f   %lld iterations\n", one / static_cast<double>(p.iterations), p.iterations);
        }
    }

private:
    std::map<std::string, double> seconds; // in the reporter's unit: ns
};

// What was measured: the compiler, the build and the format of the intermediates.
void describe_build()
{
#if defined(__clang__)
    const std::string compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
    const std::string compiler = "gcc " __VERSION__;
#else
    const std::string compiler = "unknown";
#endif
    benchmark::AddCustomContext("compiler", compiler);
    benchmark::AddCustomContext("build", PIXORB_BUILD);
    benchmark::AddCustomContext("intermediates",
        std::is_same_v<ext, long double> && LDBL_MANT_DIG == 64 ? "x87 extended (long double)"
            : std::is_same_v<ext, double>                       ? "double"
                                                                : "software extended");
    benchmark::AddCustomContext("processors this process may use", std::to_string(cores));
}

} // namespace

int main(int argc, char** argv)
{
    // The library keeps what it registers until the process ends.
    // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
    // Every picture on one core, then on two, then on all: the helpers are
    // made as the rows first need them, so that the two-core rows run with
    // the one helper a process on two processors has.
    for (const Picture& p : pictures)
        benchmark::RegisterBenchmark(
            (std::string(p.name) + "/plain").c_str(), [&p](benchmark::State& s) { run(s, p, 0); });
    for (int t : thread_counts())
        for (const Picture& p : pictures)
            benchmark::RegisterBenchmark(
                (std::string(p.name) + "/" + label(t)).c_str(), [&p, t](benchmark::State& s) { run(s, p, t); });
    // NOLINTEND(clang-analyzer-cplusplus.NewDeleteLeaks)
    // Medians of five runs unless told otherwise: a shared machine is noisy.
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=5", aggregates = "--benchmark_report_aggregates_only=true";
    if (std::none_of(args.begin(), args.end(), [](const char* a) { return std::strstr(a, "repetitions"); })) {
        args.push_back(repetitions.data());
        args.push_back(aggregates.data());
    }
    int count = static_cast<int>(args.size());
    describe_build();
    benchmark::Initialize(&count, args.data());
    Ratios reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
}
