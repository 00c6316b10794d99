// The sweep of the web build, under node (build-web/sweep_bench [ROUNDS]):
// each program's first picture and the heaviest pixorb3 picture on one core,
// with the build's vector kernel and lane by lane with the exact step, taken
// in turn ROUNDS times (default 9) in one process after one untimed sweep
// each; the median and the best of each, and the share of the kernel's
// lane-steps that its bound left to the exact step. Run by hand, never by
// the tests.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pc/machine/machine.h"
#include "render/lanes.h"
#include "render/render.h"

namespace {

struct Picture {
    const char* name;
    void (*sweep)();
};

const Picture pictures[] = {
    {"pixorb", [] { sweep_on(1, pixorb_view, 0.0, 0.0, 1.0, 1.0); }},
    {"pixorb2", [] { sweep_on(1, pixorb2_view, 0.0, 0.0, 1.0, 1.0); }},
    {"pixorb3", [] { sweep_on(1, pixorb3_view, 0.0F, 0.0F, 1.0F, 1.0F); }},
    {"pixorb4", [] { sweep_on(1, pixorb4_view, 0.0F, 0.0F, 1.0F, 1.0F); }},
    {"pixorb3 after three centre clicks", [] { sweep_on(1, pixorb3_view, 0.0F, 0.0F, 0.125F, 0.125F); }},
};

double milliseconds(const Picture& p)
{
    const auto start = std::chrono::steady_clock::now();
    p.sweep();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    pc::reset();
    std::vector<const lanes::Kernel*> paths(lanes::built, lanes::built + lanes::built_count);
    paths.push_back(nullptr); // the exact step alone
    std::printf("ms a picture on one core, median (best) of %d\n%-34s", rounds, "");
    for (const lanes::Kernel* k : paths)
        std::printf("%18s", k != nullptr ? k->name : "scalar");
    std::printf("%14s\n", "exact steps");
    for (const Picture& p : pictures) {
        std::vector<std::vector<double>> times(paths.size());
        const lanes::Counts before = lanes::counts();
        for (const lanes::Kernel* k : paths) { // untimed: V8 optimises code again once it has run a while
            lanes::use(k);
            p.sweep();
        }
        for (int r = 0; r < rounds; ++r)
            for (size_t i = 0; i < paths.size(); ++i) {
                lanes::use(paths[i]);
                times[i].push_back(milliseconds(p));
            }
        std::printf("%-34s", p.name);
        for (std::vector<double>& t : times) {
            std::sort(t.begin(), t.end());
            std::printf("%10.2f (%5.2f)", t[t.size() / 2], t[0]);
        }
        const lanes::Counts after = lanes::counts();
        if (after.steps != before.steps)
            std::printf("%14.1e",
                static_cast<double>(after.fallbacks - before.fallbacks) /
                    static_cast<double>(after.steps - before.steps));
        std::printf("\n");
    }
}
