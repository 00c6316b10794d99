// Which vector kernel the sweep uses, and the count of lane-steps the exact
// step took.
#include "render/lanes.h"

#include <atomic>

namespace lanes {

// The kernels this build holds (CMake names them, PIXORB_LANES), fastest first.
extern const Kernel avx512, avx2, neon, simd128;
const Kernel* const built[] = {
#if PIXORB_LANES_AVX512
    &avx512,
#endif
#if PIXORB_LANES_AVX2
    &avx2,
#endif
#if PIXORB_LANES_NEON
    &neon,
#endif
#if PIXORB_LANES_SIMD128
    &simd128,
#endif
    nullptr,
};
const int built_count = static_cast<int>(sizeof built / sizeof built[0]) - 1;

namespace {

const Kernel* best()
{
    for (int i = 0; i < built_count; ++i)
        if (built[i]->runs_here() && (built[i]->by_itself || PIXORB_LANES_NAMED))
            return built[i];
    return nullptr;
}

std::atomic<const Kernel*>& in_use()
{
    static std::atomic<const Kernel*> k {best()};
    return k;
}

std::atomic<uint64_t> all_steps {0}, all_fallbacks {0};

} // namespace

const Kernel* chosen() { return in_use().load(std::memory_order_relaxed); }
void use(const Kernel* k) { in_use().store(k, std::memory_order_relaxed); }

Counts counts() { return {all_steps.load(), all_fallbacks.load()}; }
void add(uint64_t steps, uint64_t fallbacks)
{
    all_steps.fetch_add(steps, std::memory_order_relaxed);
    all_fallbacks.fetch_add(fallbacks, std::memory_order_relaxed);
}

} // namespace lanes
