/*
 * rice_search.h - the searches behind rice_cdf and rice_quantile with the
 * ways and the work bound chosen by name, for the tests and the
 * benchmarks (internal to the rice library).  rice_quantile is
 * rice_quantile_cascade with RICE_WALK_MAX; rice_cdf is rice_cdf_exact
 * with RICE_WALK_MAX.
 */
#ifndef TESSARY_RICE_SEARCH_H
#define TESSARY_RICE_SEARCH_H

#include "search/rice_cascade.h"

#include <cstdint>

/* The whole cascade, with the work bound `limit` for its walks, telling
 * which way it took. */
double rice_quantile_cascade(double p, double nu, double sigma, std::uint64_t limit,
                             rice_path *path) noexcept;

/* The walks alone, without the closed forms: the bounded walk, then the
 * exact walk where it is undecided. */
double rice_quantile_walks(double p, double nu, double sigma,
                           std::uint64_t limit = RICE_WALK_MAX) noexcept;

/* The exact walk alone, past the zero prefix. */
double rice_quantile_exact(double p, double nu, double sigma,
                           std::uint64_t limit = RICE_WALK_MAX) noexcept;

/* The plain loop: every grid point evaluated, no shortcut. */
double rice_quantile_every_point(double p, double nu, double sigma,
                                 std::uint64_t limit = RICE_WALK_MAX) noexcept;

/* The cumulative, past the zero prefix, with the work bound `limit`. */
double rice_cdf_exact(double x, double nu, double sigma, std::uint64_t limit) noexcept;

/* The cumulative of the plain loop: every grid point below x. */
double rice_cdf_every_point(double x, double nu, double sigma,
                            std::uint64_t limit = RICE_WALK_MAX) noexcept;

/* The quantile of a decided crossing: the bisection below its probe; NaN
 * where there is no answer. */
double rice_crossing_result(rice_crossing c) noexcept;

#endif
