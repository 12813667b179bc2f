/*
 * rice_closed.h - what the two closed forms share (internal to the rice
 * library; rice_closed_form.cpp for nu = 0, rice_closed_scaled.cpp at high
 * SNR): the unit roundoff and exp's allowance that their bounds assume, the
 * margins of the bound E on |S_k - A|, and the two decisions.
 */
#ifndef TESSARY_RICE_CLOSED_H
#define TESSARY_RICE_CLOSED_H

/* u = 2^-53, the unit roundoff of round-to-nearest. */
constexpr double RICE_CLOSED_U = 0x1p-53;
/* The relative error allowed for exp where its result is normal: glibc's
 * is within 1 ulp, mingw-w64's x87 exp measured within 1.19 ulp at 53-bit
 * precision (rice_cheap_pdf.cpp). */
constexpr double RICE_CLOSED_EXP_ERR = 0x1p-44;
/* E's relative share is raised by this for 1/((1 - r1)(1 - rest)), the
 * whole bound by the next for its own roundings (fewer than 40, each u),
 * and the comparisons with p carry the last: fl(A -+ E') for
 * E' = E + 2^-50 lies beyond A -+ E, as A -+ E' <= 1.02 rounds by at most
 * 1.2e-16 < 2^-50. */
constexpr double RICE_CLOSED_REL_MARGIN = 1 + 0x1p-20;
constexpr double RICE_CLOSED_ROUNDING = 1 + 0x1p-40;
constexpr double RICE_CLOSED_COMPARE = 0x1p-50;

/* The closed form A of a sum S_k and its bound e >= |S_k - A|, the
 * comparison's margin included. */
struct rice_closed_sum {
    double a, e;
};

/* S_k < p is proved. */
inline bool rice_closed_below(const rice_closed_sum &s, double p) { return s.a + s.e < p; }
/* S_k >= p is proved. */
inline bool rice_closed_reached(const rice_closed_sum &s, double p) { return s.a - s.e >= p; }

#endif
