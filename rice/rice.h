/*
 * rice.h - the Rice distribution: density, cumulative distribution and
 * quantile, as used by the tessary module.
 *
 * All three are pure functions of doubles: no state, no allocation, no
 * exceptions, and no change to the floating-point environment.  Numeric
 * trouble shows up as NaN in the result.  nu enters only as |nu| and nu^2,
 * sigma only as sigma^2, so their signs never matter.
 */
#ifndef TESSARY_RICE_H
#define TESSARY_RICE_H

#include <cstddef>

/* Density at x of the Rice distribution with noncentrality nu, scale sigma. */
double rice_pdf(double x, double nu, double sigma) noexcept;

/* Rectangle-rule sum of rice_pdf over the grid 0.01, 0.02, ... below x. */
double rice_cdf(double x, double nu, double sigma) noexcept;

/* Point at which rice_cdf first reaches p, to within 5e-5 of a grid point;
 * NaN where it never does. */
double rice_quantile(double p, double nu, double sigma) noexcept;

/* y[k] = rice_quantile(p[k], nu, sigma) for k < n, bit for bit, for any
 * order of p.  Returns false only when it cannot get its working memory
 * (y is then unspecified); n = 0 writes nothing and returns true. */
bool rice_quantiles(const double *p, std::size_t n, double nu, double sigma,
                    double *y) noexcept;

#endif
