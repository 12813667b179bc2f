/*
 * rice_grid.h - arithmetic on accumulated sequences g, g + c, (g + c) + c,
 * ... in double arithmetic (internal to the rice library).  The grid of
 * the sum (c = 0.01) and the probes of the quantile scan (c = 0.2) are two
 * such sequences.
 */
#ifndef TESSARY_RICE_GRID_H
#define TESSARY_RICE_GRID_H

#include <cstdint>

/* The sum's grid: first point, step, and the weight of every point. */
constexpr double RICE_GRID_FIRST = 0.01;
constexpr double RICE_GRID_STEP = 0.01;
constexpr double RICE_GRID_WEIGHT = 0.01;
/* The sum's grid points below x <= 1, accumulated to nearest (the
 * default mode): 99 below 1. */
constexpr std::uint64_t rice_grid_points_below(double x) {
    std::uint64_t n = 0;
    for (double g = RICE_GRID_FIRST; g < x; g = g + RICE_GRID_STEP)
        n++;
    return n;
}

/* The quantile scan's probes: first probe and step. */
constexpr double RICE_SCAN_FIRST = 0.2;
constexpr double RICE_SCAN_STEP = 0.2;

/* The last element of the sequence g, fl(g + c), fl(fl(g + c) + c), ...
 * that is <= target, or the element where the sequence stops advancing
 * (fl(e + c) == e) if that comes first; g itself if fl(g + c) > target.
 * *steps, if not null, receives the number of additions from g to it.
 * Requires 0 < c and 0 < g <= target. */
double rice_grid_skip(double g, double c, double target, std::uint64_t *steps) noexcept;

/* The binade of an element g >= 1 of the sequence with step c: its ulp U
 * (and 1/U), M = g/U, and the elements g + i N U, i < count, that the
 * additions make in the binade from g on, in the host's rounding mode.
 * count = 0 where they make no such progression: a binade where c/U is a
 * half-integer (a tie, rounded to even, so N alternates), or c below half
 * an ulp.  Where g is the progression's last element of the binade,
 * count = 1 and step is c/U rounded to nearest. */
struct rice_grid_binade {
    double ulp, inv_ulp;
    std::uint64_t m, step, count;
};
rice_grid_binade rice_grid_binade_at(double g, double c) noexcept;

/* The element n additions past g in the same sequence, or the element
 * where it stops advancing if that comes first; *steps, if not null,
 * receives the number of additions made.  Requires 0 < c and 0 < g. */
double rice_grid_advance(double g, double c, std::uint64_t n, std::uint64_t *steps) noexcept;

#endif
