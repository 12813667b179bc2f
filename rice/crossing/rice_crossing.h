/*
 * rice_crossing.h - the ways of finding the crossing (internal to the rice
 * library).
 *
 * Every quantile is one question: at which grid point does the exact
 * running sum S_k first reach p?  Each way of answering it is one file of
 * this folder with the same contract.  Given (p, nu, sigma) and, for the
 * walks, a work bound, it answers
 *   decided     the grid point `reached` where S_k first reaches p, and
 *               the scan's first probe past it, `hi`, below which every
 *               point lies within a walk's work bound (the result then
 *               follows from the grid alone: rice_quantile_bisect); the
 *               closed forms walk no point and have no work bound;
 *   no answer   no S_k (within a walk's work bound) reaches p, or the
 *               search meets a NaN sum first: the quantile is NaN;
 *   undecided   this way cannot tell; `outside` says whether that is by
 *               design (parameters or levels outside its domain) or
 *               because its bound could not separate p from the sums.
 * The exact walk always decides.  No way calls another: the cascade that
 * tries them in turn is rice_quantile (search/).
 */
#ifndef TESSARY_RICE_CROSSING_H
#define TESSARY_RICE_CROSSING_H

#include "grid/rice_sum.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

enum rice_crossing_kind {
    RICE_CROSSING_DECIDED,
    RICE_CROSSING_NONE,
    RICE_CROSSING_UNDECIDED,
};

struct rice_crossing {
    rice_crossing_kind kind;
    double reached; /* decided: the grid point (-inf for p <= 0) */
    double hi;      /* decided: the scan's first probe past it */
    bool outside;   /* undecided: by design, not for want of a bound */
};

/* The answers other than a decided crossing. */
constexpr rice_crossing RICE_CROSSING_IS_OUTSIDE = {RICE_CROSSING_UNDECIDED, NAN, NAN, true};
constexpr rice_crossing RICE_CROSSING_IS_UNDECIDED = {RICE_CROSSING_UNDECIDED, NAN, NAN, false};
constexpr rice_crossing RICE_CROSSING_IS_NONE = {RICE_CROSSING_NONE, NAN, NAN, false};

/* The walk's options, for the tests and the benchmarks; the public
 * functions take RICE_WALK_DEFAULT (search/rice_search.h). */
struct rice_walk_options {
    bool shortcuts;      /* skip the zero prefix; give up at once where no
                            sum within the work bound can reach p */
    bool bounded;        /* try the bounded walk first (the cumulative is
                            always the exact walk) */
    std::uint64_t limit; /* grid points a walk may evaluate from the first
                            non-zero term */
    bool closed;         /* with `bounded`, try the closed forms first (they
                            walk no point, and the limit does not apply to
                            them); without it, ignored */
};

/* The exact walk (rice_exact_walk.cpp): rice_pdf at every grid point past
 * the zero prefix; opt.bounded is ignored.  Never undecided. */
rice_crossing rice_crossing_exact(double p, double nu, double sigma,
                                  rice_walk_options opt) noexcept;

/* The bounded walk (rice_bounded_walk.cpp): a cheap density with proved
 * bounds on the exact sums.  Undecided, outside, where the host's
 * floating-point mode is not the IEEE default (rice_fp_mode.h); so are
 * rice_crossing_bounded_levels (all m left to the exact walk) and
 * rice_bounded_sums (0 sums) then. */
rice_crossing rice_crossing_bounded(double p, double nu, double sigma,
                                    std::uint64_t limit) noexcept;

/* The closed form (rice_closed_form.cpp): for nu = 0, the sum from its
 * closed form and a proved bound, without walking. */
rice_crossing rice_crossing_closed(double p, double nu, double sigma) noexcept;

/* The closed form at high SNR (rice_closed_scaled.cpp): for |nu| >= 39
 * sigma, Euler-Maclaurin on each binade's stretch of the grid and
 * Gauss-Legendre for the integral, with a proved bound, without walking. */
rice_crossing rice_crossing_closed_scaled(double p, double nu, double sigma) noexcept;

/* The closed form between them (rice_closed_middle.cpp): for 0 < |nu| <
 * 39 sigma and sigma >= 1/2, the midpoint rule's Euler-Maclaurin
 * expansion on the grid's cells and Gauss-Legendre for the integral, with
 * a proved bound, without walking. */
rice_crossing rice_crossing_closed_middle(double p, double nu, double sigma) noexcept;

/* The bounded walk for many levels, rice_quantiles' way for long walks:
 * the positive finite levels p[order[0..m)], sorted increasing, met by
 * one bounded walk, their results (the bisection's) written to y.
 * Returns how many it left undecided; their indices are moved to
 * order[0..), in increasing order of p, for the exact walk: all m where
 * the parameters lie outside its domain, less the levels it proves out of
 * reach there (NaN). */
std::size_t rice_crossing_bounded_levels(const double *p, std::size_t *order, std::size_t m,
                                         double nu, double sigma, double *y) noexcept;

/* The bounded walk's sums as a table, rice_quantiles' way for many levels
 * of a walk the table holds: from the first non-zero term d_1 on, the rows
 * (d_k, L_k, U_k) with L_k <= S_k <= U_k, until the first row with
 * U_k >= until, n rows, or the first row past the point from which every
 * exact term is 0 (*settled: no sum, however far, exceeds that row's U_k).
 * Returns how many rows it gave: 0 where the parameters or the host's
 * floating-point mode lie outside the bounded walk's domain.  The level p is decided at row j, the first with
 * U_j >= p, where L_j >= p, as the bounded walk decides it. */
std::size_t rice_crossing_bounded_table(double nu, double sigma, double until, std::size_t n,
                                        double *points, double *lo, double *hi,
                                        bool *settled) noexcept;

/* The bounded walk's sums, for the tests: from its first non-zero term
 * on, up to n grid points, each with the bounds L_k <= S_k <= U_k on the
 * exact sum (equal at the first point, whose sum is exact).  Returns how
 * many it gave: 0 where the parameters lie outside its domain. */
std::size_t rice_bounded_sums(double nu, double sigma, std::size_t n, double *points,
                              double *lo, double *hi) noexcept;

#endif
