/*
 * rice_exp_neg.h - e^-a for a >= 0 without a libm call, on a double or on
 * two lanes (internal to the rice library): the cheap density's and the
 * closed forms' nodes.
 *
 * Method: a = k ln 2 - r with k = round(a / ln 2), |r| <= 0.347 (a
 *   rounding of a/ln 2 can shift k by one: |r| < ln2/2 + 2^-43), then
 *   e^-r by its Taylor polynomial of degree 13 (Estrin's scheme) and 2^-k
 *   exactly, from its exponent field.
 *
 * Special cases:
 *   a > 700    -> std::exp(-a) (the double form; the lanes' callers keep
 *                 every lane at or below 700)
 *   a = 0      -> 1 within the error below
 *
 * Accuracy: relative error below 1.5e-15 for 0 <= a <= 700, by
 *   derivation, round to nearest assumed (the callers' domains):
 *   - the reduction: a is exact, k LN2_HI exact for k < 2^11, one rounding
 *     each for the two subtractions, LN2_HI + LN2_LO within 2^-100 of
 *     ln 2: r carries 2^-53 |r| + 2^-100 k < 2^-54, which moves e^r by a
 *     relative 5.6e-17; |r| <= rho = ln2/2 + 2^-43 < 0.3466;
 *   - the polynomial: the coefficients 1/i! come from the exact i! by one
 *     division (exact for i <= 2); each term c_i r^i reaches the result
 *     through k_i roundings (its coefficient; its product with r where i
 *     is odd; r^2, r^4 and r^8 by squaring carry 1, 3 and 7; each product
 *     and addition on its way), k_i = 4, 4, 6, 8, 9, 10, 11, 12 for i = 0
 *     .. 7 and at most 17 beyond, so the result errs by at most
 *     sum_i k_i u rho^i/i! (1 + 1e-14) < 5.81 u, with r of either sign,
 *     against e^r >= e^-rho > 0.7071: a relative 9.2e-16;
 *   - the tail past degree 13: rho^14/14! < 4.2e-18, relative 5.9e-18;
 *   - 2^-k is exact, and so is the product with it: where a <= 700, k <=
 *     1010, and 2^-k and the result are normal, so no flush to zero can
 *     touch it.
 *   In all below 9.8e-16 (the sums checked in tools/closed_form_check.py;
 *   measured: 4.2e-16, tests/density/rice_exp_neg_test.cpp).  The double form and a lane make the same
 *   operations, so give the same value (host/rice_lanes.h).
 */
#ifndef TESSARY_RICE_EXP_NEG_H
#define TESSARY_RICE_EXP_NEG_H

#include "host/rice_lanes.h"

#include <array>
#include <cmath>

/* Splits of ln 2: LN2_HI has 11 trailing zero bits, so k LN2_HI is exact
 * for |k| < 2^11; LN2_HI + LN2_LO is ln 2 to 2^-100. */
constexpr double RICE_EXP_LN2_HI = 0x1.62e42fefa3800p-1;
constexpr double RICE_EXP_LN2_LO = 0x1.ef35793c76730p-45;
constexpr double RICE_EXP_INV_LN2 = 0x1.71547652b82fep0;
/* Adding and subtracting 1.5 2^52 rounds to an integer. */
constexpr double RICE_EXP_ROUND_SHIFT = 0x1.8p52;
/* Beyond this e^-a is near the subnormals: std::exp takes over. */
constexpr double RICE_EXP_NEG_MAX = 700.0;
/* 1/i!, i <= 13, for e^r with |r| <= 0.347. */
constexpr std::array<double, 14> rice_exp_coefs() {
    std::array<double, 14> c{};
    double f = 1;
    for (int i = 0; i < 14; i++) {
        if (i > 0)
            f = f * i;
        c[i] = 1.0 / f;
    }
    return c;
}
inline constexpr std::array<double, 14> RICE_EXP_COEF = rice_exp_coefs();

/* e^-a for a in [0, 700], on a double or on two lanes: the reduction, e^r
 * by the polynomial, and 2^-k. */
template <class T> [[gnu::always_inline]] inline T rice_exp_neg_reduced(T a) {
    const double *c = RICE_EXP_COEF.data();
    const T t = a * RICE_EXP_INV_LN2 + RICE_EXP_ROUND_SHIFT;
    const T k = t - RICE_EXP_ROUND_SHIFT;
    const T r = (k * RICE_EXP_LN2_HI - a) + k * RICE_EXP_LN2_LO; /* e^-a = 2^-k e^r */
    const T r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const T p01 = c[0] + c[1] * r, p23 = c[2] + c[3] * r, p45 = c[4] + c[5] * r,
            p67 = c[6] + c[7] * r, p89 = c[8] + c[9] * r, pab = c[10] + c[11] * r,
            pcd = c[12] + c[13] * r;
    const T q0 = p01 + p23 * r2, q1 = p45 + p67 * r2, q2 = p89 + pab * r2;
    return ((q0 + q1 * r4) + (q2 + pcd * r4) * r8) * rice_lanes_pow2_neg(t, RICE_EXP_ROUND_SHIFT);
}

[[gnu::always_inline]] inline double rice_exp_neg(double a) {
    if (!(a <= RICE_EXP_NEG_MAX))
        return std::exp(-a);
    return rice_exp_neg_reduced(a);
}

/* The same on each lane, every lane in [0, 700]. */
[[gnu::always_inline]] inline rice_lanes rice_exp_neg(rice_lanes a) {
    return rice_exp_neg_reduced(a);
}

#endif
