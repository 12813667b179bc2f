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

#include <cstddef>
#include <cstdint>

struct rice_walk_options {
    bool shortcuts;      /* skip the zero prefix; give up at once where no
                            sum within the work bound can reach p */
    bool fast;           /* search with the cheap density and its error
                            bound (rice_search.cpp); the cumulative is
                            always exact */
    std::uint64_t limit; /* grid points allowed from the first non-zero term */
};

constexpr rice_walk_options RICE_WALK_DEFAULT = {true, true, RICE_WALK_MAX};
/* The exact one-pass walk, past the zero prefix. */
constexpr rice_walk_options RICE_WALK_EXACT = {true, false, RICE_WALK_MAX};
/* Every grid point evaluated, as the plain rectangle-rule loop does. */
constexpr rice_walk_options RICE_WALK_EVERY_POINT = {false, false, RICE_WALK_MAX};

double rice_cdf_walk(double x, double nu, double sigma, rice_walk_options opt) noexcept;
double rice_quantile_walk(double p, double nu, double sigma, rice_walk_options opt) noexcept;

/* The exact search (opt.fast is ignored). */
double rice_quantile_exact(double p, double nu, double sigma, rice_walk_options opt) noexcept;

/* Which way the fast search found its result. */
enum rice_path {
    RICE_PATH_FAST,     /* the cheap density and its bound decided */
    RICE_PATH_EXACT,    /* the exact walk by design: p <= 0, parameters or
                           walks outside the fast range, or z >= 70 all
                           the way, where the cheap density is rice_pdf's */
    RICE_PATH_FALLBACK, /* the exact walk, where the bound could not decide */
};

/* The fast search (rice_search.cpp). */
double rice_quantile_fast(double p, double nu, double sigma, std::uint64_t limit,
                          rice_path *path) noexcept;

/* rice_quantiles' walk for long walks: the positive finite levels
 * p[order[0..m)], sorted increasing, met by one fast walk, their results
 * written to y.  Returns how many the bounds could not decide; their
 * indices are moved to order[0..), in increasing order of p, for the
 * exact walk: all m where the fast search hands its parameters to the
 * exact walk before its first cheap term, less the levels it proves out
 * of reach there (NaN). */
std::size_t rice_quantiles_fast(const double *p, std::size_t *order, std::size_t m, double nu,
                                double sigma, double *y) noexcept;

/* The fast search's walk for the tests: from its first non-zero term on,
 * up to n grid points, each with the bounds L_k <= S_k <= U_k on the
 * exact sum (equal at the first point, whose sum is exact).  Returns how
 * many it gave: 0 where the fast search hands the parameters to the exact
 * walk. */
std::size_t rice_fast_sums(double nu, double sigma, std::size_t n, double *points, double *lo,
                           double *hi) noexcept;

/* First probe and step of the outward scan. */
constexpr double RICE_SCAN_FIRST = 0.2;
constexpr double RICE_SCAN_STEP = 0.2;

/* The scan's first probe past the grid point d: 0.2, 0.4, ...
 * accumulated, as the search makes them (rice_quantile.cpp). */
double rice_scan_probe_after(double d) noexcept;

/* The bisection of [hi - 0.2, hi], hi the scan's first probe past the
 * grid point `reached` where the sum first reaches p. */
double rice_quantile_bisect(double reached, double hi) noexcept;

#endif
