/*
 * rice_pdf_bounds(x, nu, sigma, lo, hi), rice_pdf_bounds_block(x, n, nu, sigma,
 *   lo, hi, ok)
 *
 * Method: where rice_pdf sums its power series, its value is fl(F s_e):
 *   F = rice_pdf_series_factor(x, nu, s2), formed here by the same
 *   function and so the same double, and s_e the series' sum, each term
 *   pow(m, i)/(i!)^2 from pow.  A product with F >= 0 is monotone in its
 *   other factor, so s_lo <= s_e <= s_hi gives fl(F s_lo) <= rice_pdf <=
 *   fl(F s_hi) on the very double rice_pdf returns.  s_lo and s_hi come
 *   from the same series with each term from the one before (a product
 *   with m/i^2: no pow), stopped where rice_pdf's series is proved to
 *   stop, and widened by its proved distance from s_e.  Where rice_pdf
 *   takes its scaled form, at once (z >= 70) or where its series
 *   overflows (z in [69, 70), past 100 terms), its value is formed here
 *   by its own operations (steps 7 and 8), the factor h two points at a
 *   time in a block.
 *
 * Special cases (false: no bounds; the caller evaluates rice_pdf):
 *   x <= 0 or NaN, or z = |nu| x/s2 not finite
 *   z >= 70 -> lo = hi = rice_pdf's value (step 7), unless not finite
 *   z in [69, 70) and the series past 100 terms -> lo = hi = rice_pdf's
 *     scaled value (step 8), unless not finite
 *   F not finite
 *   a term within its error of 1e-8, where the two series might stop at
 *     different terms
 *   more than 100 terms below z = 69 (none there, step 1), or a stop by
 *     the 100th with m above 1209 (none, step 1)
 *   m = z^2/4 below 2^-60 (nu = 0 among them) -> lo = hi = fl(F * 1),
 *     rice_pdf's value itself (its sum is exactly 1, below)
 *
 * Error bound.  u = 2^-53, tau_i = m^i/(i!)^2 in exact arithmetic, m =
 *   fl(fl(z z) 0.25) the one double both series take.  Assumptions: round
 *   to nearest (the callers check the host's mode, host/rice_fp_mode.cpp),
 *   and pow(m, i) within 2^-44 relative where its result is normal, or
 *   2^-1074 absolute where it is not, as density/rice_cheap_pdf.cpp
 *   assumes and measures for glibc and for mingw-w64's x87 pow at 53 and
 *   64 bits (the test windows_libm_x87); near the top of the range, that
 *   its result is finite (and so within 2^-44) where m^i <= 2^1024 (1 -
 *   2^-43), and +inf where m^i >= 2^1025, as for any pow within 2^-44 of
 *   its value or overflowing.  No bound below reads exp: F's bits are
 *   rice_pdf's whatever exp returns.
 *   0. m < 2^-60: rice_pdf's first term T_1 = pow(m, 1) <= m (1 + 2^-44)
 *      + 2^-1074 < u is below 1e-8, so its sum is fl(1 + T_1) = 1.
 *   1. rice_pdf's terms, m >= 2^-60: T_i = fl(pow(m, i)/fl(F_i^2)), F_i
 *      = fl(i F_(i-1)) = i! (1 + phi_i), |phi_i| <= 1.001 i u (exact up
 *      to 22!), so T_i = tau_i (1 + e_i), |e_i| <= E_i = 2^-44 + (2i +
 *      3) u (pow; the square and its rounding; the division, or from
 *      i = 99, where F_i^2 overflows, the two divisions): every term
 *      up to the one that stops the series is normal, as tau_i >= 1e-8
 *      (1 - 1e-12) before it and tau_n >= tau_(n-1) m/n^2 > 2^-100 (n <=
 *      100).  Below z = 69 the series stops by n = 100 (tau_i grows
 *      with m, and at z = 69 tau_100 is 4.2e-9; a longer series there
 *      is left undecided, finish's test of m against 1190.25).  No pow
 *      overflows where it stops by n = 100 with m <= 1209: m^i <=
 *      1209^100 < 0.973 * 2^1024.
 *   2. rice_pdf's sum: s_e = T_0 + T_1 + ... + T_n in order, T_0 = 1, n
 *      the first i >= 1 with T_i < 1e-8 (added, then the stop): positive
 *      terms, n roundings, so s_e lies within (1 -+ u)^n of sum T_i.
 *   3. Ours: r_0 = 1, and two terms a round from r = r_(i-1): k_j =
 *      fl(m W_j), W_j = fl(1/j^2) (j^2 exact), r_i = fl(r k_i) and
 *      r_(i+1) = fl(r fl(k_i k_(i+1))): three roundings an index, so r_i =
 *      tau_i (1 + h_i), |h_i| <= (1 + u)^(3i) - 1 <= 3.01 i u.  s~ sums
 *      the odd terms in one sum and the even ones in another, in order,
 *      then adds the two: at most n roundings on each term's way.
 *   4. The stop.  T_i <= r_i (1 + E_i)/(1 - 3.01 i u), so r_i < 1e-8 (1 -
 *      E_i - 3.01 i u) = BELOW_i proves T_i < 1e-8; T_i >= r_i (1 - E_i)/
 *      (1 + 3.01 i u), so r_i >= 1e-8 (1 + 2 (E_i + 3.01 i u)) = ABOVE_i
 *      proves T_i >= 1e-8.  Each threshold is formed with 8u more of
 *      margin than its own roundings need (ABOVE_i <= 1e-8 (1 + 3e-13), so
 *      a round whose two terms are at or above 2e-8 stops neither).
 *      Between them: false.  So both series end at the same n.
 *   5. Assembly: sum T_i <= (1 + E_n) sum tau_i (E_i rises with i) <= (1 +
 *      E_n)/(1 - 3.01 n u) sum r_i, and the same below, so with steps 2
 *      and 3,
 *        s_e / s~ in [1 - RHO(n), 1 + RHO(n)],  RHO(n) = 2^-44 + (7.1 n + 4) u
 *      ((1 + u)^n/(1 - u)^n <= 1 + 2.001 n u, 1/(1 - 3.01 n u) <= 1 +
 *      3.011 n u, (1 + E_n) = 1 + 2^-44 + (2n + 3) u: together 2^-44 +
 *      (7.012 n + 3) u and products below 1e-25).  RHO(n) <= 1.37e-13.
 *      s_hi = fl(s~ fl(1 + RHO + 4u)) >= s~ (1 + RHO + 3u)(1 - u) >= s~ (1
 *      + RHO) and s_lo = fl(s~ fl(1 - RHO - 4u)) <= s~ (1 - RHO - 3.5u)(1
 *      + u) <= s~ (1 - RHO).
 *   6. lo = fl(F s_lo) <= fl(F s_e) <= fl(F s_hi) = hi: rounding is
 *      monotone, F >= 0.
 *   7. The scaled form, 70 <= z < inf, where rice_pdf takes it at once:
 *      its value is e h, or 0 * x where e = 0, with e = exp(-q), q =
 *      fl(fl(r r)/fl(s2 + s2)), r = fl(|x| - |nu|), h = fl(fl(x B)/s2), B =
 *      rice_pdf_i0_scaled(z).  Here it is formed by the very functions
 *      rice_pdf's factors are made of (rice_pdf_scaled_e and
 *      rice_pdf_scaled_h, rice_pdf_scaled.h: the same exp), so lo = hi =
 *      rice_pdf's double,
 *      whatever exp returns; false where it is not finite.
 *   8. z in [69, 70), where rice_pdf sums its series but that may
 *      overflow: m >= 1190.25 (fl(z z) >= 4761, exact).  Where step 4
 *      proves T_i >= 1e-8 for every i <= 100, the series does not stop
 *      by its 100th term, and T_101 = +inf as pow(m, 101) = +inf (m^101
 *      >= 1190.25^101 > 2^1031; a quotient of +inf by finite factorials
 *      is +inf), unless pow(m, 100) overflowed already (possible from m
 *      = 1209.34 on, where step 4's reading of T_100, which takes pow
 *      within 2^-44, need not hold, and the overflow ends the series all
 *      the same; no pow(m, i) with i < 100 overflows below m = 1225):
 *      either way rice_pdf's series
 *      returns +inf and rice_pdf takes its scaled form, formed here as in
 *      step 7 (lo = hi).  Where step 4 finds the stop at n <= 100, steps
 *      5 and 6 hold, with m <= 1209 for step 1 (always so: the stop at
 *      100 ends at m = 1200.6).
 *
 * Accuracy: hi/lo - 1 <= 2.8e-13 where the product is normal; that
 *   lo <= rice_pdf <= hi holds is checked against rice_pdf itself, at
 *   random points, where its series stops one term earlier or later, and
 *   over z in [69, 70) (tests/density/rice_pdf_bounds_test.cpp).
 *
 * Cost: one exp and about 3 flops a term, against rice_pdf's pow a term;
 *   in the scaled form, rice_pdf's own.  rice_pdf_bounds_block takes up to
 *   eight points, two a value (host/rice_lanes.h: each lane the scalar
 *   operations' very values), through the series' rounds until a term of
 *   either comes near the stop, each then finishing alone, or through h
 *   in the scaled form.  Where the CPU runs AVX2 (on x86-64 but Windows,
 *   host/rice_lanes.h) a block of four or eight
 *   points takes the series' rounds four a value instead, both quads
 *   together until a term of any point comes near the stop, then each
 *   quad its last rounds with its lanes apart (finish4): about a third
 *   less time a point at z = 10 to 40.  A point finishes the rounds it
 *   has left by the same operations as finish, so where it leaves the
 *   shared rounds changes none of its values: its bounds are
 *   rice_pdf_bounds' doubles either way.
 */
#include "density/rice_pdf_bounds.h"

#include "density/rice_pdf_scaled.h"
#include "host/rice_lanes.h"

#include <array>
#include <cmath>

namespace {

constexpr double U = 0x1p-53;
/* pow's allowance (relative, where normal). */
constexpr double POW_ERR = 0x1p-44;
/* Terms i <= 100 at most, in rounds up to MAX_TERMS - 2: below z = 69
 * the series stops by then (step 1). */
constexpr int MAX_TERMS = 101;
/* From z = 69 (m = 1190.25) a series past 100 terms overflows and
 * rice_pdf takes its scaled form (step 8); up to m = 1209 a series that
 * stops by its 100th term has no pow overflow (step 1). */
constexpr double M_BAND = 1190.25;
constexpr double M_FINITE = 1209;
/* Below this m the sum is exactly 1 (step 0). */
constexpr double M_ONE = 0x1p-60;
/* Above every ABOVE_i of step 4 (at most 1e-8 (1 + 3e-13)). */
constexpr double FAR_ABOVE = 2e-8;
/* RHO(n) = 2^-44 + (7.1 n + 4) u (step 5), and the widening's 4u. */
constexpr double RHO_PER_TERM = 7.1 * U;
constexpr double RHO_FIXED = POW_ERR + 4 * U;
constexpr double WIDEN = 4 * U;

/* E_i + 3.01 i u of step 4, with the thresholds' 8u of margin. */
constexpr double stop_err(int i) { return POW_ERR + (2 * i + 3) * U + 3.01 * i * U + 8 * U; }

struct stop_table {
    std::array<double, MAX_TERMS + 1> inv_sq, below, above;
};

constexpr stop_table make_stop_table() {
    stop_table t{};
    for (int i = 1; i <= MAX_TERMS; i++) {
        t.inv_sq[i] = 1.0 / (static_cast<double>(i) * i);
        t.below[i] = RICE_PDF_SERIES_TOL * (1 - stop_err(i));
        t.above[i] = RICE_PDF_SERIES_TOL * (1 + 2 * stop_err(i));
    }
    return t;
}
constexpr stop_table STOP = make_stop_table();

} // namespace

namespace {

/* What a point's bounds need before its series: F and m, and whether it
 * is done already (step 0) or cannot be bounded; in the scaled form (step
 * 7), e in f and z in m. */
struct point_start {
    enum { SERIES, SCALED, DONE, NONE } kind;
    double f, m;
};
[[gnu::always_inline]] inline point_start start_of(double x, double nu, double s2, double *lo,
                                                   double *hi) {
    if (!(x > 0))
        return {point_start::NONE, 0, 0};
    const double z = rice_pdf_z(x, nu, s2);
    if (z >= RICE_PDF_SERIES_Z_MAX && z < INFINITY) { /* step 7 */
        return {point_start::SCALED, rice_pdf_scaled_e(x, nu, s2), z};
    }
    if (!(z >= 0 && z < RICE_PDF_SERIES_Z_MAX))
        return {point_start::NONE, 0, 0};
    const double f = rice_pdf_series_factor(x, nu, s2);
    if (!(f < INFINITY))
        return {point_start::NONE, 0, 0};
    const double m = rice_pdf_series_m(z);
    if (m < M_ONE) { /* step 0 */
        *lo = *hi = f * 1.0;
        return {point_start::DONE, f, m};
    }
    return {point_start::SERIES, f, m};
}

/* One round of steps 3 and 4 where neither of its terms comes near the
 * stop, on a double or on two lanes: r_i and r_(i+1) both from r =
 * r_(i-1), added to the odd and the even sums; false (nothing changed)
 * where a term may. */
inline bool all_far(double r) { return r >= FAR_ABOVE; }
inline bool all_far(rice_lanes r) { return rice_lanes_all_ge(r, FAR_ABOVE); }
template <class T> bool far_round(T m, int i, T *r, T *s_even, T *s_odd) {
    const T k1 = m * STOP.inv_sq[i], k2 = m * STOP.inv_sq[i + 1];
    const T r1 = *r * k1, r2 = *r * (k1 * k2);
    if (!(all_far(r1) && all_far(r2)))
        return false;
    *s_odd = *s_odd + r1;
    *s_even = *s_even + r2;
    *r = r2;
    return true;
}

#ifdef RICE_LANES4
/* The rounds of step 3 where no point of the block comes near the stop,
 * four points a value (AVX2), both quads of the block side by side: each
 * lane far_round's very operations, in the same order, and its test (>=,
 * false for a NaN), no round taken in part.  A block of four repeats its
 * quad as the spare.  r, s_even and s_odd of the n points (4 or 8) to rv,
 * ev and ov; returns the first round not taken. */
RICE_LANES4_TARGET int far_rounds4(const double *mv, int n, double *rv, double *ev, double *ov) {
    constexpr int QUADS = RICE_PDF_BOUNDS_BLOCK / 4;
    const int quads = n / 4;
    __m256d m[QUADS], r[QUADS], s_even[QUADS], s_odd[QUADS];
    for (int k = 0; k < QUADS; k++) {
        m[k] = _mm256_loadu_pd(mv + 4 * (k < quads ? k : quads - 1)); /* a spare repeats */
        r[k] = _mm256_set1_pd(1);
        s_even[k] = _mm256_set1_pd(1);
        s_odd[k] = _mm256_set1_pd(0);
    }
    const __m256d far = _mm256_set1_pd(FAR_ABOVE);
    int i = 1;
    while (i < MAX_TERMS) {
        __m256d r1[QUADS], r2[QUADS];
        int all = 0xf;
        for (int k = 0; k < QUADS; k++) {
            const __m256d k1 = _mm256_mul_pd(m[k], _mm256_set1_pd(STOP.inv_sq[i]));
            const __m256d k2 = _mm256_mul_pd(m[k], _mm256_set1_pd(STOP.inv_sq[i + 1]));
            r1[k] = _mm256_mul_pd(r[k], k1);
            r2[k] = _mm256_mul_pd(r[k], _mm256_mul_pd(k1, k2));
            all &= _mm256_movemask_pd(_mm256_cmp_pd(r1[k], far, _CMP_GE_OQ)) &
                   _mm256_movemask_pd(_mm256_cmp_pd(r2[k], far, _CMP_GE_OQ));
        }
        if (all != 0xf)
            break;
        for (int k = 0; k < QUADS; k++) {
            s_odd[k] = _mm256_add_pd(s_odd[k], r1[k]);
            s_even[k] = _mm256_add_pd(s_even[k], r2[k]);
            r[k] = r2[k];
        }
        i += 2;
    }
    for (int k = 0; k < quads; k++) {
        _mm256_storeu_pd(rv + 4 * k, r[k]);
        _mm256_storeu_pd(ev + 4 * k, s_even[k]);
        _mm256_storeu_pd(ov + 4 * k, s_odd[k]);
    }
    return i;
}

/* finish on a quad from round i on, each lane finish's very steps: a far
 * round (far_round's) or a near one, its terms added, its stop and its
 * undecided test, each lane's sums and r changed only where finish's
 * would be, and no more rounds for a lane once it stops or cannot tell;
 * then step 5's widening and step 6's products, as finish forms them.
 * f the quad's F, m its m; ok false where finish returns false for its
 * stop (lo and hi are then left as they fall); returns the lanes whose
 * series goes past 100 terms, where finish takes step 8 (ok unset). */
RICE_LANES4_TARGET int finish4(const double *f, const double *mv, int i, const double *rv,
                                const double *ev, const double *ov, double *lo, double *hi,
                                bool *ok) {
    const __m256d m = _mm256_loadu_pd(mv), far = _mm256_set1_pd(FAR_ABOVE);
    __m256d r = _mm256_loadu_pd(rv), s_even = _mm256_loadu_pd(ev), s_odd = _mm256_loadu_pd(ov);
    const __m256d none = _mm256_setzero_pd();
    __m256d live = _mm256_cmp_pd(none, none, _CMP_EQ_OQ); /* every lane */
    __m256d failed = none, n = none;
    for (; i < MAX_TERMS && _mm256_movemask_pd(live) != 0; i += 2) {
        const __m256d k1 = _mm256_mul_pd(m, _mm256_set1_pd(STOP.inv_sq[i]));
        const __m256d k2 = _mm256_mul_pd(m, _mm256_set1_pd(STOP.inv_sq[i + 1]));
        const __m256d r1 = _mm256_mul_pd(r, k1), r2 = _mm256_mul_pd(r, _mm256_mul_pd(k1, k2));
        const __m256d both_far = _mm256_and_pd(
            live, _mm256_and_pd(_mm256_cmp_pd(r1, far, _CMP_GE_OQ),
                                _mm256_cmp_pd(r2, far, _CMP_GE_OQ)));
        const __m256d near = _mm256_andnot_pd(both_far, live);
        s_odd = _mm256_blendv_pd(s_odd, _mm256_add_pd(s_odd, r1), live);
        const __m256d stop1 =
            _mm256_and_pd(near, _mm256_cmp_pd(r1, _mm256_set1_pd(STOP.below[i]), _CMP_LT_OQ));
        const __m256d past1 = _mm256_andnot_pd(stop1, near);
        const __m256d ahead1 = _mm256_cmp_pd(r1, _mm256_set1_pd(STOP.above[i]), _CMP_GE_OQ);
        const __m256d fail1 = _mm256_andnot_pd(ahead1, past1);
        const __m256d on1 = _mm256_and_pd(past1, ahead1);
        const __m256d add2 = _mm256_or_pd(both_far, on1);
        s_even = _mm256_blendv_pd(s_even, _mm256_add_pd(s_even, r2), add2);
        const __m256d stop2 = _mm256_and_pd(
            on1, _mm256_cmp_pd(r2, _mm256_set1_pd(STOP.below[i + 1]), _CMP_LT_OQ));
        const __m256d past2 = _mm256_andnot_pd(stop2, on1);
        const __m256d fail2 = _mm256_andnot_pd(
            _mm256_cmp_pd(r2, _mm256_set1_pd(STOP.above[i + 1]), _CMP_GE_OQ), past2);
        r = _mm256_blendv_pd(r, r2, add2);
        n = _mm256_blendv_pd(n, _mm256_set1_pd(i), stop1);
        n = _mm256_blendv_pd(n, _mm256_set1_pd(i + 1), stop2);
        const __m256d ended = _mm256_or_pd(_mm256_or_pd(stop1, stop2), _mm256_or_pd(fail1, fail2));
        failed = _mm256_or_pd(failed, _mm256_or_pd(fail1, fail2));
        live = _mm256_andnot_pd(ended, live);
    }
    /* live: past 100 terms (step 8, below); stopped with m above M_FINITE
     * (step 1) */
    const int past = _mm256_movemask_pd(live);
    const int unsure = _mm256_movemask_pd(_mm256_or_pd(
        failed, _mm256_andnot_pd(live, _mm256_cmp_pd(m, _mm256_set1_pd(M_FINITE), _CMP_NLE_UQ))));
    const __m256d s = _mm256_add_pd(s_even, s_odd);
    const __m256d rho = _mm256_add_pd(_mm256_set1_pd(RHO_FIXED),
                                      _mm256_mul_pd(_mm256_set1_pd(RHO_PER_TERM), n));
    const __m256d widen = _mm256_add_pd(rho, _mm256_set1_pd(WIDEN)), one = _mm256_set1_pd(1);
    const __m256d fv = _mm256_loadu_pd(f);
    _mm256_storeu_pd(lo, _mm256_mul_pd(fv, _mm256_mul_pd(s, _mm256_sub_pd(one, widen))));
    _mm256_storeu_pd(hi, _mm256_mul_pd(fv, _mm256_mul_pd(s, _mm256_add_pd(one, widen))));
    for (int j = 0; j < 4; j++)
        ok[j] = !(unsure >> j & 1);
    return past;
}
#endif

/* Step 7: rice_pdf's value at x from its e and h = x [e^-z I0(z)] / s2. */
bool scaled_bounds(const point_start &p, double x, double h, double *lo, double *hi) {
    const double v = p.f == 0 ? 0.0 * x : p.f * h;
    if (!(v < INFINITY))
        return false;
    *lo = *hi = v;
    return true;
}

/* Step 8: a series proved to go past 100 terms at m: rice_pdf's scaled
 * form at x where m is in the band (its series overflows), else false. */
bool past_hundred(double m, double x, double nu, double s2, double *lo, double *hi) {
    if (!(m >= M_BAND))
        return false;
    const double z = rice_pdf_z(x, nu, s2);
    const point_start p = {point_start::SCALED, rice_pdf_scaled_e(x, nu, s2), z};
    return scaled_bounds(p, x, rice_pdf_scaled_h(x, z, s2), lo, hi);
}

/* Steps 3 to 6 from round i (odd) on, where r = r_(i-1) and the two sums
 * hold the terms before it: two terms a round, r_i and r_(i+1) both from
 * r_(i-1), the even terms and the odd ones in two sums; step 8 where the
 * series goes past 100 terms. */
bool finish(const point_start &p, double x, double nu, double s2, int i, double r,
            double s_even, double s_odd, double *lo, double *hi) {
    const double m = p.m;
    int n = 0;
    for (; i < MAX_TERMS; i += 2) {
        if (far_round(m, i, &r, &s_even, &s_odd)) /* neither stops the series */
            continue;
        const double k1 = m * STOP.inv_sq[i], k2 = m * STOP.inv_sq[i + 1];
        const double r1 = r * k1, r2 = r * (k1 * k2);
        s_odd = s_odd + r1;
        if (r1 < STOP.below[i]) {
            n = i;
            break;
        }
        if (!(r1 >= STOP.above[i]))
            return false;
        s_even = s_even + r2;
        if (r2 < STOP.below[i + 1]) {
            n = i + 1;
            break;
        }
        if (!(r2 >= STOP.above[i + 1]))
            return false;
        r = r2;
    }
    if (n == 0) /* more than 100 terms */
        return past_hundred(m, x, nu, s2, lo, hi);
    if (!(m <= M_FINITE))
        return false; /* step 1: a pow might overflow */
    const double s = s_even + s_odd;
    const double rho = RHO_FIXED + RHO_PER_TERM * n; /* step 5 */
    *lo = p.f * (s * (1 - (rho + WIDEN)));
    *hi = p.f * (s * (1 + (rho + WIDEN)));
    return true;
}

/* A point's bounds once started. */
bool bounds_of(const point_start &p, double x, double nu, double s2, double *lo, double *hi) {
    switch (p.kind) {
    case point_start::SERIES:
        return finish(p, x, nu, s2, 1, 1, 1, 0, lo, hi);
    case point_start::SCALED:
        return scaled_bounds(p, x, rice_pdf_scaled_h(x, p.m, s2), lo, hi);
    case point_start::DONE:
        return true;
    default:
        return false;
    }
}

} // namespace

bool rice_pdf_bounds(double x, double nu, double sigma, double *lo, double *hi) noexcept {
    const double s2 = sigma * sigma;
    return bounds_of(start_of(x, nu, s2, lo, hi), x, nu, s2, lo, hi);
}

namespace {

void bounds_block(const double *x, int n, double nu, double sigma, double *lo, double *hi,
                  bool *ok, bool four) {
    const double s2 = sigma * sigma;
    point_start p[RICE_PDF_BOUNDS_BLOCK];
    const bool lanes = n <= RICE_PDF_BOUNDS_BLOCK && n % RICE_LANES == 0;
    bool series = lanes, scaled = lanes;
    for (int k = 0; k < n && k < RICE_PDF_BOUNDS_BLOCK; k++) {
        p[k] = start_of(x[k], nu, s2, &lo[k], &hi[k]);
        series = series && p[k].kind == point_start::SERIES;
        scaled = scaled && p[k].kind == point_start::SCALED;
    }
    if (scaled) { /* every h on the lanes */
        for (int k = 0; k < n; k += RICE_LANES) {
            double zv[RICE_LANES], hv[RICE_LANES];
            for (int j = 0; j < RICE_LANES; j++)
                zv[j] = p[k + j].m;
            rice_lanes_store(hv, rice_pdf_scaled_h(rice_lanes_load(x + k), rice_lanes_load(zv), s2));
            for (int j = 0; j < RICE_LANES; j++)
                ok[k + j] = scaled_bounds(p[k + j], x[k + j], hv[j], &lo[k + j], &hi[k + j]);
        }
        return;
    }
    if (!series) { /* point by point */
        for (int k = 0; k < n; k++)
            ok[k] = k < RICE_PDF_BOUNDS_BLOCK ? bounds_of(p[k], x[k], nu, s2, &lo[k], &hi[k])
                                             : rice_pdf_bounds(x[k], nu, sigma, &lo[k], &hi[k]);
        return;
    }
#ifdef RICE_LANES4
    if (four && n % 4 == 0) { /* the rounds four points a value */
        double mv[RICE_PDF_BOUNDS_BLOCK], fv[RICE_PDF_BOUNDS_BLOCK], rv[RICE_PDF_BOUNDS_BLOCK],
            ev[RICE_PDF_BOUNDS_BLOCK], ov[RICE_PDF_BOUNDS_BLOCK];
        for (int k = 0; k < n; k++) {
            mv[k] = p[k].m;
            fv[k] = p[k].f;
        }
        const int i = far_rounds4(mv, n, rv, ev, ov);
        for (int k = 0; k < n; k += 4) {
            const int past = finish4(fv + k, mv + k, i, rv + k, ev + k, ov + k, lo + k, hi + k, ok + k);
            for (int j = k; j < k + 4; j++) /* step 8, as finish takes it */
                if (past >> (j - k) & 1)
                    ok[j] = past_hundred(mv[j], x[j], nu, s2, &lo[j], &hi[j]);
        }
        return;
    }
#else
    (void)four;
#endif
    /* The rounds where neither point of a pair comes near the stop, the
     * pair a value: each lane the scalar rounds' very operations. */
    for (int k = 0; k < n; k += RICE_LANES) {
        double mv[RICE_LANES];
        for (int j = 0; j < RICE_LANES; j++)
            mv[j] = p[k + j].m;
        const rice_lanes m = rice_lanes_load(mv);
        rice_lanes r = rice_lanes_of(1), s_even = rice_lanes_of(1), s_odd = rice_lanes_of(0);
        int i = 1;
        while (i < MAX_TERMS && far_round(m, i, &r, &s_even, &s_odd))
            i += 2;
        double rv[RICE_LANES], ev[RICE_LANES], ov[RICE_LANES];
        rice_lanes_store(rv, r);
        rice_lanes_store(ev, s_even);
        rice_lanes_store(ov, s_odd);
        for (int j = 0; j < RICE_LANES; j++)
            ok[k + j] = finish(p[k + j], x[k + j], nu, s2, i, rv[j], ev[j], ov[j], &lo[k + j],
                               &hi[k + j]);
    }
}

} // namespace

void rice_pdf_bounds_block(const double *x, int n, double nu, double sigma, double *lo,
                           double *hi, bool *ok) noexcept {
#ifdef RICE_LANES4
    static const bool four = rice_lanes4_available();
#else
    constexpr bool four = false;
#endif
    bounds_block(x, n, nu, sigma, lo, hi, ok, four);
}

void rice_pdf_bounds_block_two(const double *x, int n, double nu, double sigma, double *lo,
                               double *hi, bool *ok) noexcept {
    bounds_block(x, n, nu, sigma, lo, hi, ok, false);
}
