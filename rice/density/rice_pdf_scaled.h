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

/* In the scaled form the density is fl(e * h), or 0 * x where e == 0:
 *   e = exp(-(|x| - |nu|)^2 / (2 s2))
 *   h = x * [e^-|z| I0(|z|)] / s2, the bracket by its asymptotic expansion. */
struct rice_scaled_factors {
    double e, h;
};

rice_scaled_factors rice_pdf_scaled_factors(double x, double nu, double s2, double z) noexcept;

/* The sum of rice_pdf's power series for I0(z) (|z| < 70), or +inf where
 * a term overflows and rice_pdf hands over to the scaled form. */
double rice_pdf_series_sum(double z) noexcept;

#endif
