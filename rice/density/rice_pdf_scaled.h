/*
 * rice_pdf_scaled.h - the pieces of rice_pdf that the zero-prefix bound
 * reads (internal to the rice library): the two factors of the scaled
 * form, as computed where |z| = |nu| x / sigma^2 >= 69, and the sum of the
 * power series.
 */
#ifndef TESSARY_RICE_PDF_SCALED_H
#define TESSARY_RICE_PDF_SCALED_H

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
