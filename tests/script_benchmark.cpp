// Reading scripts: the speed, and the memory a read script holds for each MB
// of its text (the heap in use after reading, less before), for the kinds of
// line a long script is made of.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <string>

#include "pc/session/script.h"
#include "pc/session/store.h"

namespace {

constexpr size_t script_bytes = 16 << 20;

// About script_bytes of lines made by line(n), for n = 0, 1, 2...
template <class Make> std::string script_of(Make line)
{
    std::string text;
    for (int n = 0; text.size() < script_bytes; ++n)
        text += line(n) + '\n';
    return text;
}

size_t heap_in_use()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void read(benchmark::State& state, std::string (*make)())
{
    const std::string text = make();
    double held = 0, encoded = 0;
    for (auto _ : state) { // NOLINT(clang-analyzer-deadcode.DeadStores): the loop variable is unused by design
        const size_t before = heap_in_use();
        pc::Script script;
        script.name = "bench";
        for (size_t i = 0; i < text.size(); i += 65536)
            if (!pc::read_script(script, std::string_view(text).substr(i, 65536)).empty())
                state.SkipWithError("the script was refused");
        if (!pc::end_script(script).empty())
            state.SkipWithError("the script was refused");
        held = static_cast<double>(heap_in_use() - before);
        encoded = static_cast<double>(script.size);
        benchmark::DoNotOptimize(script.size);
    }
    const double mb = static_cast<double>(text.size()) / (1 << 20);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["held_bytes_per_MB"] = held / mb;
    state.counters["encoded_bytes_per_MB"] = encoded / mb;
}

std::string keys()
{
    return script_of([](int) { return std::string("key"); });
}

std::string waits()
{
    return script_of([](int) { return std::string("wait"); });
}

std::string moves()
{
    return script_of([](int n) {
        return "mouse " + std::to_string(n % 640) + ' ' + std::to_string(n % 200) + (n % 5 ? "" : "; down left");
    });
}

// As a window session records: mostly short waits between moves.
std::string recorded()
{
    return script_of([](int n) {
        return n % 3 ? "wait " + std::to_string(n % 97)
                     : "mouse " + std::to_string(n % 640) + ' ' + std::to_string(n % 200);
    });
}

std::string snaps()
{
    return script_of([](int n) { return "snap \"my pixorb-" + std::to_string(n) + ".png\""; });
}

BENCHMARK_CAPTURE(read, key lines, keys)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read, wait lines, waits)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read, mouse lines, moves)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read, a recording, recorded)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(read, snap lines, snaps)->Unit(benchmark::kMillisecond);

} // namespace
