/*
 * rice_pdf_bounds.h - bounds on rice_pdf's own value where it sums its
 * power series, without its pow calls (internal to the rice library).
 */
#ifndef TESSARY_RICE_PDF_BOUNDS_H
#define TESSARY_RICE_PDF_BOUNDS_H

/* lo <= rice_pdf(x, nu, sigma) <= hi, both >= 0, bit for bit on the value
 * rice_pdf returns; false where this cannot tell (the caller evaluates
 * rice_pdf).  Round to nearest only: the callers check the host's mode. */
bool rice_pdf_bounds(double x, double nu, double sigma, double *lo, double *hi) noexcept;

#endif
