/*
 * rice_crossing_exact(p, q, limit), rice_crossing_every_point(p, q, limit)
 *
 * Method: the exact running sum, rice_pdf at every grid point from the
 *   end of the zero prefix (rice_sum.h), each term taken from its bounds
 *   wherever they fix the sum's next value (rice_sum_step_bounded, in the
 *   IEEE default mode), walked as the outward scan walks
 *   it: up to each probe 0.2, 0.4, ... in turn, until the sum at the
 *   probe reaches p.  The terms are never negative, so the sum never
 *   falls: the first point where it reaches p is the crossing, and the
 *   probe that ends the scan is the first one past it.
 *
 * Special cases:
 *   p <= 0          -> decided before the first point (reached = -inf,
 *                      hi = 0.2), unless the sum below 0.2 is NaN (a
 *                      tiny sigma): no answer, as the scan never ends
 *   p NaN or +inf   -> no answer
 *   the sum settles below p, turns NaN, meets the work bound or the
 *     grid's stall at 2^47 before the probe past p  -> no answer
 *   p > 0 and no sum within the work bound can reach it (rice_reach.cpp,
 *     for a walk whose first term is non-zero)  -> no answer, at once
 *
 *   rice_crossing_every_point is the same walk without the three shortcuts
 *   (the zero prefix, the reach bound, and the terms' bounds): the plain
 *   loop, the reference the tests hold every other way to.
 *
 * Accuracy: always decides; the crossing is the plain loop's, bit for bit
 *   (tests/search/rice_quantile_test.cpp, tests/grid/rice_walk_test.cpp).
 *
 * Cost: one density per grid point below the scan's last probe, past the
 *   zero prefix, most of them by its bounds (no pow in the series' range,
 *   no libm call in the scaled form's) where the terms are far below the
 *   sum's ulp, a block's plain steps in one loop with the sum in a
 *   register (rice_sum_run_bounded); none kept between calls.
 */
#include "crossing/rice_crossing.h"

#include "grid/rice_reach.h"
#include "grid/rice_scan.h"
#include "grid/rice_sum.h"

#include <cmath>

namespace {

rice_crossing walk(double p, const rice_params &q, std::uint64_t limit, bool shortcuts) {
    if (!(p < INFINITY)) /* NaN or +inf: no sum ever reaches it */
        return RICE_CROSSING_IS_NONE;

    /* rice_cdf(x) < p exactly when the point `reached`, the first at which
     * the sum is >= p, is not below x.  p <= 0 is reached before the first
     * point. */
    rice_sum w;
    rice_sum_start(&w, q.nu, q.sigma, limit);
    /* The shortcut of the terms' bounds, in the IEEE default mode. */
    const bool bounded = shortcuts && q.fp_default;
    double reached = (0.0 >= p) ? -INFINITY : NAN;
    bool final = false;
    double hi = RICE_SCAN_FIRST;
    if (p > 0 && shortcuts) {
        /* Every probe at or below the walk's new start sees the sum +0 < p
         * and moves on: the scan resumes at the first probe past it. */
        rice_sum_skip_zeros(&w, rice_params_prefix(q));
        hi = rice_scan_probe_after(w.d);
        if (w.d == RICE_GRID_FIRST) {
            /* The first point, taken out of the scan's first probe, tells
             * whether the walk counts its work from its very start. */
            final = rice_sum_next(&w, bounded);
            if (w.s >= p)
                reached = RICE_GRID_FIRST;
            else if (!final && w.s > 0 && rice_reach_bound(q.nu, q.sigma, limit) < p)
                return RICE_CROSSING_IS_NONE; /* out of reach within the work bound */
        }
    }
    for (;;) {
        w.ahead_end = hi;
        while (!final && w.d < hi) {
            if (bounded) { /* the block's plain steps, the sum in a register */
                const double at = rice_sum_run_bounded(&w, p, std::isnan(reached));
                if (!std::isnan(at))
                    reached = at;
                if (!(w.d < hi))
                    break;
            }
            const double d = w.d;
            final = rice_sum_next(&w, bounded);
            if (std::isnan(reached) && w.s >= p)
                reached = d;
        }
        if (w.s >= p)
            break;
        /* NaN, or settled below p (a settled sum stays or turns NaN):
         * the scan has no end */
        if (final || w.settled)
            return RICE_CROSSING_IS_NONE;
        hi = hi + RICE_SCAN_STEP;
    }
    return {RICE_CROSSING_DECIDED, reached, hi, false};
}

} // namespace

rice_crossing rice_crossing_exact(double p, const rice_params &q, std::uint64_t limit) noexcept {
    return walk(p, q, limit, true);
}

rice_crossing rice_crossing_every_point(double p, const rice_params &q,
                                        std::uint64_t limit) noexcept {
    return walk(p, q, limit, false);
}
