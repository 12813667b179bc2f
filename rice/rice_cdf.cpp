/*
 * rice_cdf(x, nu, sigma)
 *
 * Method: rectangle rule, sum of 0.01 * rice_pdf(d) over the accumulated
 *   grid points d = 0.01, 0.02, ... strictly below x, summed afresh from
 *   the first point (see rice_sum.h).  The walk stops early once the sum
 *   can no longer change; the result is the same as walking on to x.
 *
 * Special cases:
 *   x <= 0.01     -> 0, no density evaluated
 *   x = +inf      -> the level the sum settles at (slightly below 1)
 *   x NaN         -> NaN
 *   sigma = 0     -> NaN for x > 0.01
 *
 * Accuracy: bit-identical to the plain loop over rice_pdf for every finite
 *   x; as an integral of the density the rule's error is about
 *   0.01^2 exp(-nu^2/(2 sigma^2)) / (12 sigma^2) in total mass, plus one
 *   grid step's worth of mass in x.
 */
#include "rice.h"
#include "rice_sum.h"

#include <cmath>

double rice_cdf(double x, double nu, double sigma) noexcept {
    if (std::isnan(x))
        return NAN;
    if (x <= RICE_GRID_FIRST)
        return 0.0;
    rice_sum w;
    rice_sum_start(&w, nu, sigma);
    while (!rice_sum_step(&w) && w.d < x) {
    }
    return w.s;
}
