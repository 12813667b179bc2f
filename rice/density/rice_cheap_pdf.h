/*
 * rice_cheap_pdf.h - a density cheaper than rice_pdf, with a proved
 * bound on its distance from rice_pdf's value (internal to the rice
 * library; the derivation is in rice_cheap_pdf.cpp).
 *
 * At every x in (0, RICE_CHEAP_X_END] of parameters in the domain,
 *   |rice_pdf(x) - pdf| <= rho pdf + d,
 * with pdf, rho and d those of rice_cheap_pdf(x).  Where z >= 70 the
 * value is rice_pdf's own, and rho = d = 0.
 */
#ifndef TESSARY_RICE_CHEAP_PDF_H
#define TESSARY_RICE_CHEAP_PDF_H

/* Below this z = |nu| x / sigma^2 the cheap density sums the series as a
 * polynomial (F1); from it on, rice_pdf's scaled form (F2). */
constexpr double RICE_CHEAP_Z_SERIES_END = 15.0;
/* From this z on rice_pdf takes the scaled form itself (F3): the cheap
 * density is rice_pdf's. */
constexpr double RICE_CHEAP_Z_SAME = 70.0;
/* Absolute parts of the bound: F1 (step 2), F2 (step 3).  The subnormal
 * bounds of the derivation are raised so that they are normal: larger
 * bounds are still bounds, and arithmetic on subnormals would cost the
 * walk a hundred cycles a point.  d = RICE_CHEAP_D_SERIES ((x/s2) s~ + 1)
 * in F1, RICE_CHEAP_D_SCALED (h + 1) in F2. */
constexpr double RICE_CHEAP_D_SERIES = 0x1p-1014; /* covers 2^-1071 (y + 1) + 2^-1052 for y >= 0 */
constexpr double RICE_CHEAP_D_SCALED = 0x1p-971;
/* The domain's end in x: the grid stalls at 2^47. */
constexpr double RICE_CHEAP_X_END = 0x1p46;
/* Points rice_cheap_block forms together. */
constexpr int RICE_CHEAP_BLOCK = 8;

struct rice_cheap_point {
    double pdf; /* f~ */
    double rho; /* the relative part of |f_e - f~| / f~ */
    double d;   /* the absolute part D of |f_e - f~| */
    double h;   /* the scaled factor h where z >= 15, else 0 */
};

/* What every point of one (nu, sigma) shares. */
struct rice_cheap_params {
    double nu, anu, s2;
    double inv_s2, inv_2s2; /* 1/s2 and 1/(2 s2), rounded */
    double z_per_x;         /* |nu| / s2, rounded */
    double a_nu;            /* nu^2 / (2 s2), rounded */
};

/* Whether the cheap density is defined, finite and bounded as derived on
 * the whole of (0, RICE_CHEAP_X_END]: sigma^2 normal and 2 sigma^2 finite
 * (rice_pdf divides by s2 + s2), nu^2, z and x/sigma^2 finite. */
bool rice_cheap_domain(double nu, double sigma) noexcept;

rice_cheap_params rice_cheap_setup(double nu, double sigma) noexcept;

/* The cheap density at x > 0. */
rice_cheap_point rice_cheap_pdf(double x, const rice_cheap_params &q) noexcept;

/* The cheap densities at xs[0..RICE_CHEAP_BLOCK). */
void rice_cheap_block(const rice_cheap_params &q, const double xs[RICE_CHEAP_BLOCK],
                      rice_cheap_point out[RICE_CHEAP_BLOCK]) noexcept;

/* The cheap density's value at xs[0..n), n even, where every point has
 * z below 15 (F1): within the rho and d rice_cheap_pdf gives there, two
 * points at a time; false where a point lies outside (z at or near 15, or
 * e^-a near the subnormals), with nothing written. */
bool rice_cheap_series_values(const rice_cheap_params &q, const double *xs, int n,
                              double *out) noexcept;

#endif
