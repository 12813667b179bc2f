/*
 * rice_quantile_fast(p, nu, sigma, limit, path)
 *
 * Method: the quantile depends on the exact running sums S_k only through
 *   the first grid point where S_k >= p.  The search walks the grid with a
 *   cheaper density f~ and a proved bound on its distance from rice_pdf's,
 *   and carries two running sums L_k <= S_k <= U_k (steps 5 and 6 below):
 *   a point with U_k < p is decided "below"; the first with L_k >= p is
 *   the answer; a point with L_k < p <= U_k is undecided, and the search
 *   hands over to the exact walk (rice_quantile_exact), which starts again
 *   from the end of the zero prefix.  *path tells which way the result
 *   came.
 *
 *   The walk starts as the exact one does: past the zero prefix, then
 *   exact terms up to the first non-zero one (from which the work bound
 *   counts), so that its first sum is exact.  Then the cheap terms.  Past
 *   the answer, the scan's next probe and the work bound are found from
 *   the grid alone; the bisection is the exact search's.
 *
 * Special cases (all as the exact search, which they are handed to):
 *   p <= 0, p NaN or +inf, and parameters outside the fast domain
 *   (sigma^2 not normal, 2 sigma^2, nu^2 or the grid's z and x/sigma^2
 *   not finite up to 2^46) -> the exact walk
 *   a walk reaching 2^46                                -> the exact walk
 *   z >= 70 from the first non-zero term on, where the cheap density is
 *   rice_pdf's own                                      -> the exact walk
 *   p out of reach: certified by U_k < p once every later exact
 *   term is 0, or by a bound on what the work bound lets the walk gather
 *   -> NaN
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
 * Error bound, u = 2^-53.  Assumptions on the libraries: pow and exp have
 *   relative error below 2^-50 where their result is normal, and absolute
 *   error below 2^-1074 where it is subnormal (glibc and the mingw-w64
 *   runtimes are within an ulp, eight times tighter); exp is monotone and
 *   exp(y) = +0 for y <= -746 (true value below 2^-1076).
 *
 *   1. rice_pdf's series sum s_e.  Each term pow(m, i) / fl(i!)^2 carries
 *      a relative 2^-50 + (2i + 3)u (pow; i! rounded from i = 23 on;
 *      square; division); summing n <= 100 terms (z < 70) adds n u: with
 *      the rounding of m itself, 4e-14 in all.  The series stops at the
 *      first term below 1e-8 (absolute), so a term near 1e-8 ends it one
 *      term earlier or later than an exact sum would; what it leaves out
 *      is bounded per band of z (TRUNCATION below): for m above the band's
 *      lowest m_lo every term is larger than m_lo's, so the series cannot
 *      stop before i_min, the first index where m_lo's term is below 1e-8
 *      (a relative 1e-10 allowed for the terms' rounding), and the tail
 *      past a stop at i >= i_min is at most
 *        1e-8 r / (1 - r'),  r = m_hi/(i_min+1)^2,  r' = m_hi/(i_min+2)^2,
 *      relative to I0 >= 1 + m_lo.  Over 15 <= z < 70, 1e-8/I0(15) < 3e-14.
 *        |s_e - I0(z)| <= (T(z) + 4e-14) I0,  T the band's bound.
 *   2. F1: the coefficients carry (2i + 1)u, Estrin's scheme on positive
 *      terms at most 3 log2(N + 1) < 2N roundings along any term's path,
 *      N <= 37, and the tail is below 2^-50 of the sum (see
 *      BANDS): |s~ - I0| <= (2^-50 + 150u) I0 < 2e-14 I0.  Against the
 *      true f = e^-a (x/s2) I0(z): rice_pdf's f_e = fl(fl(exp(-a) (x/s2))
 *      s_e) has exp(-a) to 2^-50 + 3u a where it is normal (a <= 746:
 *      3.3e-13), else within 2^-1074 (times (x/s2) s_e in f_e), the
 *      product exp(-a) (x/s2) within 2^-1075 where it is subnormal (times
 *      s_e), and the last product within 2^-1075 where subnormal, so
 *        |f_e - f| <= 1.02e-8 f + 2^-1073 ((x/s2) s_e + s_e + 1);
 *      ours has a, x/s2 and z to 5u more each (a's share: 5u a <= 4.2e-13
 *      of f), z's 5u moves I0(z) by at most 5u z <= 75u, and its own
 *      e^-a (exp_neg) is within 1.5e-15 where a <= 700, so
 *        |f~ - f| <= 8e-13 f + 2^-1073 ((x/s2) s~ + s~ + 1).
 *      With s_e <= s~ (1 + 1e-8) and s~ < I0(15) (1 + 1e-13) < 2^19:
 *        |f_e - f~| <= (T(z) + 1.2e-12) (1 + 1e-8) f~
 *                      + 2^-1071 ((x/s2) s~ + 1) + 2^-1052.
 *      All of it rests on rice_pdf's a = (x^2 + nu^2)/(s2 + s2) being a,
 *      rounded: s2 + s2 finite (sigma^2 < 2^1023; beyond, rice_pdf's a
 *      is 0 and its exp(-a) 1, which no cheap form follows: those sigma
 *      take the exact walk).
 *   3. F2: f~ = fl(e h) against the true f = e^-q (x/s2) e^-z I0(z):
 *      e = exp(-q) with q from three roundings of (|x| - |nu|)^2/(2 s2):
 *      relative 4u q <= 3.3e-13 for q <= 746 (beyond, both are 0 or
 *      subnormal, below); h carries 2^-47 of rounding (rice_prefix.cpp)
 *      and the expansion's truncation, which falls like its first
 *      omitted term, z^-12: below 4.1e-11 (15/z)^12 for z >= 15
 *      (tools/i0_asymptotic_check.py; 1e-10 (15/z)^12 is assumed).  So
 *        |f~ - f| <= (1e-10 (15/z)^12 + 4e-13) f + 2^-1073 h + 2^-1075
 *      (the absolute part where e is subnormal).  rice_pdf's series value
 *      f_e = fl(fl(exp(-a) (x/s2)) s_e): exp(-a) relative 2^-50 + 3u a
 *      where normal, else within 2^-1074 (0 for a >= 746), so
 *        |f_e - f| <= 4e-13 f + 2^-1073 (x/s2) s_e + 2^-1073 s_e,
 *      with (x/s2) s_e <= h e^z (1 + 1e-8) < 2^101 h and s_e < 2^101 for
 *      z < 70.  Together, rice_pdf's series truncation being below
 *      1e-8/I0(15) < 3e-14 here,
 *        |f_e - f~| <= (1e-10 (15/z)^12 + 2e-12) f~ + 2^-971 (h + 1).
 *   4. F3: f_e = f~.
 *   5. Terms: with f_lo <= f_e <= f_hi from 2-4 (f~ (1 -+ rho) -+ D, rho
 *      the relative and D the absolute part, formed with a margin of 2^-50
 *      for their own rounding, f_lo clipped at 0), round-to-nearest being
 *      monotone, t_lo = fl(0.01 f_lo) <= t_e = fl(0.01 f_e) <= t_hi =
 *      fl(0.01 f_hi).  In F3, f_lo = f_hi = f~ = f_e.
 *   6. Sums: S_k = fl(t_e,k + S_k-1), so with L_k = fl(t_lo,k + L_k-1) and
 *      U_k = fl(t_hi,k + U_k-1), from L = U = S at the first non-zero
 *      term, L_k <= S_k <= U_k by monotonicity again, at every k: no
 *      allowance for the sums' rounding is needed, and where the terms are
 *      too small to move the sums, they move none of the three.
 *   Every constant above is rounded up into the named constants below.
 *
 * No answer.  With exp(y) = 0 for y <= -746, every exact term is 0 past
 *   x_Z = |nu| + sqrt(2 * 747 * s2) + 0.02: there q >= 747 (1 - 5u), and
 *   a >= q (x^2 + nu^2 >= (x - |nu|)^2).  So once the walk is past x_Z,
 *   S_final <= U_k, and U_k < p proves that no sum reaches p.
 *   Before the walk: while f rises (on (0, |nu| - |sigma|] when
 *   |nu| >= 2|sigma|: sigma^2 (log f)' >= |nu| - x - sigma^2/x there, from
 *   I1/I0(z) >= z/(1 + sqrt(1 + z^2)) >= 1 - 2/z, and (log f)' > 0 below
 *   x = sigma), the N = limit points the work bound allows, up to
 *   x_end = d_0 + 2^-6 N (no grid step exceeds 2^-6, the ulp of the
 *   last binade before the stall at 2^47), each
 *   add at most 0.0102 f(x_end) (1 + 2.2e-8) plus the absolute parts of
 *   1-3 at x_end (h and (x/s2) I0 grow with x); if that total stays below
 *   p, NaN.  And where the first non-zero term is the first grid point's,
 *   the exact search's own bound for a huge sigma (rice_reach_bound): a p
 *   above it is NaN in the exact search, and so here.
 *
 * Accuracy: bit-identical to the exact search (tests/rice_search_test.cpp,
 *   10^5 random and adversarial p).
 */
#include "rice.h"
#include "rice_pdf_scaled.h"
#include "rice_sum.h"
#include "rice_walk.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

/* Below this z the cheap density sums the series as a polynomial (F1). */
constexpr double Z_FAST_SCALED = 15.0;
/* F1 where z, formed as a product, is below this: then rice_pdf's z is
 * below 15 as well (the two differ by a relative 4u). */
constexpr double Z_FAST_SERIES_MAX = 15.0 * (1 - 1e-12);
/* From this z on rice_pdf takes the scaled form itself (F3). */
constexpr double Z_SCALED = 70.0;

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
constexpr double T_BAND_WIDTH = Z_FAST_SCALED / T_BANDS;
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
/* rho for F1, (T + 1.2e-12) (1 + 1e-8) (step 2), with T's largest value,
 * 8e-11 (near z = 2); for F2 (step 3), 1e-10 (15/z)^12 for the expansion
 * and 2e-12 for the rest; and for F3, the same value as rice_pdf. */
constexpr double RHO_SERIES = (truncation_max() + 1.2e-12) * (1 + 1e-8);
constexpr double RHO_ASYM = 1e-10;           /* times (15/z)^12 */
constexpr double RHO_ASYM_MARGIN = 1 + 1e-12; /* for that power's rounding */
constexpr double RHO_SCALED_REST = 2e-12;
constexpr double RHO_SAME = 0.0;

/* Absolute parts of the density bound: F1 (step 2), F2 (step 3).  The
 * subnormal bounds of the derivation are raised so that they are normal:
 * larger bounds are still bounds, and arithmetic on subnormals would cost
 * the walk a hundred cycles a point. */
constexpr double D_SERIES = 0x1p-1014; /* covers 2^-1071 (y + 1) + 2^-1052 for y >= 0 */
constexpr double D_SCALED = 0x1p-971;
/* Covers the rounding of f~ (1 -+ rho) -+ D itself (step 5). */
constexpr double BOUND_MARGIN = 0x1p-50;
/* Covers the roundings of the bound on what the walk can reach: the N
 * additions of the exact sum, (1 + u)^N <= e^(2^-23) for N <= 2^30, and
 * the bound's own few roundings. */
constexpr double REACH_MARGIN = 1 + 0x1p-20;
/* Largest work bound that REACH_MARGIN covers. */
constexpr std::uint64_t REACH_LIMIT_MAX = std::uint64_t{1} << 30;
constexpr double T_ABS = 0x1p-1021;
/* Past |nu| + sqrt(X_ZERO_Q * s2) + X_ZERO_PAD every exact term is 0. */
constexpr double X_ZERO_Q = 2 * 747.0;
constexpr double X_ZERO_PAD = 0.02;
/* No grid step is longer than this, up to the stall at 2^47: a step is
 * 0.01 rounded to the ulp, at most 0.0117 below 2^46, and one ulp,
 * 2^-6, in [2^46, 2^47), where the exact walk goes on after the fast one
 * has stopped. */
constexpr double GRID_STEP_MAX = 0x1p-6;
/* A term is at most this times the density, with its error (step 5). */
constexpr double TERM_PER_PDF = 0.0102 * (1 + 1e-8);
/* The fast walk stays below this (the grid stalls at 2^47). */
constexpr double FAST_END = 0x1p46;

struct fast_point {
    double pdf; /* f~ */
    double rho; /* the relative part of |t_e - t~| / t~ */
    double d;   /* the absolute part D of |f_e - f~| */
    double h;   /* the scaled factor h where z >= 15, else 0 */
};

struct fast_params {
    double nu, anu, s2;
    double inv_s2, inv_2s2; /* 1/s2 and 1/(2 s2), rounded */
    double z_per_x;         /* |nu| / s2, rounded */
    double a_nu;            /* nu^2 / (2 s2), rounded */
};

/* sum_{i <= N} COEF[i] m^i by Estrin's scheme: pairs c_2i + c_2i+1 x,
 * then the same on the pairs with x = m^2, and so on, so that the
 * longest chain of roundings is 3 log2(N + 1), not the 2N of Horner's
 * rule, and a point's series does not hold up the next one's. */
template <int N> [[gnu::always_inline]] inline double series_poly(double m) {
    double c[N + 1];
#pragma GCC unroll 64
    for (int i = 0; i <= N; i++)
        c[i] = COEF[i];
    double x = m;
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

/* Splits of ln 2: LN2_HI has 11 trailing zero bits, so k LN2_HI is exact
 * for |k| < 2^11; LN2_HI + LN2_LO is ln 2 to 2^-100. */
constexpr double LN2_HI = 0x1.62e42fefa3800p-1;
constexpr double LN2_LO = 0x1.ef35793c76730p-45;
constexpr double INV_LN2 = 0x1.71547652b82fep0;
/* Adding and subtracting 1.5 2^52 rounds to an integer. */
constexpr double ROUND_SHIFT = 0x1.8p52;
/* Beyond this e^-a is near the subnormals: std::exp takes over. */
constexpr double EXP_NEG_MAX = 700.0;
/* 1/i!, i <= 13, for e^r with |r| <= 0.347: the tail is below
 * 0.347^14/14! < 5e-18. */
constexpr std::array<double, 14> exp_coefs() {
    std::array<double, 14> c{};
    double f = 1;
    for (int i = 0; i < 14; i++) {
        if (i > 0)
            f = f * i;
        c[i] = 1.0 / f;
    }
    return c;
}
constexpr std::array<double, 14> EXP_COEF = exp_coefs();

/* e^-a for a >= 0: a = k ln 2 - r with k = round(a / ln 2), |r| <= 0.347
 * (a rounding of a/ln 2 can shift k by one: |r| < ln2/2 + 2^-43), then
 * e^-r by its Taylor polynomial (Estrin's scheme) and 2^-k exactly.
 * Relative error: r carries 2^-53 |r| + 2^-100 k < 2^-54 from the
 * reduction (a is exact, k LN2_HI exact, one rounding each for the two
 * subtractions), the polynomial at most 10 roundings and its tail 5e-18:
 * below 1.5e-15 in all, with no libm call.  Where a > 700 the result
 * would be below 2^-1009: std::exp, whose error step 2 allows anyway. */
[[gnu::always_inline]] inline double exp_neg(double a) {
    if (!(a <= EXP_NEG_MAX))
        return std::exp(-a);
    const double k = (a * INV_LN2 + ROUND_SHIFT) - ROUND_SHIFT;
    const double r = (k * LN2_HI - a) + k * LN2_LO; /* e^-a = 2^-k e^r */
    const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const double *c = EXP_COEF.data();
    const double p01 = c[0] + c[1] * r, p23 = c[2] + c[3] * r, p45 = c[4] + c[5] * r,
                 p67 = c[6] + c[7] * r, p89 = c[8] + c[9] * r, pab = c[10] + c[11] * r,
                 pcd = c[12] + c[13] * r;
    const double q0 = p01 + p23 * r2, q1 = p45 + p67 * r2, q2 = p89 + pab * r2;
    const double er = (q0 + q1 * r4) + (q2 + pcd * r4) * r8;
    std::uint64_t bits = static_cast<std::uint64_t>(1023 - static_cast<int>(k)) << 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return er * scale;
}

/* The cheap density by the scaled form, z >= 15 (F2, F3). */
[[gnu::noinline]] fast_point fast_pdf_scaled(double x, double z, const fast_params &q) {
    const rice_scaled_factors f = rice_pdf_scaled_factors(x, q.nu, q.s2, z);
    const double v = (f.e == 0) ? 0.0 * x : f.e * f.h;
    if (z >= Z_SCALED)
        return {v, RHO_SAME, 0.0, f.h};
    /* The expansion's share falls like z^-12 (step 3). */
    const double w = Z_FAST_SCALED / z, w4 = (w * w) * (w * w);
    return {v, RHO_ASYM * (w4 * w4 * w4) * RHO_ASYM_MARGIN + RHO_SCALED_REST,
            D_SCALED * (f.h + 1), f.h};
}

/* The cheap density at x > 0 (F1 to F3 above). */
[[gnu::always_inline]] inline fast_point fast_pdf(double x, const fast_params &q) {
    /* z by a product first: within 3u of rice_pdf's z, which the scaled
     * forms need exactly */
    const double zf = x * q.z_per_x;
    if (!(zf < Z_FAST_SERIES_MAX))
        return fast_pdf_scaled(x, (q.anu * x) / q.s2, q);
    const double m = zf * zf * 0.25;
    const double sum = (m <= BANDS[0].m_max)   ? series_poly<BANDS[0].degree>(m)
                       : (m <= BANDS[1].m_max) ? series_poly<BANDS[1].degree>(m)
                       : (m <= BANDS[2].m_max) ? series_poly<BANDS[2].degree>(m)
                                               : series_poly<BANDS[3].degree>(m);
    const double xs = x * q.inv_s2;
    const double a = x * x * q.inv_2s2 + q.a_nu;
    return {exp_neg(a) * xs * sum, RHO_SERIES, D_SERIES * (xs * sum + 1), 0.0};
}

/* Whether the cheap density is defined, finite and bounded as above on
 * the whole of the fast walk's range, (0, 2^46]: sigma^2 normal and 2
 * sigma^2 finite (rice_pdf divides by s2 + s2), nu^2, z and x/sigma^2
 * finite. */
bool in_fast_domain(double nu, double sigma) {
    const double s2 = sigma * sigma;
    const double anu = std::fabs(nu);
    return s2 >= DBL_MIN && s2 + s2 < INFINITY && nu * nu < INFINITY &&
           (anu * FAST_END) / s2 < DBL_MAX && FAST_END / s2 < DBL_MAX;
}

/* The cheap walk: the point d it sums next, L_k and U_k, and the points
 * evaluated from the first non-zero term on. */
struct fast_walk {
    fast_params q;
    double d, lo, hi;
    std::uint64_t points;
};

/* Adds the point w->d, whose cheap density is f (steps 5 and 6). */
[[gnu::always_inline]] inline void fast_add(fast_walk *w, const fast_point &f) {
    const double rho = f.rho + BOUND_MARGIN, dabs = f.d * (1 + BOUND_MARGIN);
    const double f_hi = (f.rho == 0) ? f.pdf : f.pdf * (1 + rho) + dabs;
    const double f_lo = (f.rho == 0) ? f.pdf : std::fmax(f.pdf * (1 - rho) - dabs, 0.0);
    w->lo = f_lo * RICE_GRID_WEIGHT + w->lo;
    w->hi = f_hi * RICE_GRID_WEIGHT + w->hi;
    w->points++;
    w->d = w->d + RICE_GRID_STEP;
}

/* Adds the point w->d. */
[[gnu::always_inline]] inline void fast_step(fast_walk *w) {
    fast_add(w, fast_pdf(w->d, w->q));
}

/* Points whose cheap densities are formed together, ahead of the
 * decisions, so that their computations overlap. */
constexpr int BLOCK = 8;

/* Starts the cheap walk as the exact walk starts: past the zero prefix,
 * with exact terms up to the first non-zero one, d0.  False where the
 * exact walk ends first or the walk would leave the fast range. */
bool fast_start(fast_walk *w, double *d0, double nu, double sigma, std::uint64_t limit) {
    rice_sum e;
    rice_sum_start(&e, nu, sigma, limit);
    rice_sum_skip_zeros(&e);
    do {
        *d0 = e.d;
        if (rice_sum_step(&e) || !(e.d < FAST_END))
            return false;
    } while (e.s == 0);
    const double s2 = sigma * sigma;
    const double inv_s2 = 1 / s2;
    w->q = {nu, std::fabs(nu), s2, inv_s2, 0.5 * inv_s2, std::fabs(nu) * inv_s2,
            nu * nu * (0.5 * inv_s2)};
    w->d = e.d;
    w->lo = e.s;
    w->hi = e.s;
    w->points = 1;
    return true;
}

/* Upper bound on every sum the walk can reach within its work bound, from
 * the exact sum s0 at its first non-zero term d0, while the density rises
 * (see "No answer"); +inf where that is not known. */
double reach_while_rising(double s0, double d0, std::uint64_t limit, const fast_params &q,
                          double sigma) {
    const double asig = std::fabs(sigma);
    const double n = static_cast<double>(limit);
    const double x_end = d0 + GRID_STEP_MAX * n;
    if (limit > REACH_LIMIT_MAX || !(q.anu >= 2 * asig && x_end <= q.anu - asig))
        return INFINITY;
    const fast_point f = fast_pdf(x_end, q);
    /* The absolute parts, of f_e and of f~ against f, at the points up to
     * x_end: F2's grow with h, F1's with (x/s2) I0(z) <= (x/s2) e^z, taken
     * at z <= 15. */
    const double z = std::fmin((q.anu * x_end) / q.s2, Z_FAST_SCALED);
    const double d = D_SCALED * (f.h + 1) + 2 * D_SERIES * ((x_end / q.s2) * std::exp(z) + 1);
    const double per_point = TERM_PER_PDF * (f.pdf + d) + T_ABS;
    return (s0 + n * per_point) * REACH_MARGIN;
}

/* Bound on every sum the walk can reach within `limit` points from its
 * first non-zero term at d0, whose exact sum is s0; +inf where none is
 * proved. */
double reach_before_walk(double s0, double d0, std::uint64_t limit, const fast_params &q,
                         double nu, double sigma) {
    const double rising = reach_while_rising(s0, d0, limit, q, sigma);
    if (d0 != RICE_GRID_FIRST) /* the exact search's bound needs a term at 0.01 */
        return rising;
    return std::fmin(rising, rice_reach_bound(nu, sigma, limit));
}

/* Past this point every exact term is 0 (see "No answer"). */
double zero_from(const fast_params &q) {
    return q.anu + std::sqrt(X_ZERO_Q * q.s2) + X_ZERO_PAD;
}

/* The cheap densities of the next BLOCK points from w.d; those past where
 * the walk stops are formed for nothing. */
[[gnu::always_inline]] inline void fast_block(const fast_walk &w, fast_point fs[BLOCK]) {
    double xs[BLOCK];
    double g = w.d;
    for (int j = 0; j < BLOCK; j++) {
        xs[j] = g;
        g = g + RICE_GRID_STEP;
    }
    for (int j = 0; j < BLOCK; j++)
        fs[j] = fast_pdf(xs[j], w.q);
}

/* The points the exact search for an answer at d, the walk's `points`-th
 * point from its first non-zero term, evaluates up to its probe hi. */
std::uint64_t points_to_probe(double d, double hi, std::uint64_t points) {
    for (double g = d + RICE_GRID_STEP; g < hi; g = g + RICE_GRID_STEP)
        points++;
    return points;
}

} // namespace

double rice_quantile_fast(double p, double nu, double sigma, std::uint64_t limit,
                          rice_path *path) noexcept {
    const rice_walk_options exact = {true, false, limit};
    *path = RICE_PATH_EXACT;
    if (!(p > 0 && p < INFINITY) || !in_fast_domain(nu, sigma))
        return rice_quantile_exact(p, nu, sigma, exact);
    fast_walk w;
    double d0;
    if (!fast_start(&w, &d0, nu, sigma, limit))
        return rice_quantile_exact(p, nu, sigma, exact);

    *path = RICE_PATH_FAST;
    double reached = NAN;
    if (w.lo >= p) {
        reached = d0;
    } else if (reach_before_walk(w.hi, d0, limit, w.q, nu, sigma) < p) {
        return NAN;
    } else if ((w.q.anu * d0) / w.q.s2 >= Z_SCALED) { /* F3 throughout */
        *path = RICE_PATH_EXACT;
        return rice_quantile_exact(p, nu, sigma, exact);
    }
    const double x_zero = zero_from(w.q);
    while (std::isnan(reached)) {
        fast_point fs[BLOCK];
        fast_block(w, fs);
        for (int j = 0; j < BLOCK && std::isnan(reached); j++) {
            if (w.points == limit) /* the exact walk gives up here */
                return NAN;
            if (!(w.d < FAST_END)) {
                *path = RICE_PATH_EXACT;
                return rice_quantile_exact(p, nu, sigma, exact);
            }
            const double d = w.d;
            fast_add(&w, fs[j]);
            if (w.hi < p) {               /* S_k < p */
                if (d > x_zero)           /* and so is every later sum */
                    return NAN;
            } else if (w.lo >= p) {       /* S_k >= p */
                reached = d;
            } else {                      /* undecided: the exact walk */
                *path = RICE_PATH_FALLBACK;
                return rice_quantile_exact(p, nu, sigma, exact);
            }
        }
    }

    /* The scan's probe: the first one past the answer.  The exact walk
     * sums every point below it, and must do so within its work bound. */
    const double hi = rice_scan_probe_after(reached);
    if (points_to_probe(reached, hi, w.points) > limit) { /* where the sum might settle first: the exact walk */
        *path = RICE_PATH_FALLBACK;
        return rice_quantile_exact(p, nu, sigma, exact);
    }
    return rice_quantile_bisect(reached, hi);
}

std::size_t rice_quantiles_fast(const double *p, std::size_t *order, std::size_t m, double nu,
                                double sigma, double *y) noexcept {
    const std::uint64_t limit = RICE_WALK_MAX;
    fast_walk w;
    double d0;
    if (!in_fast_domain(nu, sigma) || !fast_start(&w, &d0, nu, sigma, limit))
        return m; /* the exact walk for all */

    /* Levels beyond what the work bound lets the walk gather: NaN, as the
     * single search finds them, before it looks at z. */
    const double reach = reach_before_walk(w.hi, d0, limit, w.q, nu, sigma);
    while (m > 0 && p[order[m - 1]] > reach && !(p[order[m - 1]] <= w.lo))
        y[order[--m]] = NAN;
    if ((w.q.anu * d0) / w.q.s2 >= Z_SCALED) /* F3 throughout */
        return m; /* the exact walk for the rest */

    const double x_zero = zero_from(w.q);
    std::size_t next = 0, undecided = 0;
    double at = d0; /* the point just summed, and the result for it */
    double result = NAN;
    bool result_known = false;
    auto meet = [&]() { /* the levels the sums have decided at `at` */
        for (; next < m; next++) {
            const double q = p[order[next]];
            if (w.hi < q)
                return;
            if (w.lo >= q) {
                if (!result_known) { /* NaN marks the work bound's edge */
                    const double hi = rice_scan_probe_after(at);
                    result = (points_to_probe(at, hi, w.points) > limit)
                                 ? NAN
                                 : rice_quantile_bisect(at, hi);
                    result_known = true;
                }
                if (std::isnan(result))
                    order[undecided++] = order[next];
                else
                    y[order[next]] = result;
            } else {
                order[undecided++] = order[next];
            }
        }
    };
    meet();
    while (next < m) {
        fast_point fs[BLOCK];
        fast_block(w, fs);
        for (int j = 0; j < BLOCK && next < m; j++) {
            if (w.points == limit) { /* the exact walk gives up here */
                for (; next < m; next++)
                    y[order[next]] = NAN;
                break;
            }
            if (!(w.d < FAST_END)) { /* the rest to the exact walk */
                for (; next < m; next++)
                    order[undecided++] = order[next];
                break;
            }
            at = w.d;
            result_known = false;
            fast_add(&w, fs[j]);
            meet();
            if (next < m && at > x_zero && w.hi < p[order[next]]) { /* never reached */
                for (; next < m; next++)
                    y[order[next]] = NAN;
            }
        }
    }
    return undecided;
}

std::size_t rice_fast_sums(double nu, double sigma, std::size_t n, double *points, double *lo,
                           double *hi) noexcept {
    if (!in_fast_domain(nu, sigma))
        return 0;
    fast_walk w;
    double d0;
    if (!fast_start(&w, &d0, nu, sigma, RICE_WALK_MAX) || (w.q.anu * d0) / w.q.s2 >= Z_SCALED)
        return 0;
    std::size_t k = 0;
    if (n > 0) {
        points[0] = d0;
        lo[0] = w.lo;
        hi[0] = w.hi;
        k = 1;
    }
    for (; k < n && w.d < FAST_END; k++) {
        points[k] = w.d;
        fast_step(&w);
        lo[k] = w.lo;
        hi[k] = w.hi;
    }
    return k;
}
