/*
 * rice_reach_bound(nu, sigma, limit)
 *
 * Method: an upper bound on every sum a walk can reach before its work
 *   bound, for a walk whose first grid point already has a non-zero term
 *   (so it may evaluate the points d_1 = 0.01 ... d_N, N = limit), while
 *   z = |nu| x / sigma^2 stays <= 1 over them.  That is the Rayleigh-like
 *   case of a huge sigma, where every term is tiny but none is zero and
 *   the walk would otherwise run to its work bound before giving up.
 *
 * Special cases:
 *   limit > 2^30                    -> +inf (no bound)
 *   z > 1 at the last point, or NaN -> +inf
 *
 * Derivation, with u = 2^-53 and s2 = fl(sigma^2):
 *   grid:  each addition of 0.01 errs by at most ulp(d)/2 <= u d, so
 *          d_k <= 0.01 k (1 + 2u)^k <= 0.0100001 k for k <= 2^30;
 *          x_end = 0.0101 N bounds every point.
 *   z:     fl(z) is monotone in x; fl(z(x_end)) <= 1 gives exact
 *          |nu| x / s2 <= 1 + 3u, so m = z^2/4 <= 0.2501 and the series'
 *          sum is below I0(1.001) (1 + 1e-15) < 1.27 (every term of it
 *          is within 1e-15 of its exact value, all positive).
 *   exp:   a >= 0, so exp(-a) <= exp(0) = 1 (exp monotone).
 *   pdf:   fl(fl(exp(-a) fl(x/s2)) sum) <= (x/s2) 1.27 (1 + u)^3
 *          < 1.28 x / s2; the term fl(pdf * 0.01) < 0.0129 x / s2.
 *   sum:   N roundings, each up by at most a factor (1 + u):
 *          S <= (1 + u)^N sum_k t_k <= 1.0000001 * 0.0129 N x_end / s2.
 *   So S < 0.013 N x_end / s2; the bound is that, computed with three
 *   roundings and multiplied by 1.001 to cover them.
 *   In a directed rounding (the host's mode, where the walks follow it)
 *   each rounding errs by up to 2u instead: the grid's d_k <= 0.01 k
 *   (1 + 4u)^k <= 0.0100001 k still, the term's (1 + 2u)^3 stays below
 *   1.28/1.27, and the sum's (1 + 2u)^N <= 1.0000003 for N <= 2^30, with
 *   1.0000003 * 0.0129 < 0.013: the same bound holds.
 */
#include "grid/rice_reach.h"

#include <cmath>
#include <cstdint>

namespace {

/* Largest limit the grid-drift bound above covers. */
constexpr std::uint64_t LIMIT_MAX = std::uint64_t{1} << 30;
/* Bounds the accumulated grid point d_k / k. */
constexpr double GRID_PER_POINT = 0.0101;
/* Bounds the term t / (x / s2), with the sum's rounding. */
constexpr double TERM_PER_X = 0.013;
/* Covers the three roundings of the bound itself. */
constexpr double BOUND_MARGIN = 1.001;

} // namespace

double rice_reach_bound(double nu, double sigma, std::uint64_t limit) noexcept {
    if (limit > LIMIT_MAX)
        return INFINITY;
    const double n = static_cast<double>(limit);
    const double s2 = sigma * sigma;
    const double x_end = GRID_PER_POINT * n;
    if (!((std::fabs(nu) * x_end) / s2 <= 1.0)) /* as rice_pdf forms z */
        return INFINITY;
    return TERM_PER_X * n * x_end / s2 * BOUND_MARGIN;
}
