/*
 * rice_closed_rayleigh(p, q), rice_closed_rayleigh_domain(q)
 *
 * Method: for nu = 0 the density is the Rayleigh density
 *   g(x) = (x/s2) e^(-x^2/(2 s2)),  s2 = fl(sigma^2),
 *   whose integral is 1 - e^(-x^2/(2 s2)).  The exact running sum S_k
 *   over the first k grid points is then, to within a proved E_k, the
 *   closed form A_k below (Euler-Maclaurin on the uniform grid j c, c =
 *   fl(0.01), plus bounds on the grid's drift and on every rounding of the
 *   exact walk).  The crossing is the first k with S_k >= p; it is
 *   decided where A_(k-1) + E_(k-1) < p <= A_k - E_k.  The candidate k
 *   comes from the inverse of the integral and a few steps either way.
 *   Then the grid point d_k is found by the grid's arithmetic alone
 *   (rice_grid_advance), with the scan's probe past it.  No density is
 *   evaluated: the cost does not grow with sigma.
 *
 * Special cases (undecided, outside: the next way decides):
 *   a host floating-point mode other than the IEEE default
 *   nu != 0, p not in (0, 1), s2 outside [S2_MIN, S2_MAX]
 *   the candidate k past L = RICE_WALK_MAX, the walks' last point within
 *   their work bound (unless proved out of reach, below), or T = kc/sigma
 *   above T_MAX
 * Undecided (not outside): p within E_k of A_k at the candidate.
 * The work bound: it answers as the walk does, within the walks' work
 *   bound.  For nu = 0 the walk counts its work from the first point (its
 *   term, at least 0.01 * 0.01/2^60 e^-1e-22, is not 0), so it reaches
 *   the k-th point within the bound for k <= L, and an answer stands
 *   where the scan's probe past it is within the bound too.  In practice
 *   no crossing past about k = 8.2e7 is decided: deciding k needs
 *   t_k > E_k + E_(k-1), and with A_k >= k t_k/2 and D_k >= u k^2 t_k/6
 *   that fails for u k^2 (4/3) >= 1, whatever sigma; those levels, and so
 *   the probe's test below, are the walks'.  What no walk can answer is
 *   decided at once (below).
 * No answer: p above A_k + E_k at k_top = min(L, the last k with T <=
 *   T_MAX): where that is the last k with T <= T_MAX, the sum has
 *   settled (below); where it is L, no sum within the work bound reaches
 *   p, and the walk gives NaN.  And a crossing whose probe lies past the
 *   bound: the walk stops there, NaN.
 *
 * Assumptions: IEEE double arithmetic with round-to-nearest (u = 2^-53):
 *   in any other host mode (host/rice_fp_mode.cpp: a rounding other
 *   than to nearest, flush-to-zero or denormals-are-zero, an x87 control
 *   word not rounding to nearest at 53 or 64 bits) the closed form stands
 *   aside (outside), as the grid's jump and the bound assume nearest (a
 *   flush alone would change nothing: every value it forms or models is
 *   normal, step 1); exp has relative error at most
 *   2^-44 where its result is normal: glibc's is within 1 ulp, and
 *   mingw-w64's x87 exp is allowed 64 ulps, whatever the x87 precision
 *   the host left.
 *
 * 1. The exact terms.  With nu = 0, rice_pdf's series is 1 exactly
 *    (pow(0, 1) = 0 ends it), a = fl(fl(d^2)/(2 s2)) (nu^2 = 0 and 2 s2
 *    exact) and f_e = fl(exp(-a) fl(d/s2)); the term is t = fl(c f_e).
 *    With a* = d^2/(2 s2) exact, a = a* (1 + d1)(1 + d2), so e^-a is
 *    e^-a* within a relative e^((2u + u^2) a*) - 1 <= 2.0001 u a* (the
 *    exponent is below 1e-13, where e^x - 1 <= x (1 + x)); exp adds
 *    2^-44, and fl(d/s2), the product and the weight one u each:
 *      t_j = c g(d_j) (1 + th_j),  |th_j| <= 2^-44 (1 + 1e-10)
 *                                            + 3.001 u + 2.001 u a*_j.
 *    Every point summed lies at or below d_k <= (1 + 2^-20) k c (step 3),
 *    so a*_j <= (1 + 2^-19) T^2 / 2 <= 450.1 with T = kc/sqrt(s2) <= 30
 *    (th is formed from the computed T^2, within 4.01 u of T^2: the 2.001
 *    in place of 2.0001 covers that),
 *    and e^-a >= e^-451 keeps every factor normal for s2 <= 2^60 and
 *    d >= 0.01 (the term is above 1e-218).  With th = the bound at a*_max:
 *      |sum_j t_j - T_k| <= th T_k,  T_k = sum_{j <= k} c g(d_j).
 * 2. The sum's rounding.  S_j = fl(t_j + S_(j-1)) errs by at most
 *    u/(1 - u) S_j, S_1 = t_1 is exact, and S_j <= S_k (the terms are not
 *    negative and rounding is monotone), so
 *      |S_k - sum_j t_j| <= r1 S_k,  r1 = (k - 1) u/(1 - u).
 * 3. The grid.  d_1 = c and d_(j+1) = fl(d_j + c); with e_j = |d_j - j c|
 *    (c the real value of the double), e_(j+1) <= e_j + u (d_j + c)
 *    <= (1 + u) e_j + u (j + 1) c, so by induction
 *      e_j <= u c j (j + 1)/2 (1 + u)^j <= 0.5001 u c j (j + 1)
 *    for j <= 2^40; for k <= 2^30 (the work bound's RICE_WALK_MAX is
 *    below it) this is below 2^-20 j c.  |g'| <= 1/s2
 *    on [0, inf) (g' = (1 - t^2) e^(-t^2/2)/s2, t = x/sqrt(s2), whose
 *    modulus is at most 1 at t = 0 and 2 e^-1.5 < 1 beyond t = 1), so
 *      |T_k - G_k| <= D_k = 0.5001 u (c^2/s2) k (k + 1)(k + 2)/3,
 *    G_k = sum_{j <= k} c g(j c), with sum_j j (j + 1) = k(k + 1)(k + 2)/3.
 * 4. Euler-Maclaurin.  For f(y) = c g(c y) on [0, k] (f(0) = 0), with
 *    X = k c, w = c^2/s2, T^2 = X^2/s2, E = e^(-T^2/2):
 *      G_k = int_0^X g + (c/2) g(X)
 *            + sum_{m=1..3} B_2m/(2m)! c^2m (g^(2m-1)(X) - g^(2m-1)(0)) + R,
 *    where the remainder after the m = 3 term is
 *    R = -int_0^k f^(8)(y) (P_8(y) - B_8)/8! dy, P_8 the periodic Bernoulli
 *    polynomial, |P_8| <= |B_8|, so |P_8 - B_8| <= 2 |B_8| and
 *      |R| <= 2 |B_8|/8! c^8 int_0^inf |g^(8)|.
 *    g = -phi' with phi = e^(-x^2/(2 s2)), so g^(n) = (-1)^n
 *    s2^(-(n+1)/2) He_(n+1)(t) phi (probabilists' Hermite), and
 *    g^(2m-1) = -s2^-m He_2m(t) phi, He_2m(0) = (-1)^m (2m - 1)!!.  So
 *      A_k = 1 - E + (c/2)(X/s2) E
 *            - w/12 ((T^2 - 1) E + 1)
 *            + w^2/720 ((T^4 - 6 T^2 + 3) E - 3)
 *            - w^3/30240 ((T^6 - 15 T^4 + 45 T^2 - 15) E + 15),
 *    and int_0^inf |g^(8)| = s2^-4 int_0^inf |He_9(t)| e^(-t^2/2) dt
 *    <= s2^-4 sqrt(sqrt(pi/2) sqrt(pi/2) 9!) = 755.0 s2^-4 (Cauchy-Schwarz;
 *    the integral itself is 350.8), with |B_8|/8! = 1/1209600:
 *      |G_k - A_k| <= R_EM w^4,  R_EM = 2 * 755.0/1209600 < 1.25e-3.
 *    tools/closed_form_check.py checks these constants with mpmath.
 * 5. A_k in doubles.  X = fl(k c) (k < 2^53 exact), T^2 = fl(fl(X X)/s2)
 *    within 4.01 u, so E = exp(-T^2/2) errs by at most 2^-44 E (exp)
 *    plus 2.005 u T^2 E <= 4.01 u/e (x e^-x <= 1/e); 1 - E one u more:
 *    2^-44 + 2.48 u.  The rule's term (c/2)(X/s2) E = (c/2) t E/sqrt(s2)
 *    is at most 0.005 * 0.607 * 2 = 0.0061 (t e^(-t^2/2) <= 0.607,
 *    s2 >= 1/4); E's relative 2^-44 moves it by 0.0122 * 2^-44, E's
 *    2.005 u T^2 by 0.01 * 2 * 2.005 u max t^3 e^(-t^2/2) = 0.047 u
 *    (t^3 e^(-t^2/2) <= 1.16), its four roundings by 0.025 u.  The
 *    bracket is below 7e-5 (w <= 4.01e-4, |(t^2 - 1) e^(-t^2/2)| <= 1,
 *    and smaller still for w^2, w^3), so E's error and its 25 roundings
 *    move it by less than 1e-4 * 2^-44 + 0.01 u; the two final additions,
 *    on values below 1.02, by 2.04 u.  In all
 *      |fl(A_k) - A_k| <= 1.0123 * 2^-44 + 4.7 u < A_ERR = 2^-44 + 16 u.
 * 6. Together, with Z = fl(A_k) + A_ERR + R_EM w^4 + D_k >= T_k and
 *    S_k <= (1 + th) T_k/(1 - r1):
 *      |S_k - fl(A_k)| <= (r1 + th) (1 + 2^-20) Z + D_k + R_EM w^4 + A_ERR
 *                       = E_k.
 *    E_k is formed in doubles from positive terms with fewer than 20
 *    roundings, then raised by (1 + 2^-40), and the comparisons with p
 *    carry E_k + 2^-50: fl(A - E') for E' = E_k + 2^-50 lies below
 *    A - E_k, as A - E' <= 1.02 rounds by at most 1.2e-16 < 2^-50 (and
 *    likewise fl(A + E') >= A + E_k).
 *
 * Accuracy: where it decides, the crossing is the exact walk's, bit for
 *   bit (tests/crossing/closed_test.cpp: against the exact sums of whole
 *   walks, random and adversarial p, on and a hair either side of S_k).
 *
 * Sizes: at sigma = 100 and the median, k = 11774 and E_k = 1.1e-12
 *   against terms of 5.9e-5: almost every level decides.
 */
#include "crossing/rice_crossing.h"
#include "crossing/rice_claims.h"

#include "crossing/closed/closed.h"
#include "grid/rice_grid.h"
#include "grid/rice_scan.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double U = RICE_CLOSED_U;
constexpr double EXP_ERR = RICE_CLOSED_EXP_ERR;
/* The domain in s2 = sigma^2: from s2 = 1/4 on, w = c^2/s2 <= 4.01e-4
 * keeps the Euler-Maclaurin remainder below 4e-17 (step 4); up to 2^60
 * every term before T = 30 stays normal (step 1). */
constexpr double S2_MIN = 0.25;
constexpr double S2_MAX = 0x1p60;
/* The walks' last grid point within their work bound, for nu = 0: the
 * last k decided (the drift stays below 2^-20 of the grid point up to
 * k = 2^30, step 3). */
constexpr double K_WORK_BOUND = static_cast<double>(RICE_WALK_MAX);
/* The largest T = kc/sqrt(s2) decided: a*_max <= 450.1 (step 1). */
constexpr double T_MAX = 30;
/* a*_max / (T^2/2): the drift's share, (1 + 2^-20)^2 = 1 + 2^-19 +
 * 2^-40, the 2^-40 covered by TH_PER_A's 2.001 u against 2.0001 u. */
constexpr double A_STAR_MARGIN = 1 + 0x1p-19;
/* th's parts other than u a*: exp's and three roundings (step 1). */
constexpr double TH_FIXED = EXP_ERR * (1 + 1e-10) + 3.001 * U;
constexpr double TH_PER_A = 2.001 * U;
/* The drift bound's factor (step 3). */
constexpr double DRIFT = 0.5001 * U / 3;
/* The Euler-Maclaurin remainder's factor of w^4 (step 4). */
constexpr double R_EM = 1.25e-3;
/* The error of A_k formed in doubles (step 5). */
constexpr double A_ERR = EXP_ERR + 16 * U;
/* A sum at least this does not move by a term below 2^-55. */
constexpr double SETTLED_FROM = 0.5;
/* Candidates tried around the first one before giving up. */
constexpr int SEARCH_STEPS = 16;
/* B_2m/(2m)! for m = 1, 2, 3, by their reciprocals. */
constexpr double EM_1 = 12, EM_2 = 720, EM_3 = 30240;

/* What every k of one s2 shares: w = c^2/s2 and the bracket's factors,
 * the remainder's share of the bound. */
struct closed_params {
    double s2, w, em1, em2, em3, rem;
};

closed_params closed_setup(double s2) {
    const double c = RICE_GRID_STEP;
    const double w = (c * c) / s2;
    return {s2, w, w / EM_1, w * w / EM_2, w * w * w / EM_3, R_EM * (w * w) * (w * w)};
}

rice_closed_sum closed_at(double k, const closed_params &q) {
    if (k == 0) /* S_0 = 0, exactly */
        return {0.0, 0.0};
    const double c = RICE_GRID_STEP;
    const double x = k * c;
    const double t2 = (x * x) / q.s2;
    const double e = std::exp(-0.5 * t2);
    const double t4 = t2 * t2, t6 = t4 * t2;
    const double em = q.em1 * ((t2 - 1) * e + 1) - q.em2 * ((t4 - 6 * t2 + 3) * e - 3) +
                      q.em3 * ((t6 - 15 * t4 + 45 * t2 - 15) * e + 15);
    const double a = ((1 - e) + (c * 0.5) * (x / q.s2) * e) - em;

    const double th = TH_FIXED + TH_PER_A * (0.5 * t2 * A_STAR_MARGIN); /* step 1 */
    const double r1 = (k - 1) * U / (1 - U);                               /* step 2 */
    const double drift = DRIFT * q.w * k * (k + 1) * (k + 2);              /* step 3: D_k */
    /* q.rem, step 4: R_EM w^4; A_ERR, step 5.  Step 6: */
    const double z = a + A_ERR + q.rem + drift;
    const double bound =
        ((r1 + th) * RICE_CLOSED_REL_MARGIN * z + drift + q.rem + A_ERR) * RICE_CLOSED_ROUNDING;
    return {a, bound + RICE_CLOSED_COMPARE};
}

} // namespace

bool rice_closed_rayleigh_domain(const rice_params &q) noexcept {
    return q.nu == 0 && q.s2 >= S2_MIN && q.s2 <= S2_MAX && q.fp_default;
}

rice_closed_sum rice_closed_rayleigh_sum(std::uint64_t k, const rice_params &q) noexcept {
    return closed_at(static_cast<double>(k), closed_setup(q.s2));
}

rice_crossing rice_closed_rayleigh(double p, const rice_params &pq) noexcept {
    if (!(p > 0 && p < 1) || !rice_closed_rayleigh_domain(pq))
        return RICE_CROSSING_IS_OUTSIDE;
    const double s2 = pq.s2;

    /* The first candidate: the integral's inverse, half a step back for
     * the rule's (c/2) g. */
    const double x0 = std::sqrt(-2 * s2 * std::log1p(-p));
    double k = std::ceil(x0 / RICE_GRID_STEP - 0.5);
    const double k_t_max = std::floor(T_MAX * std::sqrt(s2) / RICE_GRID_STEP);
    const double k_top = std::fmin(K_WORK_BOUND, k_t_max);
    const bool top_is_t_max = k_t_max <= K_WORK_BOUND;
    k = std::fmax(k, 1.0);
    const closed_params q = closed_setup(s2);
    if (!(k <= k_top)) {
        /* Past the work bound's last point: no answer where the sum there
         * is proved below p (see "No answer"). */
        if (!top_is_t_max && rice_closed_below(closed_at(k_top, q), p))
            return RICE_CROSSING_IS_NONE;
        return RICE_CROSSING_IS_OUTSIDE;
    }

    /* Move k until S_k >= p is possible and S_(k-1) >= p is not proved. */
    const rice_closed_found f = rice_closed_search(
        p, static_cast<std::int64_t>(k), 1, static_cast<std::int64_t>(k_top), SEARCH_STEPS,
        [&](std::int64_t j, rice_closed_sum *out) {
            *out = closed_at(static_cast<double>(j), q);
            return true;
        });
    if (rice_closed_below(f.at, p) && f.k == static_cast<std::int64_t>(k_top) && !top_is_t_max)
        return RICE_CROSSING_IS_NONE; /* below p at the work bound's last point */
    if (rice_closed_below(f.at, p) && top_is_t_max) {
        /* Past k_top every term is below c g(30 sqrt(s2)) (1 + th) <
         * 2e-194 (g falls past sqrt(s2)), less than half an ulp of a sum
         * of 1/2 or more: no later sum moves, and if none up to k_top
         * reaches p, none does. */
        const rice_closed_sum top = closed_at(k_top, q);
        if (rice_closed_below(top, p) && rice_closed_reached(top, SETTLED_FROM))
            return RICE_CROSSING_IS_NONE;
    }
    if (!f.decided)
        return RICE_CROSSING_IS_UNDECIDED;

    /* The crossing is the k-th grid point. */
    const std::uint64_t n = static_cast<std::uint64_t>(f.k);
    std::uint64_t steps;
    const double d = rice_grid_advance(RICE_GRID_FIRST, RICE_GRID_STEP, n - 1, &steps);
    if (steps != n - 1)
        return RICE_CROSSING_IS_OUTSIDE;
    const double hi = rice_scan_probe_after(d);
    if (rice_scan_points_to_probe(d, hi, n) > RICE_WALK_MAX)
        return RICE_CROSSING_IS_NONE; /* the walk stops at its bound before the probe */
    return {RICE_CROSSING_DECIDED, d, hi, false};
}
