/*
 * rice_cdf(x, nu, sigma)
 *
 * Method: rectangle rule, sum of 0.01 * rice_pdf(d) over the accumulated
 *   grid points d = 0.01, 0.02, ... strictly below x, summed afresh from
 *   the first point (see rice_sum.h).  The walk starts past the grid
 *   points whose terms are provably zero, takes a term from its bounds
 *   wherever they fix the sum's next value (rice_sum_step_bounded, in the
 *   IEEE default mode; a block's plain steps in one loop with the sum in
 *   a register, rice_sum_run_bounded), and stops early once the sum
 *   can no longer change (not even to NaN: where a later density below x
 *   could be NaN, it moves on to that point, rice_sum.cpp); the result is
 *   the same as walking every point up to x.
 *
 * Special cases:
 *   x <= 0.01     -> 0, no density evaluated
 *   x = +inf      -> the level the sum settles at (slightly below 1)
 *   x NaN         -> NaN
 *   sigma = 0     -> NaN for x > 0.01
 *   sigma = +-inf or sigma^2 overflowing -> 0, or NaN for x past the point
 *                    where the grid stalls (2^47); found without walking
 *
 * Accuracy: bit-identical to the plain loop over rice_pdf for every finite
 *   x whose walk is within the work bound; as an integral of the density
 *   the rule's error is about 0.01^2 exp(-nu^2/(2 sigma^2)) / (12 sigma^2)
 *   in total mass, plus one grid step's worth of mass in x.
 *
 * Work bound: NaN once the walk would evaluate more than RICE_WALK_MAX
 *   grid points from its first non-zero term (x about 10^6 past where the
 *   density leaves 0).
 */
#include "rice.h"
#include "search/rice_search.h"

#include "grid/rice_sum.h"

#include <cmath>

namespace {

double cdf_walk(double x, double nu, double sigma, std::uint64_t limit, bool shortcuts) {
    if (std::isnan(x))
        return NAN;
    if (x <= RICE_GRID_FIRST)
        return 0.0;
    rice_sum w;
    rice_sum_start(&w, nu, sigma, limit);
    if (shortcuts) {
        rice_sum_skip_zeros(&w);
        if (!(w.d < x)) /* every point below x has a zero term */
            return w.s;
    }
    const bool bounded = shortcuts && rice_fp_mode_default(); /* the terms' bounds */
    w.ahead_end = x;
    for (;;) {
        if (bounded) { /* the block's plain steps, the sum in a register */
            rice_sum_run_bounded(&w, 0.0, false);
            if (!(w.d < x))
                break;
        }
        if (rice_sum_next(&w, bounded) || !(w.d < x))
            break;
    }
    return w.s;
}

} // namespace

double rice_cdf_exact(double x, double nu, double sigma, std::uint64_t limit) noexcept {
    return cdf_walk(x, nu, sigma, limit, true);
}

double rice_cdf_every_point(double x, double nu, double sigma, std::uint64_t limit) noexcept {
    return cdf_walk(x, nu, sigma, limit, false);
}

double rice_cdf(double x, double nu, double sigma) noexcept {
    return rice_cdf_exact(x, nu, sigma, RICE_WALK_MAX);
}
