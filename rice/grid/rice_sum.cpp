/*
 * rice_sum_settle(w, d)
 *
 * Method: the walk has settled at its last point (rice_sum.h): past
 *   |nu| + |sigma|, every later finite term leaves the sum unchanged.  It
 *   is final unless a later grid point has a NaN density.  There
 *   |nu| < 2^47 and |sigma| < 2^47 (the walk is past both, below the
 *   stall), so s2, 2 s2, nu^2, x^2 and |nu| x are finite, and rice_pdf at
 *   a grid point x past |nu| + |sigma| is NaN only in two ways:
 *     - z = fl(fl(|nu| x) / s2) = +inf (the scaled form of an infinite z);
 *     - x/s2 = +inf with the series branch run to its end (z < 70, the
 *       series finite): its a is then +inf (x^2/(2 s2) >= 0.005 x/s2),
 *       exp(-a) = 0, and 0 * inf = NaN.
 *   With x/s2 = +inf and 70 <= z < +inf, or a series that overflows
 *   (69.3 <= z < 70), it is the scaled form, whose
 *   e = exp(-(x - |nu|)^2/(2 s2)) is 0 there: x and |nu| are distinct
 *   doubles, so |x - |nu|| >= 2^-60 for x >= 0.01 (Sterbenz where |nu| >
 *   x/2), and s2 < x 2^-1024 < 2^-976, so the exponent is above 2^855.
 *   The density is then 0 * x = +0.  Elsewhere it is finite.
 *   Both fl(x/s2) and z are non-decreasing in x (round-to-nearest is
 *   monotone), so the points where each first overflows, nan_x and nan_z,
 *   are found once per walk by bisection on the doubles.  Below
 *   R = min(nan_x, nan_z) every density is finite: the walk moves past
 *   those points at once (rice_grid_skip, the same accumulated grid
 *   point), and evaluates the first point from R on, as the plain walk
 *   does.  Past nan_x a density that is not NaN is +0 (z >= 70, or a
 *   series that overflows and hands over to the scaled form), and so is
 *   every later one up to nan_z: z grows with x, and the series' overflow
 *   with z (each pow(m, i) grows with m, so no later series stops before
 *   the index that overflowed).  So once a point past nan_x has given a
 *   density that is not NaN, the walk moves on to nan_z likewise.  A
 *   settled walk thus evaluates at most three more points.
 *   Where the next such point lies past the grid's stall, the sum is
 *   final.
 *
 *   The points evaluated after the settle do not count against the work
 *   bound: a settled sum can only stay or turn NaN, so they decide no
 *   answer's grid point, only whether the sum turns NaN before a probe.
 *
 * Cost: none for ordinary sigma (rice_sum.h decides without calling this);
 *   two bisections of at most 64 steps once per walk, at most two jumps
 *   and three densities.
 */
#include "grid/rice_sum.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

double from_bits(std::uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

std::uint64_t to_bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

/* The least positive double x <= RICE_SUM_X_END with fl(fl(k x) / s2) =
 * +inf (k = 1 for x/s2 itself, |nu| for z), +inf where there is none.
 * k x / s2 is non-decreasing in x. */
double first_overflow(double k, double s2) {
    auto over = [k, s2](double x) { return !((k * x) / s2 < INFINITY); };
    if (!over(RICE_SUM_X_END))
        return INFINITY;
    std::uint64_t lo = 0, hi = to_bits(RICE_SUM_X_END); /* over(lo) false, over(hi) true */
    while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        if (over(from_bits(mid)))
            hi = mid;
        else
            lo = mid;
    }
    return from_bits(hi);
}

} // namespace

bool rice_sum_settle(rice_sum *w, double d) noexcept {
    const double s2 = w->sigma * w->sigma;
    const double anu = std::fabs(w->nu);
    if (std::isnan(w->nan_x)) { /* the first call of this walk */
        w->nan_x = first_overflow(1.0, s2);
        w->nan_z = (anu == 0) ? INFINITY : first_overflow(anu, s2);
        w->left = UINT64_MAX; /* no work bound from here on (see above) */
    }
    const double x = w->d;
    if (x + RICE_GRID_STEP == x) /* the stall: x is summed already */
        return true;
    double target; /* every point below it has a finite density */
    if (x < w->nan_x && x < w->nan_z)
        target = std::fmin(w->nan_x, w->nan_z);
    else if (d >= w->nan_x && d < w->nan_z)
        target = w->nan_z; /* d's density, past nan_x, was +0: so are all up to nan_z */
    else
        return false; /* x may be NaN: evaluate it */
    if (!(target <= RICE_SUM_X_END))
        return true;
    const double below = std::nextafter(target, 0.0);
    if (x <= below) {
        const double e = rice_grid_skip(x, RICE_GRID_STEP, below, nullptr);
        if (e + RICE_GRID_STEP == e) /* the grid stalls before target */
            return true;
        w->d = e + RICE_GRID_STEP; /* the first point at or past target */
    }
    return false;
}
