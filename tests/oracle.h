/*
 * oracle.h - the exact walk's running sums S_k and grid points d_k for one
 * (nu, sigma), up to where the sum settles (or turns NaN): the reference
 * that every way of finding a crossing, and every bound on the sums, is
 * held against.  The quantile of any p follows from them alone: NaN
 * above the settled level, else the bisection below the scan's first probe
 * past the first point whose sum reaches p.
 */
#ifndef TESSARY_TESTS_ORACLE_H
#define TESSARY_TESTS_ORACLE_H

#include "grid/rice_grid.h"
#include "grid/rice_scan.h"
#include "grid/rice_sum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

struct exact_walk {
    std::vector<double> points, sums; /* d_k and S_k */
    std::uint64_t first_index = 1;    /* the grid index k of points[0] */
    std::size_t first_nonzero = 0;    /* the first i with sums[i] != 0 */

    /* The grid index of entry i. */
    std::uint64_t index(std::size_t i) const { return first_index + i; }

    /* The exact search's result for p. */
    double quantile(double p) const {
        const auto it = std::lower_bound(sums.begin(), sums.end(), p);
        if (it == sums.end() || std::isnan(*it))
            return NAN;
        const double reached =
            (p <= 0) ? -std::numeric_limits<double>::infinity() : points[it - sums.begin()];
        double hi = RICE_SCAN_FIRST;
        while (!(hi > reached))
            hi = hi + RICE_SCAN_STEP;
        return rice_quantile_bisect(reached, hi);
    }
};

/* The entries of a walk worth testing around, from entry `from` on: the
 * first `start`, `random` at random, the three either side of every binade
 * edge, and the last. */
template <class Gen>
std::vector<std::size_t> walk_sample(const exact_walk &e, std::size_t from, std::size_t start,
                                     int random, Gen &gen) {
    const std::size_t n = e.sums.size();
    std::vector<std::size_t> is;
    for (std::size_t i = from; i < std::min(n, from + start); i++)
        is.push_back(i);
    for (int j = 0; j < random; j++)
        is.push_back(from + static_cast<std::size_t>(gen() % (n - from)));
    for (std::size_t i = 3; i + 3 < n; i++)
        if (std::ilogb(e.points[i]) != std::ilogb(e.points[i - 1]))
            for (std::size_t j = i - 3; j <= i + 3; j++)
                is.push_back(j);
    is.push_back(n - 1);
    return is;
}

/* Where a fresh walk lands after skipping the zero prefix. */
inline double landing(double nu, double sigma) {
    rice_sum w;
    rice_sum_start(&w, nu, sigma);
    rice_sum_skip_zeros(&w);
    return w.d;
}

/* The walk past the zero prefix (every_point: from the first grid point,
 * every point), with no work bound. */
inline exact_walk walk_to_settle(double nu, double sigma, bool every_point = false) {
    exact_walk e;
    rice_sum w;
    rice_sum_start(&w, nu, sigma, std::numeric_limits<std::uint64_t>::max());
    if (!every_point) {
        rice_sum_skip_zeros(&w);
        std::uint64_t steps = 0;
        rice_grid_skip(RICE_GRID_FIRST, RICE_GRID_STEP, w.d, &steps);
        e.first_index = steps + 1;
    }
    for (bool final = false; !final;) {
        e.points.push_back(w.d);
        final = rice_sum_step(&w);
        e.sums.push_back(w.s);
    }
    while (e.first_nonzero < e.sums.size() && e.sums[e.first_nonzero] == 0)
        e.first_nonzero++;
    return e;
}

#endif
