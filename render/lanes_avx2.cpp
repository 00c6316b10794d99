// The lanes on AVX2 with FMA: four doubles a register, four registers side
// by side. With sixteen registers, the z before each step is stored rather
// than held (held, it was spilled, and ran 3 % slower).
#include <cstdint>
#include <immintrin.h>

#include "render/lanes.h"

namespace lanes_avx2 {
namespace {
constexpr int W = 4, K = 4;
#define PIXORB_LANES_FMS 1
#define PIXORB_LANES_REFILL_ALL 1
#define PIXORB_LANES_SETTLE_BOTH 1
#define PIXORB_LANES_OLD_Z_STORED 1
#define PIXORB_LANES_LARGER 1
#include "render/lanes_kernel.inc"
#undef PIXORB_LANES_LARGER
#undef PIXORB_LANES_OLD_Z_STORED
#undef PIXORB_LANES_SETTLE_BOTH
#undef PIXORB_LANES_REFILL_ALL
#undef PIXORB_LANES_FMS

inline __m256i ints(vl v) { return reinterpret_cast<__m256i>(v); }
inline __m256d reals(vd v) { return reinterpret_cast<__m256d>(v); }

// Each sum's two ends compared as floats, the two results and one test that
// neither sum's lower end is a NaN joined before they are widened to the
// doubles' lanes; one conversion back of each.
inline mask settle_both(vd lo, vd hi, vd lo2, vd hi2, vd& nearest, vd& nearest2)
{
    const __m128 l = _mm256_cvtpd_ps(reals(lo)), h = _mm256_cvtpd_ps(reals(hi));
    const __m128 l2 = _mm256_cvtpd_ps(reals(lo2)), h2 = _mm256_cvtpd_ps(reals(hi2));
    const __m128i same = _mm_and_si128(_mm_cmpeq_epi32(_mm_castps_si128(l), _mm_castps_si128(h)),
        _mm_cmpeq_epi32(_mm_castps_si128(l2), _mm_castps_si128(h2)));
    nearest = reinterpret_cast<vd>(_mm256_cvtps_pd(l));
    nearest2 = reinterpret_cast<vd>(_mm256_cvtps_pd(l2));
    return reinterpret_cast<vl>(_mm256_cvtepi32_epi64(_mm_and_si128(same, _mm_castps_si128(_mm_cmpord_ps(l, l2)))));
}
inline uint64_t bits(mask m) { return static_cast<uint32_t>(_mm256_movemask_pd(_mm256_castsi256_pd(ints(m)))); }
inline vd larger(vd a, vd b) { return reinterpret_cast<vd>(_mm256_max_pd(reals(a), reals(b))); }
inline vd fms(vd a, vd b, vd c) { return reinterpret_cast<vd>(_mm256_fmsub_pd(reals(a), reals(b), reals(c))); }
inline vd fmadd(vd a, vd b, vd c) { return reinterpret_cast<vd>(_mm256_fmadd_pd(reals(a), reals(b), reals(c))); }
inline vd fnmadd(vd a, vd b, vd c) { return reinterpret_cast<vd>(_mm256_fnmadd_pd(reals(a), reals(b), reals(c))); }

// For each set of a register's lanes, as indices of 32-bit halves for a
// permutation: where each lane of the set takes the next waiting point from
// (expand), and which lane each ended point comes from (compress), as
// AVX-512's instructions of those names do.
struct Shuffles {
    alignas(32) int32_t expand[1 << W][2 * W], compress[1 << W][2 * W];
};
constexpr Shuffles shuffles_for()
{
    Shuffles t {};
    for (int m = 0; m < 1 << W; ++m)
        for (long i = 0, r = 0; i < W; ++i)
            if ((m >> i & 1) != 0) {
                t.expand[m][2 * i] = static_cast<int32_t>(2 * r);
                t.expand[m][2 * i + 1] = static_cast<int32_t>(2 * r + 1);
                t.compress[m][2 * r] = static_cast<int32_t>(2 * i);
                t.compress[m][2 * r + 1] = static_cast<int32_t>(2 * i + 1);
                ++r;
            }
    return t;
}
constexpr Shuffles shuffles = shuffles_for();

inline __m256i permuted(__m256i v, const int32_t* index)
{
    return _mm256_permutevar8x32_epi32(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(index)));
}
inline __m256i load_ints(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

// As on AVX-512 (lanes_avx512.cpp), without a branch: the ended points and
// the waiting ones moved into place by permutations from a table.
[[gnu::always_inline]] inline void refill_all(
    lanes::State& s, vd (&x)[K], vd (&y)[K], vd (&a)[K], vd (&b)[K], const mask (&over)[K], long long n)
{
    const double *qa = s.qa + s.next, *qb = s.qb + s.next;
    const int64_t* qid = s.qid + s.next;
    int64_t *ended_id = s.ended_id + s.ended, *ended_count = s.ended_count + s.ended;
    const __m256i now = _mm256_set1_epi64x(n);
    __m256i id[K], first[K];
    unsigned taking[K], real[K];
#pragma GCC unroll 16
    for (long k = 0; k < K; ++k) {
        id[k] = load_ints(&s.id[k * W]);
        first[k] = load_ints(&s.first[k * W]);
        taking[k] = static_cast<unsigned>(bits(over[k]));
        real[k] = taking[k] &
            static_cast<unsigned>(bits(reinterpret_cast<vl>(_mm256_cmpgt_epi64(id[k], _mm256_set1_epi64x(-1)))));
    }
    int taken = 0, ended = 0;
#pragma GCC unroll 16
    for (long k = 0; k < K; ++k) {
        const __m256i o = ints(over[k]);
        const int32_t* c = shuffles.compress[real[k]];
        const int32_t* e = shuffles.expand[taking[k]];
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(ended_id + ended), permuted(id[k], c));
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(ended_count + ended), permuted(_mm256_sub_epi64(now, first[k]), c));
        ended += __builtin_popcount(real[k]);
        const __m256i na = permuted(load_ints(qa + taken), e), nb = permuted(load_ints(qb + taken), e);
        a[k] = reinterpret_cast<vd>(_mm256_blendv_pd(reals(a[k]), _mm256_castsi256_pd(na), _mm256_castsi256_pd(o)));
        b[k] = reinterpret_cast<vd>(_mm256_blendv_pd(reals(b[k]), _mm256_castsi256_pd(nb), _mm256_castsi256_pd(o)));
        id[k] = _mm256_blendv_epi8(id[k], permuted(load_ints(qid + taken), e), o);
        first[k] = _mm256_blendv_epi8(first[k], now, o);
        x[k] = reinterpret_cast<vd>(_mm256_andnot_pd(_mm256_castsi256_pd(o), reals(x[k])));
        y[k] = reinterpret_cast<vd>(_mm256_andnot_pd(_mm256_castsi256_pd(o), reals(y[k])));
        taken += __builtin_popcount(taking[k]);
    }
#pragma GCC unroll 16
    for (long k = 0; k < K; ++k) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&s.id[k * W]), id[k]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(&s.first[k * W]), first[k]);
    }
    s.next += taken;
    s.ended += ended;
}

bool runs_here()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
} // namespace
} // namespace lanes_avx2

namespace lanes {
extern const Kernel avx2 {"avx2", lanes_avx2::runs_here, true, lanes_avx2::float_ops, lanes_avx2::double_ops};
} // namespace lanes
