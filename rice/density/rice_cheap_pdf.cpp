/*
 * rice_cheap_pdf(x, q), rice_cheap_block(q, xs, out),
 * rice_cheap_series_values(q, xs, n, out)
 *
 * Method: a density f~ cheaper than rice_pdf's f_e, with a proved bound
 *   |f_e - f~| <= rho f~ + D at every point, so that f_lo = f~ (1 - rho) - D
 *   <= f_e <= f_hi = f~ (1 + rho) + D.  The bounded walk
 *   (crossing/rice_bounded_walk.cpp) turns those into bounds on the exact
 *   sums.  rice_cheap_block forms a block of points together, so that
 *   their computations overlap.
 *
 * Special cases:
 *   parameters outside the domain (rice_cheap_domain false: sigma^2 not
 *     normal, 2 sigma^2, nu^2 or z and x/sigma^2 not finite up to 2^46)
 *     -> not to be called
 *   z >= 70         -> rice_pdf's own value, rho = D = 0
 *
 * The cheap density f~, beside rice_pdf's value f_e, and f the true
 * density at the same computed z (z = fl(fl(|nu| x) / s2) in both):
 *   F1  z < 15: exp(-a) (x/s2) times the series sum_i m^i/(i!)^2, with
 *       z, x/s2 and a formed as products with |nu|/s2, 1/s2, 1/(2 s2) and
 *       nu^2/(2 s2) rounded once per call,
 *       and the series a polynomial of fixed degree for m's band, by
 *       Estrin's scheme: no pow, no division, no test per term.
 *   F2  15 <= z < 70: rice_pdf's scaled form (rice_pdf_scaled_factors)
 *       where rice_pdf itself sums the series.
 *   F3  z >= 70: rice_pdf's scaled form, where rice_pdf takes it too:
 *       bit for bit the same value.
 *
 * Error bound, u = 2^-53.  Assumptions on the libraries: pow(m, i) for the
 *   integers i <= 100 of the series has relative error below 2^-44, and
 *   exp relative error below 2^-50, where their result is normal, and
 *   absolute error below 2^-1074 where it is subnormal; exp is monotone
 *   and exp(y) = +0 for y <= -746 (true value below 2^-1076); pow is
 *   monotone in its base for a fixed integer exponent.
 *   - glibc (the native and Octave builds, SSE2): pow and exp within an
 *     ulp (glibc documents < 1 ulp for both), 2^-52 relative.
 *   - mingw-w64 (the 32-bit DLLs, its libmingwex linked statically): its
 *     pow(x, n) for an integer n is __powi (math/powi.def.h, Cephes'
 *     powi: binary powering, w = w * w and r = r * w, after an early exit
 *     to inf or 0 where an approximate log of the result is beyond the
 *     range), and its exp is x87 code (math/x86/exp.def.h: the argument
 *     reduced with log2(e) split in two, then f2xm1 and fscale), so both
 *     round at the x87 precision control, which a DLL inherits from its
 *     host: a 32-bit Windows process starts at 53 bits, a mingw-w64 .exe
 *     (our test host) at 64.  At 53 bits each of the at most i - 1
 *     products of the chain rounds once to 53 bits (a spill to a double
 *     adds at most 2^-64 to it), and every intermediate lies between m
 *     and the in-range result, so pow(m, i) carries at most
 *     (1 + u + 2^-64)^i - 1 < 100.1 u < 2^-46.3 for i <= 100: the error
 *     of x^i by any multiplication chain is one rounding per product,
 *     raised to the power with which that product enters the result, and
 *     those powers sum to i - 1 at most.  At 64 bits, 99 2^-64 + u, half
 *     an ulp and a hair.  Measured under Wine against correctly
 *     rounded references (tests/x87/check_libm_x87.py, the CTest test
 *     windows_libm_x87; 213,622 calls pow(m, i) as rice_pdf's series
 *     makes them for random z < 70, 60,000 exp(-a) for a in [0, 750]):
 *       53 bits: pow 181,296 not correctly rounded, at most 56 ulp, relative
 *                2^-46.90; exp 8,359, at most 1.19 ulp, relative 2^-52.16;
 *       64 bits: pow 546, at most 0.52 ulp (2^-52.99); exp 105, at most
 *                0.50 ulp (2^-53.01).
 *     (A second sample of 20,000 pow: up to 70 ulps, 2^-46.8.)  The
 *     allowance 2^-44 for pow is 4.9 times the proved 2^-46.3 and 7.5 times
 *     the largest measured; 2^-50 for exp is 4.5 times the largest
 *     measured at 53 bits (exp's error there is measured, not proved).  A
 *     multiplication chain with a fixed exponent is monotone in its base,
 *     as rice_prefix.cpp needs (the early exits only at the ends of the
 *     range).  The figures are those of the toolchain of this build
 *     (Debian 12's mingw-w64); the test measures whichever builds it.  The test fails if a result exceeds the
 *     allowance.  A 24-bit precision control, or a rounding other than to
 *     nearest, is not covered: the bounded walk stands aside there
 *     (host/rice_fp_mode.cpp).
 *
 *   1. rice_pdf's series sum s_e.  Each term pow(m, i) / fl(i!)^2 carries
 *      a relative 2^-44 + (2i + 3)u (pow; i! rounded from i = 23 on;
 *      square; division); summing n <= 100 terms (z < 70) adds n u, and
 *      the rounding of m itself (one rounding of z^2) i u: with i <= 100,
 *      2^-44 + 403u < 1.1e-13 in all (4e-14 with pow to 2^-50).  The
 *      series stops at the first term below 1e-8 (absolute), so a term near 1e-8 ends it one
 *      term earlier or later than an exact sum would; what it leaves out
 *      is bounded per band of z (TRUNCATION below): for m above the band's
 *      lowest m_lo every term is larger than m_lo's, so the series cannot
 *      stop before i_min, the first index where m_lo's term is below 1e-8
 *      (a relative 1e-10 allowed for the terms' rounding), and the tail
 *      past a stop at i >= i_min is at most
 *        1e-8 r / (1 - r'),  r = m_hi/(i_min+1)^2,  r' = m_hi/(i_min+2)^2,
 *      relative to I0 >= 1 + m_lo.  Over 15 <= z < 70, 1e-8/I0(15) < 3e-14.
 *        |s_e - I0(z)| <= (T(z) + 1.1e-13) I0,  T the band's bound.
 *   2. F1: the coefficients carry (2i + 1)u <= 75u; Estrin's scheme on
 *      positive terms: at level j (L = ceil(log2(N + 1)) = 6 levels for
 *      N = 37) a term is multiplied by m^(2^j), made by repeated squaring
 *      and so carrying (2^j - 1)u, where bit j of its index k is set, with
 *      one rounding for that product, and goes through one addition:
 *      the term c_k m^k carries at most sum over the set bits of 2^j,
 *      that is k u, plus L u, so at most N + 6 = 43u for N = 37 (within
 *      the 2N = 74u that the bound allows); the tail is below 2^-50
 *      of the sum (see BANDS): |s~ - I0| <= (2^-50 + 150u) I0 < 2e-14 I0.
 *      rice_cheap_series_values gives every point of its block the degree
 *      of the block's largest m: a band's degree at a smaller m leaves a
 *      smaller tail, and with N <= 37 the roundings stay within 43u, so
 *      the same bound holds, and all that follows.  Against the
 *      true f = e^-a (x/s2) I0(z): rice_pdf's f_e = fl(fl(exp(-a) (x/s2))
 *      s_e) has exp(-a) to 2^-50 + 3u a where it is normal (a <= 746:
 *      3.3e-13), else within 2^-1074 (times (x/s2) s_e in f_e), the
 *      product exp(-a) (x/s2) within 2^-1075 where it is subnormal (times
 *      s_e), and the last product within 2^-1075 where subnormal, so
 *        |f_e - f| <= 1.02e-8 f + 2^-1073 ((x/s2) s_e + s_e + 1);
 *      ours has a, x/s2 and z to 5u more each (a's share: 5u a <= 4.2e-13
 *      of f), z's 5u moves I0(z) by at most 5u z <= 75u, and its own
 *      e^-a (rice_exp_neg, density/rice_exp_neg.h) is within 1.5e-15
 *      where a <= 700, so
 *        |f~ - f| <= 8e-13 f + 2^-1073 ((x/s2) s~ + s~ + 1).
 *      With s_e <= s~ (1 + 1e-8) and s~ < I0(15) (1 + 1e-13) < 2^19, the
 *      relative parts being s_e's 1.1e-13 (step 1), exp(-a)'s 3.3e-13 and
 *      f~'s 8e-13 (1.24e-12; 1.2e-12 sufficed with pow to 2^-50):
 *        |f_e - f~| <= (T(z) + 1.3e-12) (1 + 1e-8) f~
 *                      + 2^-1071 ((x/s2) s~ + 1) + 2^-1052.
 *      All of it rests on rice_pdf's a = (x^2 + nu^2)/(s2 + s2) being a,
 *      rounded: s2 + s2 finite (sigma^2 < 2^1023; beyond, rice_pdf's a
 *      is 0 and its exp(-a) 1, which no cheap form follows: those sigma
 *      take the exact walk).
 *   3. F2: f~ = fl(e h) against the true f = e^-q (x/s2) e^-z I0(z):
 *      e = exp(-q) with q from three roundings of (|x| - |nu|)^2/(2 s2):
 *      relative 4u q <= 3.3e-13 for q <= 746 (beyond, both are 0 or
 *      subnormal, below); h carries 50 u < 2^-47 of rounding, to nearest
 *      (rice_prefix.cpp counts its roundings)
 *      and the expansion's truncation, which falls like its first
 *      omitted term, z^-12: at most 6.1e-11 (15/z)^12 for every z >= 15,
 *      proved in tools/i0_asymptotic_check.py (from
 *      e^-z I0(z) = (1/pi) int_0^2 e^-zt (t (2 - t))^-1/2 dt, the Taylor
 *      remainder of (1 - t/2)^-1/2 bounded by two closed forms, each
 *      piece times z^12.5 non-increasing for z >= 15, so the bound at
 *      z = 15 holds above), and 4.1e-11 (15/z)^12 where sampled; 1e-10
 *      (15/z)^12 is assumed.  So
 *        |f~ - f| <= (1e-10 (15/z)^12 + 4e-13) f + 2^-1073 h + 2^-1075
 *      (the absolute part where e is subnormal).  rice_pdf's series value
 *      f_e = fl(fl(exp(-a) (x/s2)) s_e): exp(-a) relative 2^-50 + 3u a
 *      where normal, else within 2^-1074 (0 for a >= 746), and s_e's
 *      1.1e-13 (step 1), so
 *        |f_e - f| <= 4.5e-13 f + 2^-1073 (x/s2) s_e + 2^-1073 s_e,
 *      with (x/s2) s_e <= h e^z (1 + 1e-8) < 2^101 h and s_e < 2^101 for
 *      z < 70.  Together, rice_pdf's series truncation being below
 *      1e-8/I0(15) < 3e-14 here (4e-13 + 4.5e-13 + 3e-14 < 2e-12),
 *        |f_e - f~| <= (1e-10 (15/z)^12 + 2e-12) f~ + 2^-971 (h + 1).
 *   4. F3: f_e = f~.
 *   Every constant above is rounded up into the named constants below.
 *
 * Accuracy: as derived above; the bounded walk's results are the exact
 *   walk's, bit for bit (tests/crossing/rice_bounded_walk_test.cpp), and the expansion's
 *   error is checked by tools/i0_asymptotic_check.py.
 */
#include "density/rice_cheap_pdf.h"

#include "density/rice_exp_neg.h"
#include "density/rice_pdf_scaled.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

/* F1 where z, formed as a product, is below this: then rice_pdf's z is
 * below 15 as well (the two differ by a relative 4u). */
constexpr double Z_SERIES_PRODUCT_MAX = 15.0 * (1 - 1e-12);

/* Coefficients 1/(i!)^2 of I0's series in m = z^2/4, each rounded once
 * (from the exact i! up to 22!, then rounded products: relative i u). */
constexpr int SERIES_COEFS = 38;
constexpr std::array<double, SERIES_COEFS> series_coefs() {
    std::array<double, SERIES_COEFS> c{};
    double fact = 1;
    for (int i = 0; i < SERIES_COEFS; i++) {
        if (i > 0)
            fact = fact * i;
        c[i] = 1.0 / (fact * fact);
    }
    return c;
}
constexpr std::array<double, SERIES_COEFS> COEF = series_coefs();
/* Bands of m with the degree that leaves a tail below 2^-50 of the sum:
 * tail <= 2 m^(N+1)/((N+1)!)^2 (the ratio m/(N+2)^2 is below 1/2), which
 * against I0 >= 1 + m is largest at each band's top m: 5.5e-16, 1.7e-18,
 * 1.0e-21 and 7.6e-29 of the sum. */
struct series_band {
    double m_max;
    int degree;
};
constexpr series_band BANDS[] = {{1.0, 10}, {4.0, 15}, {16.0, 23}, {56.25, 37}};

/* rice_pdf's series stops at the first term below this. */
constexpr double SERIES_TOL = 1e-8;
/* Bands of z in [0, 15) for the truncation bound T (step 1). */
constexpr int T_BANDS = 120;
constexpr double T_BAND_WIDTH = RICE_CHEAP_Z_SERIES_END / T_BANDS;
/* T for one band [z_lo, z_hi), as derived in step 1; m's own rounding is
 * covered by widening the band by a relative 1e-14. */
constexpr double truncation_bound(double z_lo, double z_hi) {
    const double m_lo = z_lo * z_lo * 0.25 * (1 - 1e-14);
    const double m_hi = z_hi * z_hi * 0.25 * (1 + 1e-14);
    double term = 1;
    int i = 0;
    while (!(term * (1 - 1e-10) < SERIES_TOL) && i < 1000) {
        i++;
        term = term * m_lo / (static_cast<double>(i) * i);
    }
    const double r = m_hi / ((i + 1.0) * (i + 1.0));
    const double r2 = m_hi / ((i + 2.0) * (i + 2.0));
    return SERIES_TOL * r / (1 - r2) / (1 + m_lo);
}
/* The largest T over the bands. */
constexpr double truncation_max() {
    double t = 0;
    for (int b = 0; b < T_BANDS; b++) {
        const double bound = truncation_bound(b * T_BAND_WIDTH, (b + 1) * T_BAND_WIDTH);
        t = bound > t ? bound : t;
    }
    return t;
}
/* rho for F1, (T + 1.3e-12) (1 + 1e-8) (step 2), with T's largest value,
 * 8e-11 (near z = 2); for F2 (step 3), 1e-10 (15/z)^12 for the expansion
 * and 2e-12 for the rest; and for F3, the same value as rice_pdf. */
constexpr double RHO_SERIES = (truncation_max() + 1.3e-12) * (1 + 1e-8);
constexpr double RHO_ASYM = 1e-10;           /* times (15/z)^12 */
constexpr double RHO_ASYM_MARGIN = 1 + 1e-12; /* for that power's rounding */
constexpr double RHO_SCALED_REST = 2e-12;
constexpr double RHO_SAME = 0.0;

/* sum_{i <= N} COEF[i] m^i by Estrin's scheme: pairs c_2i + c_2i+1 x,
 * then the same on the pairs with x = m^2, and so on, so that the chain
 * of dependent operations is 2 log2(N + 1) long, not the 2N of Horner's
 * rule, and a point's series does not hold up the next one's.  The
 * roundings along a term's path are more: x = m^(2^j) by repeated
 * squaring carries (2^j - 1)u, so term k carries k u + ceil(log2(N + 1)) u
 * at most, 43u for N = 37 (step 2).  On a double or on two lanes. */
template <int N, class T> [[gnu::always_inline]] inline T series_poly(T m) {
    T c[N + 1];
#pragma GCC unroll 64
    for (int i = 0; i <= N; i++)
        c[i] = rice_lanes_as<T>(COEF[i]);
    T x = m;
#pragma GCC unroll 8
    for (int n = N + 1; n > 1; n = (n + 1) / 2) {
#pragma GCC unroll 32
        for (int i = 0; i < n / 2; i++)
            c[i] = c[2 * i] + c[2 * i + 1] * x;
        if (n % 2)
            c[n / 2] = c[n - 1];
        x = x * x;
    }
    return c[0];
}

/* The cheap density by the scaled form, z >= 15 (F2, F3). */
[[gnu::noinline]] rice_cheap_point cheap_pdf_scaled(double x, double z,
                                                  const rice_cheap_params &q) {
    const rice_scaled_factors f = rice_pdf_scaled_factors(x, q.nu, q.s2, z);
    const double v = (f.e == 0) ? 0.0 * x : f.e * f.h;
    if (z >= RICE_CHEAP_Z_SAME)
        return {v, RHO_SAME, 0.0, f.h};
    /* The expansion's share falls like z^-12 (step 3). */
    const double w = RICE_CHEAP_Z_SERIES_END / z, w4 = (w * w) * (w * w);
    return {v, RHO_ASYM * (w4 * w4 * w4) * RHO_ASYM_MARGIN + RHO_SCALED_REST,
            RICE_CHEAP_D_SCALED * (f.h + 1), f.h};
}

/* The cheap density at x > 0 (F1 to F3 above). */
[[gnu::always_inline]] inline rice_cheap_point cheap_pdf(double x,
                                                          const rice_cheap_params &q) {
    /* z by a product first: within 3u of rice_pdf's z, which the scaled
     * forms need exactly */
    const double zf = x * q.z_per_x;
    if (!(zf < Z_SERIES_PRODUCT_MAX))
        return cheap_pdf_scaled(x, (q.anu * x) / q.s2, q);
    const double m = zf * zf * 0.25;
    const double sum = (m <= BANDS[0].m_max)   ? series_poly<BANDS[0].degree>(m)
                       : (m <= BANDS[1].m_max) ? series_poly<BANDS[1].degree>(m)
                       : (m <= BANDS[2].m_max) ? series_poly<BANDS[2].degree>(m)
                                               : series_poly<BANDS[3].degree>(m);
    const double xs = x * q.inv_s2;
    const double a = x * x * q.inv_2s2 + q.a_nu;
    return {rice_exp_neg(a) * xs * sum, RHO_SERIES, RICE_CHEAP_D_SERIES * (xs * sum + 1), 0.0};
}

} // namespace

namespace {

/* F1 at n points (n even), two at a time, with the series of degree N. */
template <int N>
void series_values(const rice_cheap_params &q, const double *xs, int n, double *out) {
    for (int i = 0; i < n; i += RICE_LANES) {
        const rice_lanes x = rice_lanes_load(xs + i);
        const rice_lanes zf = x * q.z_per_x;
        const rice_lanes m = zf * zf * 0.25;
        const rice_lanes sum = series_poly<N>(m);
        const rice_lanes a = x * x * q.inv_2s2 + q.a_nu;
        rice_lanes_store(out + i, rice_exp_neg(a) * (x * q.inv_s2) * sum);
    }
}

} // namespace

bool rice_cheap_series_values(const rice_cheap_params &q, const double *xs, int n,
                              double *out) noexcept {
    double m_max = 0;
    for (int i = 0; i < n; i++) {
        const double zf = xs[i] * q.z_per_x;
        const double a = xs[i] * xs[i] * q.inv_2s2 + q.a_nu;
        if (!(xs[i] > 0 && zf < Z_SERIES_PRODUCT_MAX && a <= RICE_EXP_NEG_MAX))
            return false;
        m_max = std::fmax(m_max, zf * zf * 0.25);
    }
    if (m_max <= BANDS[0].m_max)
        series_values<BANDS[0].degree>(q, xs, n, out);
    else if (m_max <= BANDS[1].m_max)
        series_values<BANDS[1].degree>(q, xs, n, out);
    else if (m_max <= BANDS[2].m_max)
        series_values<BANDS[2].degree>(q, xs, n, out);
    else
        series_values<BANDS[3].degree>(q, xs, n, out);
    return true;
}

bool rice_cheap_domain(double nu, double sigma) noexcept {
    const double s2 = sigma * sigma;
    const double anu = std::fabs(nu);
    return s2 >= DBL_MIN && s2 + s2 < INFINITY && nu * nu < INFINITY &&
           (anu * RICE_CHEAP_X_END) / s2 < DBL_MAX && RICE_CHEAP_X_END / s2 < DBL_MAX;
}

rice_cheap_params rice_cheap_setup(double nu, double sigma) noexcept {
    const double s2 = sigma * sigma;
    const double inv_s2 = 1 / s2;
    return {nu, std::fabs(nu), s2, inv_s2, 0.5 * inv_s2, std::fabs(nu) * inv_s2,
            nu * nu * (0.5 * inv_s2)};
}

rice_cheap_point rice_cheap_pdf(double x, const rice_cheap_params &q) noexcept {
    return cheap_pdf(x, q);
}

void rice_cheap_block(const rice_cheap_params &q, const double xs[RICE_CHEAP_BLOCK],
                      rice_cheap_point out[RICE_CHEAP_BLOCK]) noexcept {
    for (int j = 0; j < RICE_CHEAP_BLOCK; j++)
        out[j] = cheap_pdf(xs[j], q);
}
