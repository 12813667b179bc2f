/*
 * rice_pdf(x, nu, sigma)
 *
 * Method: f(x) = (x/s2) * exp(-(x^2 + nu^2)/(2 s2)) * I0(z), s2 = sigma^2,
 *   z = |nu|*x/s2, with I0(z) summed as its power series
 *   sum_i (z^2/4)^i / (i!)^2, each term taken afresh from pow(), until the
 *   first term below 1e-8 (included).  Where that series overflows the
 *   double range (|z| from 69.2995 on) the density is evaluated instead in
 *   the scaled form
 *     f(x) = exp(-(|x| - |nu|)^2/(2 s2)) * (x/s2) * [e^-|z| I0(|z|)],
 *   with the bracket from the asymptotic expansion
 *     e^-z I0(z) ~ (2 pi z)^-1/2 * sum_k ((2k-1)!!)^2 / (k! (8z)^k).
 *
 * Special cases:
 *   nu = 0            -> Rayleigh density (x/s2) exp(-x^2/(2 s2))
 *   x = 0             -> 0
 *   x < 0             -> -f(|x|)
 *   (|x|-|nu|)^2/(2 s2) > 745, scaled branch  -> 0 (underflow)
 *   sigma = 0         -> NaN
 *   |z| infinite      -> NaN (infinite x or nu, or sigma = 0)
 *   NaN argument      -> NaN
 *
 * Accuracy: the series branch is bit-identical to the plain series in
 *   IEEE double arithmetic.  The scaled branch agrees with Boost.Math's
 *   cyl_bessel_i evaluated in 50-digit arithmetic to a relative 1e-12 over
 *   z in [69, 1e8] (tests/density/rice_pdf_test.cpp); its error is dominated by
 *   exp() of an argument of up to ~745.
 */
#include "rice.h"
#include "density/rice_pdf_scaled.h"

#include <cmath>

namespace {

/* The series ends after the first term below this (absolute). */
constexpr double SERIES_TOL = RICE_PDF_SERIES_TOL;
/* Terms i = 1 .. SERIES_CAP - 1 at most follow the leading 1. */
constexpr int SERIES_CAP = 1000;
/* For |z| >= 70 the series is certain to overflow: its term for i = 100 is
 * still >= 1e-8, and m^101 = (z^2/4)^101 is beyond the double range. */
constexpr double SERIES_Z_MAX = RICE_PDF_SERIES_Z_MAX;

/* pow(m, i) / (fact * fact), the square formed as with a wider exponent
 * range: in double while it is finite, else as two divisions. */
inline double series_term(double pw, double fact) {
    const double sq = fact * fact;
    if (std::isinf(sq)) /* fact > 2^512: from i = 99 on */
        return pw / fact / fact;
    return pw / sq;
}

/* I0(z) by its power series in m = z^2/4, each term taken afresh from pow;
 * +inf where a term overflows before the series ends. */
double i0_series(double m) {
    double sum = 1.0, fact = 1.0;
    for (int i = 1; i < SERIES_CAP; i++) {
        fact = i * fact;
        const double term = series_term(std::pow(m, i), fact);
        if (std::isinf(term))
            return INFINITY;
        sum = sum + term;
        if (!(std::fabs(term) >= SERIES_TOL))
            break;
    }
    return sum;
}

} // namespace

rice_scaled_factors rice_pdf_scaled_factors(double x, double nu, double s2, double z) noexcept {
    return {rice_pdf_scaled_e(x, nu, s2), rice_pdf_scaled_h(x, std::fabs(z), s2)};
}

namespace {

/* The density in scaled form, for |z| >= 69 where the series overflows. */
double pdf_scaled(double x, double nu, double s2, double z) {
    if (std::isinf(z))
        return NAN;
    const rice_scaled_factors f = rice_pdf_scaled_factors(x, nu, s2, z);
    if (f.e == 0) /* (|x| - |nu|)^2 / (2 s2) > 745: the density underflows */
        return 0.0 * x;
    return f.e * f.h;
}

} // namespace

double rice_pdf(double x, double nu, double sigma) noexcept {
    const double s2 = sigma * sigma;
    const double z = rice_pdf_z(x, nu, s2);
    if (std::fabs(z) >= SERIES_Z_MAX) /* |nu|*x/sigma^2 >= 70 */
        return pdf_scaled(x, nu, s2, z);

    const double sum = i0_series(rice_pdf_series_m(z));
    if (std::isinf(sum)) /* m^i overflowed: 69.2995 <= |z| < 70 */
        return pdf_scaled(x, nu, s2, z);
    return rice_pdf_series_factor(x, nu, s2) * sum;
}

double rice_pdf_series_sum(double z) noexcept {
    return i0_series(rice_pdf_series_m(z));
}
