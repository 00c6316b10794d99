// Speed of the sweep beside the plain one-pixel-at-a-time loop, on one core,
// two cores and every core this process may use, with the speed-ups and the
// time per iteration; and, for two cores, what the machine gives two
// separate processes at the same time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <type_traits>
#include <vector>
#if defined(__linux__)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include "pc/machine/machine.h"
#include "render/lanes.h"
#include "render/render.h"
#include "tests/reference.h"

namespace {

struct Picture {
    const char* name;
    void (*plain)();
    void (*fast)(int threads);
    long long (*count)();
    long long iterations = 0; // of the escape-time loop over the whole picture, once counted
};

template <class Real> long long iterations(const ref::Program<Real>& p, const ref::Zoom<Real>& z)
{
    long long n = 0;
    for (int16_t x = 0; x < 320; ++x)
        for (int16_t y = 0; y < 200; ++y) {
            const int c = ref::count(
                ref::column_point(x, p.xorigin, z.shiftx, z.scalex), ref::row_point(y, z.shifty, z.scaley), p);
            n += c == 0 ? p.limit : c; // a point counted 0 ran the whole limit
        }
    return n;
}
// A point that escapes on the limit-th iteration also counts 0 and ran the limit: the sum is exact.

#define PICTURE(label, view, program, sx, sy, kx, ky)                                                                  \
    Picture                                                                                                            \
    {                                                                                                                  \
        label,                                                                                                         \
            [] {                                                                                                       \
                benchmark::DoNotOptimize(ref::picture(program, {sx, sy, kx, ky}));                                     \
            },                                                                                                         \
            [](int t) { sweep_on(t, view, sx, sy, kx, ky); }, [] {                                                     \
                return iterations(program, {sx, sy, kx, ky});                                                          \
            }                                                                                                          \
    }

Picture pictures[] = {
    PICTURE("pixorb", pixorb_view, ref::pixorb, 0.0, 0.0, 1.0, 1.0),
    PICTURE("pixorb2", pixorb2_view, ref::pixorb2, 0.0, 0.0, 1.0, 1.0),
    PICTURE("pixorb3", pixorb3_view, ref::pixorb3, 0.0F, 0.0F, 1.0F, 1.0F),
    PICTURE("pixorb4", pixorb4_view, ref::pixorb4, 0.0F, 0.0F, 1.0F, 1.0F),
    PICTURE("pixorb3 after three centre clicks", pixorb3_view, ref::pixorb3, 0.0F, 0.0F, 0.125F, 0.125F),
};

// The processors this process may use, as the sweep counts them: all cores
// unless pinned.
const int cores = sweep_threads();

std::vector<int> thread_counts()
{
    std::vector<int> counts {1};
    for (int n : {2, cores})
        if (n <= cores && n != counts.back())
            counts.push_back(n);
    return counts;
}

std::string label(int threads) { return threads == 1 ? "1 core" : std::to_string(threads) + " cores"; }
const std::string beside_label = "2 cores beside two processes";

// The sweep's paths: every vector kernel this processor runs, the one the
// sweep takes by itself first, and the lanes stepped one by one with the
// exact step.
struct Path {
    std::string name;
    const lanes::Kernel* kernel;
};

std::vector<Path> paths()
{
    const lanes::Kernel* own = lanes::chosen();
    std::vector<Path> all;
    if (own != nullptr)
        all.push_back({own->name, own});
    for (int i = 0; i < lanes::built_count; ++i)
        if (lanes::built[i] != own && lanes::built[i]->runs_here())
            all.push_back({lanes::built[i]->name, lanes::built[i]});
    all.push_back({"scalar", nullptr});
    return all;
}
const std::vector<Path> all_paths = paths();
const lanes::Kernel* const own_kernel = lanes::chosen();

void run(benchmark::State& state, const Picture& p, int threads, const lanes::Kernel* kernel = own_kernel)
{
    pc::reset();
    lanes::use(kernel);
    const lanes::Counts before = lanes::counts();
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the loop variable is unused by design
        if (threads == 0)
            p.plain();
        else
            p.fast(threads);
    }
    state.counters["ns/iteration"] = benchmark::Counter(static_cast<double>(p.iterations) * state.iterations(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Of the vector kernel's lane-steps, those its bound left to the exact step.
    const lanes::Counts after = lanes::counts();
    if (after.steps != before.steps)
        state.counters["exact steps"] =
            static_cast<double>(after.fallbacks - before.fallbacks) / static_cast<double>(after.steps - before.steps);
}

// After one sweep untimed: the first after a pause wakes the helpers.
double seconds_for(const Picture& p, int threads, int sweeps)
{
    p.fast(threads);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < sweeps; ++i)
        p.fast(threads);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

#if defined(__linux__)
// On a machine shared with others, two processors do not always do twice the
// work of one: two one-core sweeps, each in a process of its own and both at
// once, show what the machine gave two processes, measured between this
// process's one-core and two-core sweeps of the same picture.
constexpr int sweeps_each = 8;
constexpr char alone_flag[] = "--one-core-alone=";

// A process of this program that sweeps one picture on one core: once, then
// on a byte on its input sweeps_each times; it prints their seconds and ends.
struct Alone {
    pid_t pid = -1;
    int in = -1, out = -1;
};

Alone start_alone(size_t index)
{
    int to[2], from[2];
    if (pipe(to) != 0)
        return {};
    if (pipe(from) != 0) {
        close(to[0]);
        close(to[1]);
        return {};
    }
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, to[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&files, from[1], STDOUT_FILENO);
    for (int fd : {to[0], to[1], from[0], from[1]})
        posix_spawn_file_actions_addclose(&files, fd);
    std::string path = "/proc/self/exe", flag = alone_flag + std::to_string(index);
    char* argv[] = {path.data(), flag.data(), nullptr};
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, path.c_str(), &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    close(to[0]);
    close(from[1]);
    if (failed != 0) {
        close(to[1]);
        close(from[0]);
        return {};
    }
    return {pid, to[1], from[0]};
}

// Everything the process writes until it ends.
std::string output_of(Alone& a)
{
    std::string text;
    char buffer[64];
    for (ssize_t n; (n = read(a.out, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

// Seconds for its sweeps, or 0 if it failed. Its input closed before it has
// had a byte, it ends without sweeping.
double finish(Alone& a)
{
    close(a.in);
    const std::string text = output_of(a);
    close(a.out);
    int status = 0;
    waitpid(a.pid, &status, 0);
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return ok ? std::atof(text.c_str()) : 0;
}

// The child's side.
int run_alone(size_t index)
{
    if (index >= std::size(pictures))
        return 2;
    pc::reset();
    const Picture& p = pictures[index];
    char ready = 'r', go = 0;
    if (write(STDOUT_FILENO, &ready, 1) != 1 || read(STDIN_FILENO, &go, 1) != 1)
        return 1;
    std::printf("%.9f\n", seconds_for(p, 1, sweeps_each));
    return 0;
}

void beside_two_processes(benchmark::State& state, size_t index)
{
    const Picture& p = pictures[index];
    pc::reset();
    lanes::use(own_kernel); // the path the two processes take by themselves
    double processes = 0, threads = 0;
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the loop variable is unused by design
        const double one = seconds_for(p, 1, sweeps_each);
        Alone pair[2] = {start_alone(index), start_alone(index)};
        char ready[2] = {};
        const char go = 'g';
        if (pair[0].pid < 0 || pair[1].pid < 0 || read(pair[0].out, &ready[0], 1) != 1 ||
            read(pair[1].out, &ready[1], 1) != 1 || write(pair[0].in, &go, 1) != 1 || write(pair[1].in, &go, 1) != 1) {
            for (Alone& a : pair)
                if (a.pid >= 0)
                    finish(a);
            state.SkipWithError("could not start two processes");
            return;
        }
        const double first = finish(pair[0]), second = finish(pair[1]);
        if (first <= 0 || second <= 0) {
            state.SkipWithError("a process failed");
            return;
        }
        processes += one / first + one / second;
        threads += one / seconds_for(p, 2, sweeps_each);
    }
    state.counters["two processes"] = benchmark::Counter(processes, benchmark::Counter::kAvgIterations);
    state.counters["two threads"] = benchmark::Counter(threads, benchmark::Counter::kAvgIterations);
}
#endif

// Prints the usual table, then each picture's times and speed-ups.
class Ratios : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration ? r.repetitions <= 1 : r.aggregate_name == "median") {
                seconds[r.run_name.function_name] = r.GetAdjustedRealTime();
                for (const char* c : {"two processes", "two threads", "exact steps"})
                    if (const auto k = r.counters.find(c); k != r.counters.end())
                        beside[r.run_name.function_name + ":" + c] = k->second.value;
            }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const Path& path : all_paths)
            table(path.name);
        if (beside.empty())
            return;
        std::printf("\nmedians of the speed-ups over one core, each from sweeps taken in turn: two\n"
                    "cores in this process, and two one-core sweeps in two processes at once\n%-34s %12s %14s\n",
            "picture", "two cores", "two processes");
        for (const Picture& p : pictures) {
            const std::string n = std::string(p.name) + "/" + beside_label;
            if (beside.count(n + ":two threads") != 0)
                std::printf(
                    "%-34s %11.2fx %13.2fx\n", p.name, beside[n + ":two threads"], beside[n + ":two processes"]);
        }
    }

private:
    // One path's rows.
    void table(const std::string& path)
    {
        // Pictures whose one-core row ran (a filter may leave some out).
        const auto row = [&](const Picture& p, const std::string& l) {
            return std::string(p.name) + "/" + path + "/" + l;
        };
        std::vector<const Picture*> measured;
        for (const Picture& p : pictures)
            if (seconds.count(row(p, "1 core")) != 0)
                measured.push_back(&p);
        if (measured.empty())
            return;
        std::printf("\n%s: medians, ms (speed-up over the plain loop; over one core for more cores)\n%-34s %8s %16s",
            path.c_str(), "picture", "plain", "1 core");
        for (int t : thread_counts())
            if (t > 1)
                std::printf(" %16s", label(t).c_str());
        std::printf(" %12s %11s\n", "ns/it 1 core", "exact steps");
        for (const Picture* p : measured) {
            const std::string n = p->name;
            const double one = seconds[row(*p, "1 core")];
            const auto plain = seconds.find(n + "/plain");
            if (plain == seconds.end())
                std::printf("%-34s %8s %8.2f %7s", p->name, "-", one / 1e6, "");
            else
                std::printf("%-34s %8.2f %8.2f (%4.2fx)", p->name, plain->second / 1e6, one / 1e6, plain->second / one);
            for (int t : thread_counts())
                if (t > 1) {
                    const auto s = seconds.find(row(*p, label(t)));
                    if (s == seconds.end())
                        std::printf(" %16s", "-");
                    else
                        std::printf(" %8.2f (%4.2fx)", s->second / 1e6, one / s->second);
                }
            std::printf(" %12.2f", one / static_cast<double>(p->iterations));
            if (const auto e = beside.find(row(*p, "1 core") + ":exact steps"); e != beside.end())
                std::printf(" %11.2e", e->second);
            else
                std::printf(" %11s", "-");
            std::printf("   %lld iterations\n", p->iterations);
        }
    }

    std::map<std::string, double> seconds; // in the reporter's unit: ns
    std::map<std::string, double> beside; // row:counter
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
    std::string kernels;
    for (const Path& p : all_paths)
        kernels += (kernels.empty() ? "" : ", ") + p.name;
    benchmark::AddCustomContext("sweep paths (the first is the sweep's own)", kernels);
}

} // namespace

int main(int argc, char** argv)
{
#if defined(__linux__)
    if (argc == 2 && std::strncmp(argv[1], alone_flag, std::strlen(alone_flag)) == 0)
        return run_alone(std::strtoul(argv[1] + std::strlen(alone_flag), nullptr, 10));
#endif
    for (Picture& p : pictures)
        p.iterations = p.count();
    // The library keeps what it registers until the process ends.
    // NOLINTBEGIN(clang-analyzer-cplusplus.NewDeleteLeaks)
    // Every picture on one core, then on two, then on all: the helpers are
    // made as the rows first need them, so that the two-core rows run with
    // the one helper a process on two processors has.
    for (const Picture& p : pictures)
        benchmark::RegisterBenchmark(
            (std::string(p.name) + "/plain").c_str(), [&p](benchmark::State& s) { run(s, p, 0); });
    for (int t : thread_counts()) {
        for (const Path& path : all_paths)
            for (const Picture& p : pictures)
                benchmark::RegisterBenchmark((std::string(p.name) + "/" + path.name + "/" + label(t)).c_str(),
                    [&p, t, k = path.kernel](benchmark::State& s) { run(s, p, t, k); });
#if defined(__linux__)
        if (t == 2)
            for (size_t i = 0; i < std::size(pictures); ++i)
                benchmark::RegisterBenchmark((std::string(pictures[i].name) + "/" + beside_label).c_str(),
                    [i](benchmark::State& s) { beside_two_processes(s, i); });
#endif
    }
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
