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
 *   answers above ~2^39, where the doubles are coarser than the bracket's
 *     width of 1e-4  -> the midpoint of the narrowest bracket reached
 *   p NaN or +inf    -> NaN
 *   p above the level where the sum settles (p = 1 among them)  -> NaN
 *   sigma = 0, NaN nu or sigma                                  -> NaN
 *   p > 0 with sigma = +-inf, sigma^2 overflowing, or every term zero
 *     up to where the grid stalls (2^47)            -> NaN, without walking
 *
 * Accuracy: the result is the grid point at which the running sum first
 *   reaches p, to within 5e-5; that lies within about 0.01 of the true
 *   quantile except where the rule's missing mass matters (p near 1,
 *   sigma small against the grid).  Bit-identical to the fresh-call
 *   search (tests/rice_quantile_test.cpp).
 *
 * Cost: one density per grid point below the scan's last probe, each
 *   evaluated once, except the points of the zero prefix, which the walk
 *   and the scan move past without evaluating (rice_sum.h); none is kept
 *   between calls.
 *
 * Work bound: NaN once the walk would evaluate more than RICE_WALK_MAX
 *   grid points from its first non-zero term: every answer at most 10^8
 *   points past that term is found exactly.
 */
#include "rice.h"
#include "rice_grid.h"
#include "rice_sum.h"
#include "rice_walk.h"

#include <cmath>

namespace {

constexpr double SCAN_FIRST = RICE_SCAN_FIRST;
constexpr double SCAN_STEP = RICE_SCAN_STEP;
/* The bisection stops once the bracket is no wider than this. */
constexpr double BRACKET_TOL = 0.0001;
/* Each bisection step halves the bracket. */
constexpr double HALVING = 0.5;

} // namespace

double rice_quantile_exact(double p, double nu, double sigma, rice_walk_options opt) noexcept {
    if (!(p < INFINITY)) /* NaN or +inf: no sum ever reaches it */
        return NAN;

    /* The terms are never negative, so the sum never falls: rice_cdf(x) < p
     * exactly when the point `reached`, the first at which the sum is
     * >= p, is not below x.  p <= 0 is reached before the first point. */
    rice_sum w;
    rice_sum_start(&w, nu, sigma, opt.limit);
    double reached = (0.0 >= p) ? -INFINITY : NAN;
    bool final = false;
    double hi = SCAN_FIRST;
    if (p > 0 && opt.shortcuts) {
        /* Every probe at or below the walk's new start sees the sum +0 < p
         * and moves on: the scan resumes at the first probe past it. */
        rice_sum_skip_zeros(&w);
        hi = rice_scan_probe_after(w.d);
        if (w.d == RICE_GRID_FIRST) {
            /* The first point, taken out of the scan's first probe, tells
             * whether the walk counts its work from its very start. */
            final = rice_sum_step(&w);
            if (w.s >= p)
                reached = RICE_GRID_FIRST;
            else if (!final && w.s > 0 && rice_reach_bound(nu, sigma, opt.limit) < p)
                return NAN; /* out of reach within the work bound */
        }
    }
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

    return rice_quantile_bisect(reached, hi);
}

double rice_scan_probe_after(double d) noexcept {
    if (!(SCAN_FIRST <= d))
        return SCAN_FIRST;
    return rice_grid_skip(SCAN_FIRST, SCAN_STEP, d, nullptr) + SCAN_STEP;
}

double rice_quantile_bisect(double reached, double hi) noexcept {
    /* lo only rises and hi only falls, so a halving that moves neither
     * would repeat for ever: above about 2^39 a bracket of one or two ulps
     * can be wider than BRACKET_TOL and its midpoint rounds onto an end.
     * The bracket is then as narrow as the doubles allow, and the search
     * ends there. */
    double lo = hi - SCAN_STEP;
    while (std::fabs(hi - lo) > BRACKET_TOL) {
        const double half = (hi - lo) * HALVING;
        const double mid = lo + half;
        const double lo0 = lo, hi0 = hi;
        if (!(reached < mid)) /* rice_cdf(mid) < p */
            lo = mid;
        else
            hi = hi - half;
        if (lo == lo0 && hi == hi0)
            break;
    }
    return (lo + hi) * HALVING;
}

double rice_quantile_walk(double p, double nu, double sigma, rice_walk_options opt) noexcept {
    if (!opt.fast)
        return rice_quantile_exact(p, nu, sigma, opt);
    rice_path path;
    return rice_quantile_fast(p, nu, sigma, opt.limit, &path);
}

double rice_quantile(double p, double nu, double sigma) noexcept {
    return rice_quantile_walk(p, nu, sigma, RICE_WALK_DEFAULT);
}
