// The lanes on AVX-512 (F, DQ, VL, BW) with FMA: eight doubles a register,
// four registers side by side.
#include <cstdint>
#include <immintrin.h>

#include "render/lanes.h"

namespace lanes_avx512 {
namespace {
constexpr int W = 8, K = 4;
#define PIXORB_LANES_FMS 1
#include "render/lanes_kernel.inc"
#undef PIXORB_LANES_FMS

// The conversions in their masked forms, with every lane on: the plain ones
// leave their unused source undefined, which GCC's sanitizer builds take
// for a read of an uninitialised value.
constexpr __mmask8 all = 0xFF;

// The two ends compared as floats, in a mask register: one conversion back.
inline vl settle(vd lo, vd hi, vd& nearest)
{
    const __m256 l = _mm512_maskz_cvtpd_ps(all, lo), h = _mm512_maskz_cvtpd_ps(all, hi);
    const __mmask8 same =
        _mm256_cmpeq_epi32_mask(_mm256_castps_si256(l), _mm256_castps_si256(h)) & _mm256_cmp_ps_mask(l, l, _CMP_ORD_Q);
    nearest = reinterpret_cast<vd>(_mm512_maskz_cvtps_pd(all, l));
    return reinterpret_cast<vl>(_mm512_movm_epi64(same));
}
inline uint64_t bits(vl mask) { return _mm512_movepi64_mask(reinterpret_cast<__m512i>(mask)); }
inline vd fms(vd a, vd b, vd c) { return reinterpret_cast<vd>(_mm512_fmsub_pd(a, b, c)); }

// The lanes that end hand their point on and take the next waiting ones
// without a branch: the ended points compressed into place, the waiting ones
// expanded into the lanes they take. Both through registers: this set's
// compressing stores run slowly on some processors. The queue holds at least
// eight more points than any group takes, and the ended points room for
// eight more.
inline void refill(lanes::State& s, vd& x, vd& y, vd& a, vd& b, vl& first, vl& id, vl over, long long n)
{
    const auto m = static_cast<__mmask8>(bits(over));
    const auto ids = reinterpret_cast<__m512i>(id);
    const __mmask8 real = m & _mm512_cmpge_epi64_mask(ids, _mm512_setzero_si512());
    const __m512i now = _mm512_set1_epi64(n);
    const __m512i counts = _mm512_sub_epi64(now, reinterpret_cast<__m512i>(first));
    _mm512_storeu_si512(s.ended_id + s.ended, _mm512_maskz_compress_epi64(real, ids));
    _mm512_storeu_si512(s.ended_count + s.ended, _mm512_maskz_compress_epi64(real, counts));
    s.ended += __builtin_popcount(real);
    a = reinterpret_cast<vd>(_mm512_mask_expand_pd(a, m, _mm512_loadu_pd(s.qa + s.next)));
    b = reinterpret_cast<vd>(_mm512_mask_expand_pd(b, m, _mm512_loadu_pd(s.qb + s.next)));
    id = reinterpret_cast<vl>(_mm512_mask_expand_epi64(ids, m, _mm512_loadu_si512(s.qid + s.next)));
    first = reinterpret_cast<vl>(_mm512_mask_mov_epi64(reinterpret_cast<__m512i>(first), m, now));
    x = reinterpret_cast<vd>(_mm512_maskz_mov_pd(static_cast<__mmask8>(~m), x));
    y = reinterpret_cast<vd>(_mm512_maskz_mov_pd(static_cast<__mmask8>(~m), y));
    s.next += __builtin_popcount(m);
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
extern const Kernel avx512 {"avx512", lanes_avx512::lanes_here, lanes_avx512::runs_here, true, lanes_avx512::float_ops,
    lanes_avx512::double_ops};
} // namespace lanes
