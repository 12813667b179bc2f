/*
 * rice_quantile(p, nu, sigma)
 *
 * Method: outward scan hi = 0.2, 0.4, ... (accumulated) until
 *   rice_cdf(hi) >= p, then bisection of [hi - 0.2, hi] until it is no
 *   wider than 1e-4 (eleven halvings); the result is the bracket's
 *   midpoint.  The cumulative at any x is a prefix of one running sum, so
 *   the sum is walked once, to the scan's last probe; as it never falls,
 *   every comparison rice_cdf(x) < p is decided by the one grid point
 *   where it first reaches p.  The results are those of calling rice_cdf
 *   afresh at every probe.
 *
 * Special cases:
 *   p <= 0           -> 0.2 / 2^12 (every halving lowers hi)
 *   p NaN or +inf    -> NaN
 *   p above the level where the sum settles (p = 1 among them)  -> NaN
 *   sigma = 0, NaN nu or sigma                                  -> NaN
 *
 * Accuracy: the result is the grid point at which the running sum first
 *   reaches p, to within 5e-5; that lies within about 0.01 of the true
 *   quantile except where the rule's missing mass matters (p near 1,
 *   sigma small against the grid).  Bit-identical to the fresh-call
 *   search (tests/rice_quantile_test.cpp).
 *
 * Cost: one density per grid point below the scan's last probe, each
 *   evaluated once; none is kept between calls.
 */
#include "rice.h"
#include "rice_sum.h"

#include <cmath>

namespace {

/* First probe and scan step of the outward scan. */
constexpr double SCAN_FIRST = 0.2;
constexpr double SCAN_STEP = 0.2;
/* The bisection stops once the bracket is no wider than this. */
constexpr double BRACKET_TOL = 0.0001;
/* Each bisection step halves the bracket. */
constexpr double HALVING = 0.5;

} // namespace

double rice_quantile(double p, double nu, double sigma) noexcept {
    if (!(p < INFINITY)) /* NaN or +inf: no sum ever reaches it */
        return NAN;

    /* The terms are never negative, so the sum never falls: rice_cdf(x) < p
     * exactly when the point `reached`, the first at which the sum is
     * >= p, is not below x.  p <= 0 is reached before the first point. */
    rice_sum w;
    rice_sum_start(&w, nu, sigma);
    double reached = (0.0 >= p) ? -INFINITY : NAN;
    bool final = false;
    double hi = SCAN_FIRST;
    for (;;) {
        while (!final && w.d < hi) {
            const double d = w.d;
            final = rice_sum_step(&w);
            if (std::isnan(reached) && w.s >= p)
                reached = d;
        }
        if (w.s >= p)
            break;
        if (final) /* NaN, or settled below p: the scan has no end */
            return NAN;
        hi = hi + SCAN_STEP;
    }

    double lo = hi - SCAN_STEP;
    while (std::fabs(hi - lo) > BRACKET_TOL) {
        const double half = (hi - lo) * HALVING;
        const double mid = lo + half;
        if (!(reached < mid)) /* rice_cdf(mid) < p */
            lo = mid;
        else
            hi = hi - half;
    }
    return (lo + hi) * HALVING;
}
