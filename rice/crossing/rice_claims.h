/*
 * rice_claims.h - the bounds each way's proof claims, exposed for the
 * tests, which check them against the exact sums directly (a wrong
 * constant shows there before it flips a result bit).  Nothing in the
 * library calls these.
 *
 *   closed forms   |S_k - A_k| <= E_k at grid index k (the k-th point)
 *   bounded walk   L_k <= S_k <= U_k along the walk
 *   cheap density  |f_e - f~| <= rho f~ + D (density/rice_cheap_pdf.h:
 *                  rice_cheap_pdf itself returns f~, rho and D)
 */
#ifndef TESSARY_RICE_CLAIMS_H
#define TESSARY_RICE_CLAIMS_H

#include "crossing/closed/closed.h"
#include "crossing/rice_params.h"

#include <cstddef>
#include <cstdint>

/* nu = 0: (A_k, E_k) for any k from 0 up to the closed form's last
 * (k c <= 30 sigma and k <= RICE_WALK_MAX), inside its domain. */
rice_closed_sum rice_closed_rayleigh_sum(std::uint64_t k, const rice_params &q) noexcept;

/* High SNR: (A_k, E_k) at grid index k, from the closed form marched to
 * the level p by a rule (0 wide, 1 narrow, 2 deep), for k in the stretch
 * where it passes p (and the last point before that stretch); false
 * elsewhere or outside its domain. */
bool rice_closed_high_snr_sum(double p, const rice_params &q, std::uint64_t k, int rule,
                              rice_closed_sum *out) noexcept;

/* Between: (A_k, E_k) at grid index k from the first summed point up to
 * |nu| + 12 sigma (and 0 or the tail's bound just before it), by a rule
 * (0 wide, 1 narrow, 2 deep, whose first point depends on the level p);
 * false elsewhere or outside its domain. */
bool rice_closed_middle_sum(double p, const rice_params &q, std::uint64_t k, int rule,
                            rice_closed_sum *out) noexcept;

/* Between: the bound (t, e) on the exact term at grid index k that its
 * neighbours step by, on the stretches above 1; false elsewhere. */
bool rice_closed_middle_term(const rice_params &q, std::uint64_t k,
                             rice_closed_term *out) noexcept;

/* Between: a panel [a, b]'s Gauss-Legendre nodes (xs), the values the
 * closed form takes there, and the bound th on them: |values[i] - g(xs[i])|
 * <= th g(xs[i]) plus a part below 2^-929, g the true density; false
 * outside its domain. */
bool rice_closed_middle_nodes(const rice_params &q, double a, double b,
                              double xs[RICE_GL_NODES], double values[RICE_GL_NODES],
                              double *th) noexcept;

/* The bounded walk's sums: from its first non-zero term on, up to n grid
 * points, each with the bounds L_k <= S_k <= U_k on the exact sum (equal
 * at the first point, whose sum is exact).  Returns how many it gave: 0
 * outside its domain. */
std::size_t rice_bounded_sums(const rice_params &q, std::size_t n, double *points, double *lo,
                              double *hi) noexcept;

#endif
