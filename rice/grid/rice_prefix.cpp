/*
 * rice_zero_prefix(nu, sigma)
 *
 * Method: returns X such that every grid point 0 < d <= X has the term
 *   fl(rice_pdf(d) * 0.01) == +0, so that a walk may move past those
 *   points without evaluating them; and possibly a second stretch up to
 *   X2, zero provided the few points up to gap_end are (see rice_sum.h).  Far below nu the factor
 *   exp(-(x - nu)^2 / 2 sigma^2) underflows and the density rises up to
 *   its mode; X is found by bisection on doubles, with each candidate
 *   proved by one of the two arguments below, evaluated in the same
 *   double expressions as rice_pdf.  X is also kept <= |nu|, below the
 *   point |nu| + |sigma| past which the walk may settle.
 *
 * Special cases:
 *   sigma^2 = +inf, nu^2 finite  -> X = +inf (every density is 0 * x / inf)
 *   sigma^2 = +inf, nu^2 = +inf  -> X = -inf (the first density is NaN)
 *   sigma = 0, NaN or infinite nu or sigma -> X = -inf
 *   the host rounds upward       -> X = -inf (below), but for sigma^2 = +inf
 *   no provable zero prefix      -> X = -inf
 *
 * Assumption: the library's exp is monotone (non-decreasing), and so is
 *   its pow in the base for a fixed integer exponent.  The arguments
 *   compare exp, or pow, at two arguments; neither relies on where exp
 *   underflows, nor on the accuracy of either.
 *
 * Modes: the arguments below use that each operation rounds monotonically
 *   in its operands (true of every IEEE rounding, and of flush-to-zero and
 *   denormals-are-zero, which only replace subnormals by 0), that exp and
 *   pow are monotone, whatever precision the x87 unit runs them at, and
 *   that the term fl(D * 0.01) of a density D <= 49 * 2^-1074 is +0.
 *   Rounding to nearest, downward and toward zero, 0.49... * 2^-1074
 *   rounds to +0; the rounding allowances of the scaled argument are
 *   given for a unit u' = 2^-52, the relative error of a directed rounding
 *   (twice nearest's 2^-53), so they hold in those three modes with or
 *   without FTZ/DAZ.  Rounding downward or toward zero an overflow gives
 *   DBL_MAX, not +inf, so the tests for +inf here and in rice_pdf do not
 *   fire there; the values are still monotone functions of the same
 *   operands, which is all the arguments use.  Rounding upward the last
 *   step fails: a positive
 *   product rounds up to at least 2^-1074, and exp of a large negative
 *   argument is 2^-1074 rather than 0, so no grid point whose density is
 *   positive has a zero term.  There (rice_fp_mode_rounds_up) no prefix
 *   is proved, except for sigma^2 = +inf, where every density is exactly
 *   exp(-0) * fl(x / inf) * 1 = +0: the walk evaluates every point from
 *   the first, as the plain loop does, and counts its work bound from the
 *   first point with a non-zero term, which is then the first point.
 *
 * Notation: s2 = fl(sigma^2), z(x) = fl(fl(|nu| x) / s2), as in rice_pdf.
 *   Each of fl(|nu| x), /s2, fl(x - |nu|), r^2, /(2 s2) is monotone in its
 *   operands (every rounding is monotone), so z(x) is non-decreasing in
 *   x, and for 0 < x <= |nu| the scaled exponent
 *   q(x) = fl(fl(r^2) / fl(2 s2)), r = fl(x - |nu|), is non-increasing.
 *
 * Series points (rice_pdf's power series runs to its end).  The value is
 *   fl(fl(exp(-a) * fl(x / s2)) * sum(x)), with
 *   a = fl(fl(fl(x^2) + fl(nu^2)) / fl(2 s2)) >= A0 = fl(fl(nu^2) / fl(2 s2)).
 *   Claim: if the series runs to its end at x0 and
 *       P(x0) = fl(fl(exp(-A0) * fl(x0 / s2)) * sum(x0)) <= 49 * 2^-1074,
 *   then every x <= x0 runs it to its end too and has a zero term.
 *   - the series: m(x) = fl(z^2/4) <= m(x0), so each pow(m, i) <= pow(m0, i)
 *     (pow monotone in its base) and each term is no larger than x0's.
 *     Up to x0's last index i0 nothing overflows, and the term at i0 is
 *     below 1e-8 already, so x's series ends at some i <= i0, without
 *     overflow; its sum, of fewer and smaller non-negative terms added in
 *     the same order, is <= sum(x0) (the rounding is monotone).
 *   - the factors: exp(-a) <= exp(-A0) (exp monotone), x/s2 <= x0/s2.
 *   So the value at x is at most P(x0), every operation being monotone in
 *   its non-negative operands, and a density <= 49 * 2^-1074 has a zero
 *   term (below).  Where exp(-A0) == 0, P(x0) = 0 whenever x0/s2 and the
 *   sum are finite.
 *   Below z = 69 the series certainly runs to its end (its last term is at
 *   i <= 100, as term_100 < 1e-8 at z = 69, and m^100 = (69^2/4)^100 <
 *   1e308): every scaled point has z >= 69.
 *
 * Scaled points (z >= 69, through the scaled form: fl(e * h), or 0 * x
 *   where e == 0; see rice_pdf_scaled.h).  Claim: if at some x0 <= |nu|
 *   with 69 <= z(x0) < inf either e(x0) == 0, or e(x0) <= 2^-60, h(x0)
 *   lies in [2^-900, inf) and, with E = e(x0) 2^1074 (exact) and
 *   h' = fl(h(x0) (1 + 2^-44)) >= h(x0) (1 + 2^-44) (1 - u')
 *      > h(x0) (1 + 2^-44.5),
 *       fl(E h') <= 49.5 (1 - 2^-50),
 *   then every scaled point x <= x0 has a zero term.
 *   - e: e(x) = exp(-q(x)) <= e(x0) for x <= x0 (q non-increasing, exp
 *     monotone).  If e(x0) == 0 every such point returns 0 * x = +0.
 *   - h: mathematically h = phi(x) / s2 with phi(x) = x B(nu x / s2) and
 *     B(z) = S(1/8z) / sqrt(2 pi z), S the 12-term expansion, whose
 *     coefficients c_k are positive.  phi = (s2/nu) psi(z) with
 *     psi(z) = sqrt(z / 2 pi) S(u), u = 1/(8z) <= 1/552, and
 *     psi'(z) = z^-1/2 (2 pi)^-1/2 sum_k c_k u^k (1/2 - k): the k = 0 term
 *     1/2 dominates the rest (c_1 u = u, the others smaller still), so phi
 *     increases with x.  The computed h(x) is phi(x)/s2 (1 + theta(x)):
 *     z carries two roundings, a relative 2u', which moves B by at most
 *     half that (|z B'/B| <= 1/2 + u); i0_scaled_large makes about 40 roundings
 *     (1/(8z), 11 terms of 2 each, 11 sums, 2pi z, sqrt, division) and h
 *     two more, all on normal numbers when h >= 2^-900 (x >= 0.01 and
 *     B >= 1e-155 keep x B normal).  So |theta| < 50 u' < 2^-46, and
 *     for x <= x0: h(x) <= phi(x0)/s2 (1 + 2^-46)
 *                   <= h(x0) (1 + 2^-46)/(1 - 2^-46) < h(x0) (1 + 2^-44.5).
 *   - product: e(x) h(x) < e(x0) h(x0) (1 + 2^-44.5) <= 2^-1074 E h'
 *     <= 2^-1074 fl(E h') / (1 - u') < 49.5 * 2^-1074 (the test's
 *     margin 1 - 2^-50 covers the 1 - u'), so the density, its rounding
 *     to nearest, downward or toward zero, is at most 49 * 2^-1074, and
 *     the term
 *     fl(49 * 2^-1074 * 0.01) = fl(0.49... * 2^-1074) = +0: below half the
 *     least subnormal (fl(0.01) exceeds 0.01 by 2.1e-19 only).  A density
 *     of 50 * 2^-1074 gives a non-zero term, so the bound is tight: the
 *     first point past x0 has a non-zero term unless the density moves by
 *     less than a relative 2^-44 from one grid point to the next.
 *   - e > 2^-60 would need h < 49.5 * 2^-1014 < 2^-900: not covered.
 *
 * Prefix.  X_S, the end of the series points' prefix proved as above, is
 *   found to within a grid step of a point where the proof fails.  If it
 *   fails there because the series no longer runs to its end, every later
 *   point is scaled, and the prefix goes on to the scaled bound X_C
 *   provided the grid points between X_S and that failing point (one or
 *   two) have zero terms, which the walk checks by evaluating them.  With
 *   no series point at all the prefix is X_C: z(0.01) >= 70, or a first
 *   point whose series does not run to its end (69 <= z < 70, the series
 *   overflowing), which rice_pdf takes in the scaled form, as it does
 *   every later point (z grows with x, and a series that overflows at m
 *   overflows at every larger m, each pow(m, i) growing with m).
 *
 * Cost: a few bisections of [0.01, 2^48] down to a grid step, about 55
 *   steps each; those for X_S evaluate the series (about 1.5 us) only
 *   while the bracket lies in 69 <= z < 70.  The walk lands within a grid
 *   point or two of its first non-zero term.
 */
#include "density/rice_pdf_scaled.h"
#include "host/rice_fp_mode.h"
#include "grid/rice_grid.h"
#include "grid/rice_prefix.h"

#include <cmath>

namespace {

/* Below this z the series runs to its end (see above). */
constexpr double Z_SERIES_WHOLE = 69.0;
/* From this z on rice_pdf takes the scaled form at once. */
constexpr double Z_SCALED = 70.0;
/* A density at most this has a zero term: fl(49 * 2^-1074 * 0.01) = 0. */
constexpr double PDF_ZERO_TERM = 49 * 0x1p-1074;
/* e above this cannot meet the scaled test with h >= H_MIN. */
constexpr double E_MAX = 0x1p-60;
/* Least h for which the rounding argument above holds. */
constexpr double H_MIN = 0x1p-900;
/* 2^1074: scales e, subnormal or small, to an integer-valued double. */
constexpr int E_SCALE = 1074;
/* h is raised by this to cover h's wobble over x <= x0. */
constexpr double H_WOBBLE = 1 + 0x1p-44;
/* E h' at most this: the density stays below 49.5 * 2^-1074. */
constexpr double EH_MAX = 49.5 * (1 - 0x1p-50);
/* Beyond every grid point: the grid stalls at 2^47. */
constexpr double GRID_END = 0x1p48;
/* Bisections for the prefix's end stop once the bracket is no wider than
 * a grid step. */
constexpr double RESOLUTION = RICE_GRID_STEP;

/* A bracket [lo, hi] with pred(lo) and !pred(hi), no wider than
 * `resolution` or adjacent doubles; pred need not be monotone. */
struct bracket {
    double lo, hi;
};

template <class Pred> bracket last_true(double lo, double hi, double resolution, Pred pred) {
    while (hi - lo > resolution) {
        const double mid = lo + (hi - lo) * 0.5;
        if (!(mid > lo && mid < hi)) /* adjacent doubles */
            break;
        if (pred(mid))
            lo = mid;
        else
            hi = mid;
    }
    return {lo, hi};
}

/* The end of the prefix of [from, GRID_END] on which pred holds, and the
 * point past it where pred fails: {-inf, from} if pred(from) fails,
 * {GRID_END, +inf} if pred(GRID_END) holds. */
template <class Pred> bracket prefix_end(double from, double resolution, Pred pred) {
    if (!pred(from))
        return {-INFINITY, from};
    if (pred(GRID_END))
        return {GRID_END, INFINITY};
    return last_true(from, GRID_END, resolution, pred);
}

} // namespace

rice_prefix rice_zero_prefix(double nu, double sigma) noexcept {
    const rice_prefix none = {-INFINITY, -INFINITY, -INFINITY};
    const double s2 = sigma * sigma;
    const double anu = std::fabs(nu);
    if (s2 == INFINITY) /* z = 0, a = 0 and x/s2 = 0 while nu^2 is finite */
        return (nu * nu < INFINITY) ? rice_prefix{INFINITY, -INFINITY, -INFINITY} : none;
    if (!(s2 > 0) || !(anu < INFINITY))
        return none;
    if (rice_fp_mode_rounds_up()) /* no positive density has a zero term */
        return none;

    auto z_of = [&](double x) { return (anu * x) / s2; };
    const double e0 = std::exp(-((nu * nu) / (s2 + s2))); /* exp(-A0) */
    auto series_whole = [&](double x) {
        const double z = z_of(x);
        return z < Z_SCALED && (z < Z_SERIES_WHOLE || rice_pdf_series_sum(z) < INFINITY);
    };
    auto series_zero = [&](double x) {
        const double z = z_of(x);
        if (!(z < Z_SCALED))
            return false;
        const double sum = rice_pdf_series_sum(z);
        return sum < INFINITY && e0 * (x / s2) * sum <= PDF_ZERO_TERM;
    };
    auto scaled_zero = [&](double x) {
        const double z = z_of(x);
        if (!(x <= anu && z >= Z_SERIES_WHOLE && z < INFINITY))
            return false;
        const rice_scaled_factors f = rice_pdf_scaled_factors(x, nu, s2, z);
        if (f.e == 0)
            return true;
        if (!(f.e <= E_MAX && f.h >= H_MIN && f.h < INFINITY))
            return false;
        return std::ldexp(f.e, E_SCALE) * (f.h * H_WOBBLE) <= EH_MAX;
    };

    /* Whether rice_pdf takes the scaled form at x, by its own test. */
    auto scaled_form = [&](double x) {
        const double z = z_of(x);
        return z >= Z_SCALED || (z >= Z_SERIES_WHOLE && std::isinf(rice_pdf_series_sum(z)));
    };

    const double first = RICE_GRID_FIRST;
    if (scaled_form(first)) /* every point is scaled */
        return {std::fmin(prefix_end(first, RESOLUTION, scaled_zero).lo, anu), -INFINITY,
                -INFINITY};

    const bracket s = prefix_end(first, RESOLUTION, series_zero);
    rice_prefix pf = {std::fmin(s.lo, anu), -INFINITY, -INFINITY};
    if (s.lo == -INFINITY || series_whole(s.hi))
        return pf; /* a series point past s.lo may be non-zero */
    /* Past s.hi every point is scaled, and has z >= 69: the scaled test
     * starts where z reaches 69. */
    const bracket z69 = prefix_end(first, 0.0, [&](double t) { return z_of(t) < Z_SERIES_WHOLE; });
    const double from = (z69.lo == -INFINITY) ? first : z69.hi;
    if (from <= GRID_END) {
        pf.gap_end = s.hi;
        pf.second = std::fmin(prefix_end(from, RESOLUTION, scaled_zero).lo, anu);
    }
    return pf;
}
