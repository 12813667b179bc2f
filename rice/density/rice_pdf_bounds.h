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

/* rice_pdf_bounds at x[0..n): ok[k] whether lo[k] and hi[k] hold, each
 * the very doubles rice_pdf_bounds gives there.  Up to
 * RICE_PDF_BOUNDS_BLOCK points (n even) go through their series together,
 * so that their work overlaps. */
constexpr int RICE_PDF_BOUNDS_BLOCK = 8;
void rice_pdf_bounds_block(const double *x, int n, double nu, double sigma, double *lo,
                           double *hi, bool *ok) noexcept;

/* rice_pdf_bounds_block with two lanes a value whatever the CPU runs: the
 * same doubles (the tests hold the two ways to each other). */
void rice_pdf_bounds_block_two(const double *x, int n, double nu, double sigma, double *lo,
                               double *hi, bool *ok) noexcept;

#endif
