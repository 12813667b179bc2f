/*
 * fuzz_bounds.h - what the fuzz harnesses allow a call to cost, in
 * density evaluations, counted by wrapping rice_pdf at link time
 * (-Wl,--wrap=_Z8rice_pdfddd).
 *
 * A search that ends at x costs one density per grid point below its last
 * probe, at most x/0.01 + 21.  One that has no answer stops once the sum
 * has settled: past |nu| + |sigma| and at most about 9 sigma beyond nu, so
 * below REACH = |nu| + 12|sigma| + 1.  The harnesses skip parameters whose
 * REACH passes REACH_MAX: there an answer may legitimately need more than
 * three million grid points, and the harness would only time out.
 */
#ifndef TESSARY_FUZZ_BOUNDS_H
#define TESSARY_FUZZ_BOUNDS_H

#include <cmath>
#include <cstring>

/* Largest reach the harnesses try: 3e6 grid points. */
constexpr double REACH_MAX = 3e4;

extern long fuzz_densities; /* rice_pdf calls so far */

/* |nu| + 12|sigma| + 1, with NaN parameters (which cost one density) as 0. */
inline double fuzz_reach(double nu, double sigma) {
    const double r = std::fabs(nu) + 12 * std::fabs(sigma) + 1;
    return std::isnan(r) ? 0 : r;
}

/* Densities a call may cost whose walk ends by x (x may be +inf). */
inline double fuzz_budget(double x, double nu, double sigma) {
    const double to = std::fmin(x, fuzz_reach(nu, sigma));
    return (to > 0 ? to : 0) / 0.01 + 25;
}

inline double fuzz_double(const unsigned char *p) {
    double x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

#endif
