/*
 * literal.h - plain transcriptions of the density's series, the
 * rectangle-rule loop and the fresh-call quantile search, written for the
 * tests as the reference the library must reproduce bit for bit.  They do
 * none of the library's mending: the series overflows to NaN, the loop
 * walks to x, and the search calls the cumulative afresh at every probe.
 */
#ifndef TESSARY_TESTS_LITERAL_H
#define TESSARY_TESTS_LITERAL_H

#include "rice.h"

#include <cmath>

/* The density by the plain series: NaN where the series overflows. */
inline double literal_pdf(double x, double nu, double sigma) {
    const double s2 = sigma * sigma;
    const double z = (std::fabs(nu) * x) / s2;
    const double m = z * z * 0.25;
    double sum = 1.0, fact = 1.0;
    for (int i = 1; i < 1000; i++) {
        fact = i * fact;
        const double pw = std::pow(m, i);
        const double sq = fact * fact;
        const double term = std::isinf(sq) ? pw / fact / fact : pw / sq;
        sum = sum + term;
        if (!(std::fabs(term) >= 1e-8))
            break;
    }
    const double a = (x * x + nu * nu) / (s2 + s2);
    return std::exp(-a) * (x / s2) * sum;
}

/* The rectangle-rule sum, walked to x, over the library's density. */
inline double literal_cdf(double x, double nu, double sigma) {
    if (x <= 0.01)
        return 0.0;
    double sum = 0.0, d = 0.01;
    do {
        sum = rice_pdf(d, nu, sigma) * 0.01 + sum;
        d = d + 0.01;
    } while (d < x);
    return sum;
}

/* Number of accumulated grid points 0.01, 0.02, ... strictly below x. */
inline int literal_grid_count(double x) {
    int n = 0;
    for (double d = 0.01; d < x; d = d + 0.01)
        n++;
    return n;
}

/* The fresh-call search; NaN once the scan passes |nu| + 12|sigma| + 1, well
 * beyond where the sum settles (the density is below 1e-28 of its peak). */
inline double literal_quantile(double p, double nu, double sigma) {
    const double max_probes = (std::fabs(nu) + 12 * std::fabs(sigma) + 1) / 0.2;
    double hi = 0.2;
    for (int k = 1; !(literal_cdf(hi, nu, sigma) >= p); k++) {
        if (k >= max_probes)
            return NAN;
        hi = hi + 0.2;
    }
    double lo = hi - 0.2;
    while (std::fabs(hi - lo) > 0.0001) {
        const double half = (hi - lo) * 0.5;
        const double mid = lo + half;
        if (literal_cdf(mid, nu, sigma) < p)
            lo = mid;
        else
            hi = hi - half;
    }
    return (lo + hi) * 0.5;
}

#endif
