/*
 * rice_pdf_scaled.h - the pieces of rice_pdf that the zero-prefix bound
 * and the density's bounds read (internal to the rice library): the two
 * factors of the scaled form, as computed where |z| = |nu| x / sigma^2 >=
 * 69, the power series' rule and its sum, and the factor the sum is
 * multiplied by.  rice_pdf itself is formed from these, so each reader
 * sees its very operations.
 */
#ifndef TESSARY_RICE_PDF_SCALED_H
#define TESSARY_RICE_PDF_SCALED_H

#include "host/rice_lanes.h"

#include <cmath>

/* The series ends after the first term below this (absolute). */
constexpr double RICE_PDF_SERIES_TOL = 1e-8;
/* For |z| >= 70 rice_pdf takes the scaled form at once. */
constexpr double RICE_PDF_SERIES_Z_MAX = 70.0;

/* z = |nu| x / s2, and the series' variable m = z^2/4. */
inline double rice_pdf_z(double x, double nu, double s2) { return (std::fabs(nu) * x) / s2; }
inline double rice_pdf_series_m(double z) { return z * z * 0.25; }

/* The factor exp(-a) (x/s2), a = (x^2 + nu^2)/(2 s2), that multiplies the
 * series' sum: rice_pdf's value there is fl(factor * sum). */
inline double rice_pdf_series_factor(double x, double nu, double s2) {
    const double a = (x * x + nu * nu) / (s2 + s2);
    return std::exp(-a) * (x / s2);
}

/* Terms k = 1 .. RICE_PDF_ASYM_TERMS of the asymptotic expansion; at z =
 * 69 the next term is below 5e-18 of the sum. */
constexpr int RICE_PDF_ASYM_TERMS = 11;
constexpr double RICE_PDF_TWO_PI = 6.283185307179586476925286766559;

/* e^-z I0(z) for z >= 69 by its asymptotic expansion, on a double or on
 * two lanes (host/rice_lanes.h), by rice_pdf's very operations. */
template <class T> inline T rice_pdf_i0_scaled(T z) {
    const T u = 1.0 / (8.0 * z);
    T t = rice_lanes_as<T>(1.0), s = rice_lanes_as<T>(1.0);
    for (int k = 1; k <= RICE_PDF_ASYM_TERMS; k++) {
        const double odd = 2 * k - 1;
        t = t * (odd * odd / k) * u;
        s = s + t;
    }
    return s / rice_lanes_sqrt(RICE_PDF_TWO_PI * z);
}

/* In the scaled form the density is fl(e * h), or 0 * x where e == 0:
 *   e = exp(-(|x| - |nu|)^2 / (2 s2))
 *   h = x * [e^-|z| I0(|z|)] / s2, the bracket by its asymptotic expansion. */
struct rice_scaled_factors {
    double e, h;
};

rice_scaled_factors rice_pdf_scaled_factors(double x, double nu, double s2, double z) noexcept;

/* The two factors' own operations, for the readers that form them apart:
 * e, and h on a double or on two lanes, with |z| for z.  x [e^-z I0(z)]
 * is formed before the division by s2: with a tiny sigma x/s2 alone may
 * overflow where the density is finite. */
inline double rice_pdf_scaled_e(double x, double nu, double s2) {
    const double r = std::fabs(x) - std::fabs(nu);
    return std::exp(-(r * r) / (s2 + s2));
}
template <class T> inline T rice_pdf_scaled_h(T x, T abs_z, double s2) {
    return x * rice_pdf_i0_scaled(abs_z) / s2;
}

/* The sum of rice_pdf's power series for I0(z) (|z| < 70), or +inf where
 * a term overflows and rice_pdf hands over to the scaled form. */
double rice_pdf_series_sum(double z) noexcept;

#endif
