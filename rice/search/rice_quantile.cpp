/*
 * rice_quantile(p, nu, sigma)
 *
 * Method: outward scan hi = 0.2, 0.4, ... (accumulated) until
 *   rice_cdf(hi) >= p, then bisection of [hi - 0.2, hi] until it is no
 *   wider than 1e-4 (eleven halvings); the result is the bracket's
 *   midpoint.  The cumulative at any x is a prefix of one running sum,
 *   which never falls, so every comparison rice_cdf(x) < p is decided by
 *   the one grid point where the sum first reaches p: the crossing.  The
 *   search is a cascade of ways to find it (crossing/), cheapest first,
 *   each tried where its domain holds and it is the cheaper, from the one
 *   table of search/rice_cascade.cpp:
 *     1. the closed forms: for nu = 0 the sum's closed form, for
 *        |nu| >= 39 sigma and between Euler-Maclaurin with a certified
 *        integral, each with a proved bound, at a cost that does not grow
 *        with sigma (the one between only where its cost is below the
 *        walk's, which is short for answers below about sigma);
 *     2. the bounded walk, a cheap density with proved bounds on the
 *        exact sums, for positive finite p and parameters in its domain;
 *     3. the exact walk, where the others are undecided.
 *   From the crossing, the scan's probe past it and the bisection follow
 *   from the grid alone (grid/rice_scan.cpp).  The results are those of
 *   calling rice_cdf afresh at every probe.
 *
 * Special cases:
 *   p <= 0           -> 0.2 / 2^12 (every halving lowers hi), or NaN
 *                       where rice_cdf(0.2) is NaN (sigma = 0, or so tiny
 *                       that x/sigma^2 overflows below 0.2)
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
 *   search (tests/search/rice_quantile_test.cpp).
 *
 * Cost: one density per grid point below the scan's last probe, each
 *   evaluated once, except the points of the zero prefix, which the walk
 *   and the scan move past without evaluating (rice_sum.h); none is kept
 *   between calls.
 *
 * Work bound: NaN once a walk would evaluate more than RICE_WALK_MAX
 *   grid points from its first non-zero term: every answer at most 10^8
 *   points past that term is found exactly.  The closed forms of high SNR
 *   and between walk no point: where one decides, its answer stands
 *   however far out it lies (for 0 < |nu| < 39 sigma and sigma >= 1/2,
 *   and at high SNR with sigma >= 1, answers past the walks' bound).  For
 *   nu = 0 the closed form keeps the walks' bound: NaN at once where no
 *   sum within it reaches p.
 */
#include "rice.h"
#include "search/rice_search.h"

#include "grid/rice_scan.h"

#include <cmath>

double rice_crossing_result(rice_crossing c) noexcept {
    if (c.kind != RICE_CROSSING_DECIDED)
        return NAN;
    return rice_quantile_bisect(c.reached, c.hi);
}

double rice_quantile_cascade(double p, double nu, double sigma, std::uint64_t limit,
                             rice_path *path) noexcept {
    return rice_crossing_result(rice_cascade(p, rice_params_of(nu, sigma), limit, path));
}

double rice_quantile_walks(double p, double nu, double sigma, std::uint64_t limit) noexcept {
    rice_path path;
    return rice_crossing_result(rice_cascade_walks(p, rice_params_of(nu, sigma), limit, &path));
}

double rice_quantile_exact(double p, double nu, double sigma, std::uint64_t limit) noexcept {
    return rice_crossing_result(rice_crossing_exact(p, rice_params_of(nu, sigma), limit));
}

double rice_quantile_every_point(double p, double nu, double sigma,
                                 std::uint64_t limit) noexcept {
    return rice_crossing_result(rice_crossing_every_point(p, rice_params_of(nu, sigma), limit));
}

double rice_quantile(double p, double nu, double sigma) noexcept {
    rice_path path;
    return rice_quantile_cascade(p, nu, sigma, RICE_WALK_MAX, &path);
}
