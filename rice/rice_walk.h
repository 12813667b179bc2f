/*
 * rice_walk.h - the cumulative and the quantile search with the walk's
 * options exposed (internal to the rice library).  The public rice_cdf
 * and rice_quantile are these with RICE_WALK_DEFAULT; the tests and the
 * benchmarks also run the walk that evaluates every grid point, and a
 * smaller work bound.
 */
#ifndef TESSARY_RICE_WALK_H
#define TESSARY_RICE_WALK_H

#include "rice_sum.h"

#include <cstdint>

struct rice_walk_options {
    bool shortcuts;      /* skip the zero prefix; give up at once where no
                            sum within the work bound can reach p */
    std::uint64_t limit; /* grid points allowed from the first non-zero term */
};

constexpr rice_walk_options RICE_WALK_DEFAULT = {true, RICE_WALK_MAX};
/* Every grid point evaluated, as the plain rectangle-rule loop does. */
constexpr rice_walk_options RICE_WALK_EVERY_POINT = {false, RICE_WALK_MAX};

double rice_cdf_walk(double x, double nu, double sigma, rice_walk_options opt) noexcept;
double rice_quantile_walk(double p, double nu, double sigma, rice_walk_options opt) noexcept;

#endif
