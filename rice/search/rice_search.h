/*
 * rice_search.h - the cumulative and the quantile search with the walk's
 * options exposed (internal to the rice library).  The public rice_cdf
 * and rice_quantile are these with RICE_WALK_DEFAULT; the tests and the
 * benchmarks also run the exact walk alone, the walk that evaluates every
 * grid point, and a smaller work bound.
 */
#ifndef TESSARY_RICE_SEARCH_H
#define TESSARY_RICE_SEARCH_H

#include "crossing/rice_crossing.h"

#include <cstdint>

constexpr rice_walk_options RICE_WALK_DEFAULT = {true, true, RICE_WALK_MAX, true};
/* The exact one-pass walk, past the zero prefix. */
constexpr rice_walk_options RICE_WALK_EXACT = {true, false, RICE_WALK_MAX, false};
/* Every grid point evaluated, as the plain rectangle-rule loop does. */
constexpr rice_walk_options RICE_WALK_EVERY_POINT = {false, false, RICE_WALK_MAX, false};

double rice_cdf_walk(double x, double nu, double sigma, rice_walk_options opt) noexcept;
double rice_quantile_walk(double p, double nu, double sigma, rice_walk_options opt) noexcept;

/* The search with the exact walk alone (opt.bounded is ignored). */
double rice_quantile_exact(double p, double nu, double sigma, rice_walk_options opt) noexcept;

/* Which way the cascade found its result. */
enum rice_path {
    RICE_PATH_CLOSED,   /* a closed form decided */
    RICE_PATH_BOUNDED,  /* the bounded walk decided */
    RICE_PATH_EXACT,    /* the exact walk by design: p <= 0, parameters or
                           walks outside the bounded walk's range, or
                           z >= 70 all the way, where the cheap density is
                           rice_pdf's */
    RICE_PATH_FALLBACK, /* the exact walk, where the bound could not decide */
};

/* The cascade's closed forms, as it tries them (the one between only where
 * it is cheaper than the walk): decided, no answer, or undecided for the
 * walks. */
rice_crossing rice_crossing_closed_cascade(double p, double nu, double sigma) noexcept;

/* The cascade, with the work bound `limit` for its walks, telling which
 * way it took. */
double rice_quantile_cascade(double p, double nu, double sigma, std::uint64_t limit,
                             rice_path *path) noexcept;

/* The quantile of a decided crossing: the bisection below its probe; NaN
 * where there is no answer. */
double rice_crossing_result(rice_crossing c) noexcept;

#endif
