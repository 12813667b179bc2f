/*
 * fuzz_bounds.h - what the fuzz harnesses allow a call to cost, in
 * density evaluations, counted by wrapping rice_pdf at link time
 * (-Wl,--wrap=_Z8rice_pdfddd).
 *
 * Any doubles are tried.  A walk evaluates at most its work bound of grid
 * points from its first non-zero term; the zero terms before that are
 * skipped where they are provably zero, so only the few left after the
 * skip are evaluated: FUZZ_ZERO_SLACK allows for them.  A walk also ends
 * at x (the cumulative) or where the sum settles, past |nu| + |sigma| and
 * about 9 sigma beyond nu, so below |nu| + 12|sigma| + 1 from the start.
 * The cumulative, always exact, is fuzzed with a work bound of
 * FUZZ_CDF_LIMIT points, which keeps its dearest inputs (a whole walk
 * through the power series) to seconds; the search runs with its own.
 */
#ifndef TESSARY_FUZZ_BOUNDS_H
#define TESSARY_FUZZ_BOUNDS_H

#include "grid/rice_sum.h"

#include <cmath>
#include <cstdint>
#include <cstring>

/* The cumulative's work bound in the harness. */
constexpr std::uint64_t FUZZ_CDF_LIMIT = 1000000;
/* Zero terms a walk may evaluate on top of its work bound. */
constexpr double FUZZ_ZERO_SLACK = 1e6;

extern long fuzz_densities; /* grid points evaluated so far */
void fuzz_count_reset();     /* the count to 0, for a new call */

/* |nu| + 12|sigma| + 1, with NaN parameters (which cost one density) as 0. */
inline double fuzz_reach(double nu, double sigma) {
    const double r = std::fabs(nu) + 12 * std::fabs(sigma) + 1;
    return std::isnan(r) ? 0 : r;
}

/* Densities a call may cost whose walk ends by x (x may be +inf), under a
 * work bound of `limit` points. */
inline double fuzz_budget(double x, double nu, double sigma, std::uint64_t limit) {
    const double to = std::fmin(x, fuzz_reach(nu, sigma));
    const double by_length = (to > 0 ? to : 0) / 0.01 + 25;
    return std::fmin(by_length, static_cast<double>(limit) + FUZZ_ZERO_SLACK);
}

inline double fuzz_double(const unsigned char *p) {
    double x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

#endif
