/*
 * rice_lanes.h - two doubles as one value, for the densities the closed
 * forms evaluate a panel at a time and the walks' bounds a block at a
 * time, and where the CPU has it four (internal to the rice library).
 *
 * Each operation acts on the two lanes apart, as the same operation on
 * doubles would: addition, subtraction, multiplication, division and
 * square root each rounded once to a double in the host's mode (SSE2's
 * packed instructions, which read the same MXCSR as the scalar ones, or
 * two scalar operations where SSE2 is not there).  No operation is
 * fused, so a lane's value is bit for bit that of the same steps on a
 * double, and every bound derived for a scalar evaluation holds for each
 * lane.  The bit operations serve rice_exp_neg's exact scaling by a power
 * of two.
 */
#ifndef TESSARY_RICE_LANES_H
#define TESSARY_RICE_LANES_H

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define RICE_LANES_SSE2 1
#endif

/* The lanes in a value. */
constexpr int RICE_LANES = 2;

/* Four lanes, for a loop compiled for AVX2 apart (RICE_LANES4_TARGET, with
 * AVX2's packed operations: the same MXCSR, and nothing fused, as every
 * build of the core sets -ffp-contract=off, cmake/TessaryFlags.cmake) and
 * taken only where the CPU and its OS run AVX2
 * (rice_lanes4_available): x86-64 under GCC or clang, not on Windows,
 * where GCC cannot align the stack for 32-byte values (a loop's arrays of
 * them would fault). */
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#include <immintrin.h>
#define RICE_LANES4 1
#define RICE_LANES4_TARGET [[gnu::target("avx2")]]
inline bool rice_lanes4_available() { return __builtin_cpu_supports("avx2"); }
#endif

#ifdef RICE_LANES_SSE2

struct rice_lanes {
    __m128d v;
};
inline rice_lanes rice_lanes_load(const double *p) { return {_mm_loadu_pd(p)}; }
inline void rice_lanes_store(double *p, rice_lanes a) { _mm_storeu_pd(p, a.v); }
inline rice_lanes rice_lanes_of(double x) { return {_mm_set1_pd(x)}; }
inline rice_lanes operator+(rice_lanes a, rice_lanes b) { return {_mm_add_pd(a.v, b.v)}; }
inline rice_lanes operator-(rice_lanes a, rice_lanes b) { return {_mm_sub_pd(a.v, b.v)}; }
inline rice_lanes operator*(rice_lanes a, rice_lanes b) { return {_mm_mul_pd(a.v, b.v)}; }
inline rice_lanes operator/(rice_lanes a, rice_lanes b) { return {_mm_div_pd(a.v, b.v)}; }
inline rice_lanes rice_lanes_sqrt(rice_lanes a) { return {_mm_sqrt_pd(a.v)}; }
/* Whether every lane is >= b (false for a NaN). */
inline bool rice_lanes_all_ge(rice_lanes a, double b) {
    return _mm_movemask_pd(_mm_cmpge_pd(a.v, _mm_set1_pd(b))) == 3;
}
/* 2^(1023 - (bits(t) - bits(shift))) for t = shift + k, k an integer in
 * [0, 2^11): the power of two 2^-k, built from its exponent field. */
inline rice_lanes rice_lanes_pow2_neg(rice_lanes t, double shift) {
    const __m128i k = _mm_sub_epi64(_mm_castpd_si128(t.v), _mm_castpd_si128(_mm_set1_pd(shift)));
    const __m128i e = _mm_sub_epi64(_mm_set1_epi64x(1023), k);
    return {_mm_castsi128_pd(_mm_slli_epi64(e, 52))};
}

#else

struct rice_lanes {
    double v[RICE_LANES];
};
inline rice_lanes rice_lanes_load(const double *p) { return {{p[0], p[1]}}; }
inline void rice_lanes_store(double *p, rice_lanes a) {
    p[0] = a.v[0];
    p[1] = a.v[1];
}
inline rice_lanes rice_lanes_of(double x) { return {{x, x}}; }
inline rice_lanes operator+(rice_lanes a, rice_lanes b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1]}}; }
inline rice_lanes operator-(rice_lanes a, rice_lanes b) { return {{a.v[0] - b.v[0], a.v[1] - b.v[1]}}; }
inline rice_lanes operator*(rice_lanes a, rice_lanes b) { return {{a.v[0] * b.v[0], a.v[1] * b.v[1]}}; }
inline rice_lanes operator/(rice_lanes a, rice_lanes b) { return {{a.v[0] / b.v[0], a.v[1] / b.v[1]}}; }
inline rice_lanes rice_lanes_sqrt(rice_lanes a) { return {{std::sqrt(a.v[0]), std::sqrt(a.v[1])}}; }
inline bool rice_lanes_all_ge(rice_lanes a, double b) { return a.v[0] >= b && a.v[1] >= b; }
inline double rice_lanes_pow2_neg(double t, double shift);
inline rice_lanes rice_lanes_pow2_neg(rice_lanes t, double shift) {
    return {{rice_lanes_pow2_neg(t.v[0], shift), rice_lanes_pow2_neg(t.v[1], shift)}};
}

#endif

/* rice_lanes_pow2_neg on a double, for code on either. */
inline double rice_lanes_pow2_neg(double t, double shift) {
    std::uint64_t tb, sb;
    std::memcpy(&tb, &t, sizeof tb);
    std::memcpy(&sb, &shift, sizeof sb);
    const std::uint64_t bits = (std::uint64_t{1023} - (tb - sb)) << 52;
    double r;
    std::memcpy(&r, &bits, sizeof r);
    return r;
}

/* The square root of a double, for code on either. */
inline double rice_lanes_sqrt(double x) { return std::sqrt(x); }

/* A constant as a double or as the lanes, for code on either. */
template <class T> T rice_lanes_as(double x);
template <> inline double rice_lanes_as<double>(double x) { return x; }
template <> inline rice_lanes rice_lanes_as<rice_lanes>(double x) { return rice_lanes_of(x); }

/* A double with the lanes: as if it were broadcast first. */
inline rice_lanes operator+(double a, rice_lanes b) { return rice_lanes_of(a) + b; }
inline rice_lanes operator+(rice_lanes a, double b) { return a + rice_lanes_of(b); }
inline rice_lanes operator-(double a, rice_lanes b) { return rice_lanes_of(a) - b; }
inline rice_lanes operator-(rice_lanes a, double b) { return a - rice_lanes_of(b); }
inline rice_lanes operator*(double a, rice_lanes b) { return rice_lanes_of(a) * b; }
inline rice_lanes operator*(rice_lanes a, double b) { return a * rice_lanes_of(b); }
inline rice_lanes operator/(double a, rice_lanes b) { return rice_lanes_of(a) / b; }
inline rice_lanes operator/(rice_lanes a, double b) { return a / rice_lanes_of(b); }

#endif
