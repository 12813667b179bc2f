/*
 * rice_scan_probe_after(d), rice_scan_points_to_probe(d, hi, points),
 * rice_quantile_bisect(reached, hi)
 *
 * Method: the scan probes hi = 0.2, 0.4, ... (accumulated in double
 *   arithmetic) until rice_cdf(hi) >= p, then bisects [hi - 0.2, hi]
 *   until it is no wider than 1e-4 (eleven halvings), and the result is
 *   the bracket's midpoint.  rice_cdf never falls, so every comparison
 *   rice_cdf(x) < p is decided by the one grid point `reached` where the
 *   sum first reaches p: rice_cdf(x) < p exactly when reached is not
 *   below x.  The scan stops at the first probe past `reached`, found by
 *   the sequence arithmetic of rice_grid_skip, and the bisection compares
 *   its midpoints with `reached`.  The points below the probe are
 *   counted one addition at a time (at most 20), as the walk makes them,
 *   for the work bound.
 *
 * Special cases:
 *   reached = -inf (p <= 0)  -> hi = 0.2, the result 0.2 / 2^12
 *   answers above ~2^39, where the doubles are coarser than the bracket's
 *     width of 1e-4  -> the midpoint of the narrowest bracket reached
 *
 * Accuracy: the result is `reached` to within 5e-5; bit for bit the
 *   search that calls rice_cdf afresh at every probe
 *   (tests/search/rice_quantile_test.cpp).
 */
#include "grid/rice_scan.h"

#include "grid/rice_grid.h"

#include <cmath>

namespace {

/* The bisection stops once the bracket is no wider than this. */
constexpr double BRACKET_TOL = 0.0001;
/* Each bisection step halves the bracket. */
constexpr double HALVING = 0.5;

} // namespace

double rice_scan_probe_after(double d) noexcept {
    if (!(RICE_SCAN_FIRST <= d))
        return RICE_SCAN_FIRST;
    return rice_grid_skip(RICE_SCAN_FIRST, RICE_SCAN_STEP, d, nullptr) + RICE_SCAN_STEP;
}

std::uint64_t rice_scan_points_to_probe(double d, double hi, std::uint64_t points) noexcept {
    for (double g = d + RICE_GRID_STEP; g < hi; g = g + RICE_GRID_STEP)
        points++;
    return points;
}

double rice_quantile_bisect(double reached, double hi) noexcept {
    /* lo only rises and hi only falls, so a halving that moves neither
     * would repeat for ever: above about 2^39 a bracket of one or two ulps
     * can be wider than BRACKET_TOL and its midpoint rounds onto an end.
     * The bracket is then as narrow as the doubles allow, and the search
     * ends there. */
    double lo = hi - RICE_SCAN_STEP;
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
