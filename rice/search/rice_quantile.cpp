/*
 * rice_quantile(p, nu, sigma)
 *
 * Method: outward scan hi = 0.2, 0.4, ... (accumulated) until
 *   rice_cdf(hi) >= p, then bisection of [hi - 0.2, hi] until it is no
 *   wider than 1e-4 (eleven halvings); the result is the bracket's
 *   midpoint.  The cumulative at any x is a prefix of one running sum,
 *   which never falls, so every comparison rice_cdf(x) < p is decided by
 *   the one grid point where the sum first reaches p: the crossing.  The
 *   search is a cascade of ways to find it (crossing/), cheapest first:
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
 *   search (tests/rice_quantile_test.cpp).
 *
 * Cost: one density per grid point below the scan's last probe, each
 *   evaluated once, except the points of the zero prefix, which the walk
 *   and the scan move past without evaluating (rice_sum.h); none is kept
 *   between calls.
 *
 * Work bound: NaN once a walk would evaluate more than RICE_WALK_MAX
 *   grid points from its first non-zero term: every answer at most 10^8
 *   points past that term is found exactly.  The closed forms walk no
 *   point: where one decides, its answer stands however far out it lies
 *   (for 0 < |nu| < 39 sigma and sigma >= 1/2, and at high SNR with
 *   sigma >= 1, answers past the walks' bound; for nu =
 *   0 its k stays below 10^7 anyway).
 */
#include "rice.h"
#include "search/rice_search.h"

#include "crossing/rice_closed.h"
#include "crossing/rice_crossing.h"
#include "grid/rice_scan.h"

#include <cmath>

double rice_crossing_result(rice_crossing c) noexcept {
    if (c.kind != RICE_CROSSING_DECIDED)
        return NAN;
    return rice_quantile_bisect(c.reached, c.hi);
}

double rice_quantile_exact(double p, double nu, double sigma, rice_walk_options opt) noexcept {
    return rice_crossing_result(rice_crossing_exact(p, nu, sigma, opt));
}

namespace {

/* The dispatcher between the closed form between nu = 0 and high SNR and
 * the walks, by cost alone (every way gives the same bits).  The closed
 * form costs about 16 nodes a panel of sigma from max(0, |nu| - 12 sigma)
 * to the answer, and about 75 more for its search, each node about 1.25
 * of the bounded walk's grid points (measured); the walk costs one point
 * per 0.01 up to the answer.  The answer is guessed roughly: the Rayleigh
 * quantile sigma sqrt(-2 ln(1 - p)), or sqrt(nu^2 + that^2) above the
 * median, and nu - sigma sqrt(-2 ln p) in the lower tail where it is
 * larger (a normal tail, its quantile's size overstated). */
constexpr double WALK_POINTS_PER_UNIT = 100;
constexpr double NODES_PER_PANEL_IN_POINTS = 20;
constexpr double SEARCH_IN_POINTS = 75;

bool middle_is_cheaper(double p, double nu, double sigma) {
    const double v = std::fabs(nu), sd = std::fabs(sigma);
    const double rayleigh = sd * std::sqrt(-2 * std::log1p(-p));
    const double x = p < 0.5 ? std::fmax(rayleigh, v - sd * std::sqrt(-2 * std::log(p)))
                             : std::sqrt(v * v + rayleigh * rayleigh);
    const double panels = (x - std::fmax(0.0, v - RICE_CLOSED_SPAN_SIGMAS * sd)) / sd + 1;
    return x * WALK_POINTS_PER_UNIT > NODES_PER_PANEL_IN_POINTS * panels + SEARCH_IN_POINTS;
}

/* The walks, for a crossing the closed forms left: the bounded walk, then
 * the exact walk where it is undecided. */
rice_crossing walks(double p, double nu, double sigma, std::uint64_t limit, rice_path *path) {
    rice_crossing c = rice_crossing_bounded(p, nu, sigma, limit);
    *path = RICE_PATH_BOUNDED;
    if (c.kind == RICE_CROSSING_UNDECIDED) {
        *path = c.outside ? RICE_PATH_EXACT : RICE_PATH_FALLBACK;
        c = rice_crossing_exact(p, nu, sigma, {true, false, limit});
    }
    return c;
}

} // namespace

rice_crossing rice_crossing_closed_cascade(double p, double nu, double sigma) noexcept {
    rice_crossing c = rice_crossing_closed(p, nu, sigma);
    if (c.kind == RICE_CROSSING_UNDECIDED)
        c = rice_crossing_closed_scaled(p, nu, sigma);
    if (c.kind == RICE_CROSSING_UNDECIDED && middle_is_cheaper(p, nu, sigma))
        c = rice_crossing_closed_middle(p, nu, sigma);
    return c;
}

double rice_quantile_cascade(double p, double nu, double sigma, std::uint64_t limit,
                             rice_path *path) noexcept {
    rice_crossing c = rice_crossing_closed_cascade(p, nu, sigma);
    *path = RICE_PATH_CLOSED;
    if (c.kind == RICE_CROSSING_UNDECIDED)
        c = walks(p, nu, sigma, limit, path);
    return rice_crossing_result(c);
}

double rice_quantile_walk(double p, double nu, double sigma, rice_walk_options opt) noexcept {
    if (!opt.bounded)
        return rice_quantile_exact(p, nu, sigma, opt);
    rice_path path;
    if (!opt.closed)
        return rice_crossing_result(walks(p, nu, sigma, opt.limit, &path));
    return rice_quantile_cascade(p, nu, sigma, opt.limit, &path);
}

double rice_quantile(double p, double nu, double sigma) noexcept {
    return rice_quantile_walk(p, nu, sigma, RICE_WALK_DEFAULT);
}
