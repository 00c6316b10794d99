// The lanes on AVX-512 (F, DQ, VL, BW) with FMA: eight doubles a register,
// four registers side by side.
#include <cstdint>
#include <immintrin.h>

#include "render/lanes.h"

namespace lanes_avx512 {
namespace {
constexpr int W = 8, K = 4;
#define PIXORB_LANES_FMS 1
#define PIXORB_LANES_MASK __mmask8
#define PIXORB_LANES_REFILL_ALL 1
#define PIXORB_LANES_SETTLE_BOTH 1
#define PIXORB_LANES_LARGER 1
#include "render/lanes_kernel.inc"
#undef PIXORB_LANES_LARGER
#undef PIXORB_LANES_SETTLE_BOTH
#undef PIXORB_LANES_REFILL_ALL
#undef PIXORB_LANES_MASK
#undef PIXORB_LANES_FMS

inline __m512i ints(vl v) { return reinterpret_cast<__m512i>(v); }
inline __m512d reals(vd v) { return reinterpret_cast<__m512d>(v); }

inline mask above(vd v, vd t) { return _mm512_cmp_pd_mask(reals(v), reals(t), _CMP_GT_OQ); }
inline mask equal(vl a, vl b) { return _mm512_cmpeq_epi64_mask(ints(a), ints(b)); }
inline mask from_vector(vl m) { return _mm512_movepi64_mask(ints(m)); }
inline uint64_t bits(mask m) { return m; }

// The conversions in their masked forms, with every lane on: the plain ones
// leave their unused source undefined, which GCC's sanitizer builds take
// for a read of an uninitialised value.
constexpr __mmask8 all = 0xFF;

// Each sum's two ends compared as floats, in mask registers, one compare
// masked by the other; one test that neither sum's lower end is a NaN, and
// one conversion back of each.
inline mask settle_both(vd lo, vd hi, vd lo2, vd hi2, vd& nearest, vd& nearest2)
{
    const __m256 l = _mm512_maskz_cvtpd_ps(all, reals(lo)), h = _mm512_maskz_cvtpd_ps(all, reals(hi));
    const __m256 l2 = _mm512_maskz_cvtpd_ps(all, reals(lo2)), h2 = _mm512_maskz_cvtpd_ps(all, reals(hi2));
    const __mmask8 ordered = _mm256_cmp_ps_mask(l, l2, _CMP_ORD_Q);
    const __mmask8 same = _mm256_mask_cmpeq_epi32_mask(ordered, _mm256_castps_si256(l), _mm256_castps_si256(h));
    nearest = reinterpret_cast<vd>(_mm512_maskz_cvtps_pd(all, l));
    nearest2 = reinterpret_cast<vd>(_mm512_maskz_cvtps_pd(all, l2));
    return _mm256_mask_cmpeq_epi32_mask(same, _mm256_castps_si256(l2), _mm256_castps_si256(h2));
}
inline vd larger(vd a, vd b) { return reinterpret_cast<vd>(_mm512_maskz_max_pd(all, reals(a), reals(b))); }
inline vd fms(vd a, vd b, vd c) { return reinterpret_cast<vd>(_mm512_fmsub_pd(reals(a), reals(b), reals(c))); }
inline vd fmadd(vd a, vd b, vd c) { return reinterpret_cast<vd>(_mm512_fmadd_pd(reals(a), reals(b), reals(c))); }
inline vd fnmadd(vd a, vd b, vd c) { return reinterpret_cast<vd>(_mm512_fnmadd_pd(reals(a), reals(b), reals(c))); }

// The lanes that end hand their point on and take the next waiting ones
// without a branch: the ended points compressed into place, the waiting ones
// expanded into the lanes they take. Both through registers: this set's
// compressing stores run slowly on some processors. Every register's place
// in the queue and among the ended points is counted from the masks alone,
// so that the registers do not wait for one another. The queue holds at
// least eight more points than any register takes, and the ended points
// room for eight more.
[[gnu::always_inline]] inline void refill_all(
    lanes::State& s, vd (&x)[K], vd (&y)[K], vd (&a)[K], vd (&b)[K], const mask (&over)[K], long long n)
{
    const double *qa = s.qa + s.next, *qb = s.qb + s.next;
    const int64_t* qid = s.qid + s.next;
    int64_t *ended_id = s.ended_id + s.ended, *ended_count = s.ended_count + s.ended;
    const __m512i now = _mm512_set1_epi64(n);
    __m512i id[K], first[K];
    __mmask8 real[K];
#pragma GCC unroll 16
    for (long k = 0; k < K; ++k) {
        id[k] = _mm512_loadu_si512(&s.id[k * W]);
        first[k] = _mm512_loadu_si512(&s.first[k * W]);
        real[k] = _mm512_mask_cmpge_epi64_mask(over[k], id[k], _mm512_setzero_si512());
    }
    int taken = 0, ended = 0;
#pragma GCC unroll 16
    for (long k = 0; k < K; ++k) {
        const __mmask8 m = over[k];
        _mm512_storeu_si512(ended_id + ended, _mm512_maskz_compress_epi64(real[k], id[k]));
        _mm512_storeu_si512(ended_count + ended, _mm512_maskz_compress_epi64(real[k], _mm512_sub_epi64(now, first[k])));
        ended += __builtin_popcount(real[k]);
        a[k] = reinterpret_cast<vd>(_mm512_mask_expand_pd(reals(a[k]), m, _mm512_loadu_pd(qa + taken)));
        b[k] = reinterpret_cast<vd>(_mm512_mask_expand_pd(reals(b[k]), m, _mm512_loadu_pd(qb + taken)));
        id[k] = _mm512_mask_expand_epi64(id[k], m, _mm512_loadu_si512(qid + taken));
        first[k] = _mm512_mask_mov_epi64(first[k], m, now);
        x[k] = reinterpret_cast<vd>(_mm512_maskz_mov_pd(static_cast<__mmask8>(~m), reals(x[k])));
        y[k] = reinterpret_cast<vd>(_mm512_maskz_mov_pd(static_cast<__mmask8>(~m), reals(y[k])));
        taken += __builtin_popcount(m);
    }
#pragma GCC unroll 16
    for (long k = 0; k < K; ++k) {
        _mm512_storeu_si512(&s.id[k * W], id[k]);
        _mm512_storeu_si512(&s.first[k * W], first[k]);
    }
    s.next += taken;
    s.ended += ended;
}

bool runs_here()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("fma");
}
} // namespace
} // namespace lanes_avx512

namespace lanes {
extern const Kernel avx512 {"avx512", lanes_avx512::runs_here, true, lanes_avx512::float_ops, lanes_avx512::double_ops};
} // namespace lanes
