/*
 * rice.h - the Rice distribution: density, cumulative distribution and
 * quantile, as used by the tessary module.
 *
 * All three are pure functions of doubles: no state, no allocation, no
 * exceptions, and no change to the floating-point environment.  Numeric
 * trouble shows up as NaN in the result.  They run in the host's
 * floating-point mode: where it is not the IEEE default (flush-to-zero,
 * denormals-are-zero or a rounding other than nearest in MXCSR, and on
 * 32-bit x86 an x87 control word not rounding to nearest at 53 or 64
 * bits), the quantile search skips its bounded fast path and takes the
 * exact walk in that mode: slower, the same results as the walk that
 * evaluates every grid point in that mode.  Rounding upward no grid point's
 * term is zero (a positive product never rounds to 0), so there every walk
 * evaluates every point from the first and counts its work bound from
 * there: high SNR and the far tails are much slower, and answers more than
 * 10^8 grid points (10^6 in x) from 0 are NaN.  nu enters only as |nu| and nu^2,
 * sigma only as sigma^2, so their signs never matter.
 */
#ifndef TESSARY_RICE_H
#define TESSARY_RICE_H

#include <cstddef>

/* Density at x of the Rice distribution with noncentrality nu, scale sigma. */
double rice_pdf(double x, double nu, double sigma) noexcept;

/*
 * Work bound of rice_cdf and rice_quantile: a call evaluates at most
 * 10^8 + 100 grid points from the first one whose term is non-zero, and
 * gives NaN past that.  Every answer at most 10^8 grid points (10^6 in x)
 * past that point is exact.  The density leaves zero near
 * nu - 38.6 sigma (or at once for nu < 38.6 sigma) and spreads over about
 * nu +- 8 sigma, so answers are found for sigma up to about 2.5e4 when
 * nu >= 38.6 sigma, and up to about 8.5e5 for the median when nu = 0.
 * Grid points whose terms are provably zero are skipped, not evaluated,
 * and where no sum can reach p (sigma infinite or sigma^2 overflowing,
 * every density zero up to 2^47, where the grid stops advancing, a sigma
 * so large that every term is too small, and for nu = 0 a level whose
 * sum at the bound's last point is proved below p, and for nu != 0 a
 * level whose sums within the bound a closed form proves below it, such
 * as one deep in the lower tail) the search gives NaN at once.  For nu =
 * 0 and sigma >= 1/2, for 0 < |nu| < 39 sigma with
 * sigma >= 1/2, and for |nu| >= 39 sigma with sigma >= 1, the quantile
 * comes from a closed form of the sum with a proved bound, walking no
 * grid point (under a microsecond for nu = 0, 1 to 5 us otherwise, up to
 * 10 us for the deep lower tails, at any sigma); the result is the
 * walk's, bit for bit.  The closed form for nu = 0, and the deep rules
 * for the lower tails below 1e-6 (|nu| >= 39 sigma) and 1e-20 (0 < |nu|
 * < 39 sigma), keep the walks' work bound; otherwise for nu != 0 the
 * work bound is a walk's: where a closed form decides, its answer stands
 * however many grid points lie below it, so for nu != 0 and sigma above
 * about 2e4 some answers past the bound are found too (those whose grid
 * sums the closed form can still tell apart; the rest stay NaN, so that
 * there NaN and answers interleave from level to level).  Of
 * uniform levels, the closed forms leave fewer than 1 in 10^4 to a walk
 * wherever sigma <= 100 (none of 10^4 at each of the README's rows).
 */

/* Rectangle-rule sum of rice_pdf over the grid 0.01, 0.02, ... below x. */
double rice_cdf(double x, double nu, double sigma) noexcept;

/* Point at which rice_cdf first reaches p, to within 5e-5 of a grid point;
 * NaN where it never does. */
double rice_quantile(double p, double nu, double sigma) noexcept;

/* y[k] = rice_quantile(p[k], nu, sigma) for k < n, bit for bit, for any
 * order of p; y may be p itself, in place, but may not otherwise overlap
 * it.  Returns false only when it cannot get its working memory (y is
 * then unspecified); n = 0 writes nothing and returns true.  One
 * walk serves all of p (for a few levels, the closed form each; where a
 * closed form may answer past the work bound, each level on its own);
 * the memory is O(n) plus tables of at most 3 MiB, none of it kept
 * between calls, and the work bound holds for the whole call. */
bool rice_quantiles(const double *p, std::size_t n, double nu, double sigma,
                    double *y) noexcept;

/* y[k] = rice_quantile(p[k p_step], nu[k nu_step], sigma[k sigma_step])
 * for k < n, bit for bit, for any order of the elements: a step of 0
 * reads one value for every k (a scalar), 1 an array.  y may not overlap
 * the inputs.  Returns false only when it cannot get its working memory
 * (y is then unspecified); n = 0 writes nothing and returns true.  The
 * elements with the same |nu| and |sigma| share one rice_quantiles walk;
 * the memory is O(n) plus the tables (at most 3 MiB) of each walk under
 * way, none of it kept between calls.  A call of at least 256 elements
 * and two such groups or more spreads the groups over the threads the
 * process may run at once (its CPU affinity set, and on Linux its
 * cgroup's CPU quota), at most 64, and
 * at most TESSARY_NUM_THREADS of them when that environment variable is a
 * number of at least 1 (1: the caller's thread alone), and joins them
 * before it returns; the results do not depend on the number of threads,
 * and a thread that cannot be started leaves its share to the others. */
bool rice_quantiles_each(const double *p, std::size_t p_step, const double *nu,
                         std::size_t nu_step, const double *sigma, std::size_t sigma_step,
                         std::size_t n, double *y) noexcept;

#endif
