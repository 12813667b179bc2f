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

/* The sum's grid in the default mode (to nearest), one binade [2^e,
 * 2^(e+1)) a stretch for e = 0 .. RICE_GRID_STRETCHES - 1: its first point
 * a, the grid index of that point (1 for RICE_GRID_FIRST), and the
 * progression rice_grid_binade_at(a, RICE_GRID_STEP) gives there, so that
 * point i < count of the stretch is (m + i step) ulp and the next
 * stretch's first point is one addition past its last.  Made at compile
 * time by the same arithmetic; the grid below 1 is the points_below(1)
 * additions before index points_below(1) + 1.  The stretches reach 2^40,
 * past every span the closed forms model. */
struct rice_grid_stretch {
    double a, ulp;
    std::uint64_t index, m, step, count;
};
inline constexpr int RICE_GRID_STRETCHES = 40;
struct rice_grid_stretches {
    rice_grid_stretch at[RICE_GRID_STRETCHES];
};
constexpr rice_grid_stretches rice_grid_stretches_make() {
    rice_grid_stretches r{};
    double g = RICE_GRID_FIRST;
    std::uint64_t index = 1;
    while (g < 1.0) {
        g = g + RICE_GRID_STEP;
        index++;
    }
    double ulp = 0x1p-52; /* of [1, 2) */
    for (int e = 0; e < RICE_GRID_STRETCHES; e++, ulp = 2 * ulp) {
        const double inv_ulp = 1 / ulp;
        const std::uint64_t m = static_cast<std::uint64_t>(g * inv_ulp); /* exact */
        const std::uint64_t step = static_cast<std::uint64_t>((g + RICE_GRID_STEP - g) * inv_ulp);
        const std::uint64_t count = ((std::uint64_t{1} << 53) - 1 - m) / step + 1;
        r.at[e] = {g, ulp, index, m, step, count};
        g = static_cast<double>(m + (count - 1) * step) * ulp + RICE_GRID_STEP;
        index += count;
    }
    return r;
}
inline constexpr rice_grid_stretches RICE_GRID_STRETCH = rice_grid_stretches_make();

/* The element n additions past g in the same sequence, or the element
 * where it stops advancing if that comes first; *steps, if not null,
 * receives the number of additions made.  Requires 0 < c and 0 < g. */
double rice_grid_advance(double g, double c, std::uint64_t n, std::uint64_t *steps) noexcept;

#endif
