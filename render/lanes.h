// The sweep's lanes: points iterated side by side, and the vector kernels
// that move them on, one file for each instruction set (lanes_*.cpp), chosen
// at run time by what the processor has. Every lane is held in double, which
// holds every float exactly. A kernel forms each step in the vector unit's
// own arithmetic together with a bound on its error, and keeps the result
// only where that bound proves it is the 8087's (docs/vector-step.md); any
// other lane is moved on by the exact step, which the caller supplies.
#pragma once

#include <cstdint>

namespace lanes {

constexpr int most = 32; // lanes in the widest kernel

// The lanes, the points waiting to take a lane, and the points that ended.
struct alignas(64) State {
    double zx[most] {}, zy[most] {}, a[most] {}, b[most] {};
    int64_t first[most] {}; // the lane's point started after this many steps
    int64_t id[most] {}; // the caller's number for the lane's point; -1 for none
    // Waiting: a, b and number of each point, from next to end.
    const double *qa = nullptr, *qb = nullptr;
    const int64_t* qid = nullptr;
    int next = 0, end = 0;
    // Ended: the number of each point and its count of steps.
    int64_t *ended_id = nullptr, *ended_count = nullptr;
    int ended = 0;
    uint64_t steps = 0; // lane-steps taken, and those the exact step took
    uint64_t fallbacks = 0;
};

// One exact step of one lane, as the 8087 takes it.
using Exact = void (*)(double& zx, double& zy, double a, double b);

template <class Real> struct Ops {
    // Moves the lanes on, step after step: before each step, a lane whose z
    // has passed the threshold, or whose point has run `limit` steps, ends
    // (its number and count are appended to the ended points, unless it is
    // -1) and takes the next waiting point from z = 0. Returns, before such a
    // step, when fewer points wait than there are lanes. `steps` counts the
    // steps taken, across calls.
    void (*run)(State& s, double threshold, int64_t& steps, int limit, Exact exact);
    // One step of every lane, nothing tested: for the tests.
    void (*step)(State& s, Exact exact);
    int lanes; // of the State's lanes, those it moves
    // The same as step by the double step's second tier alone (see
    // docs/vector-step.md), null for float: for the tests.
    void (*second)(State& s, Exact exact) = nullptr;
};

struct Kernel {
    const char* name; // avx512, avx2, neon, simd128
    bool (*runs_here)(); // this processor has the instructions
    // The sweep takes it unless the build names another: false where it
    // measured slower than the exact step's own lanes on some picture.
    bool by_itself;
    Ops<float> f;
    Ops<double> d;
    // Where the x87 is the exact step, the double programs take the kernel
    // only if its double step measured faster than the x87's own lanes.
    bool doubles_on_x87 = false;
};

template <class Real> const Ops<Real>& ops(const Kernel& k)
{
    if constexpr (sizeof(Real) == sizeof(float))
        return k.f;
    else
        return k.d;
}

// Every kernel built into this program, the fastest first.
extern const Kernel* const built[];
extern const int built_count;

// The kernel the sweep uses: the first built kernel that runs here and
// takes itself, or none (the sweep steps lane by lane with the exact step).
// A build may name one (PIXORB_LANES); use() changes it, for tests and the
// benchmark.
const Kernel* chosen();
void use(const Kernel* k);

// Lane-steps all sweeps have taken, and those of them the exact step took
// because a kernel's bound did not settle them.
struct Counts {
    uint64_t steps, fallbacks;
};
Counts counts();
void add(uint64_t steps, uint64_t fallbacks);

} // namespace lanes
