/*
 * rice_closed_high_snr(p, q), rice_closed_high_snr_domain(q)
 *
 * Method: at high SNR (|nu| >= 39 sigma) every non-zero term of the
 *   exact walk is rice_pdf's scaled form, the value in doubles of
 *     f(x) = e^(-(x - v)^2/(2 s2)) (x/s2) B(v x/s2),  v = |nu|, s2 = fl(sigma^2),
 *     B(z) = S(1/(8z)) / sqrt(2 pi z),  S(w) = sum_{k<=11} a_k w^k,
 *   a_k = ((2k - 1)!!)^2/k!, the expansion rice_pdf sums (the function
 *   itself, not the Bessel function it stands for: no truncation error
 *   enters).  Inside one binade the grid is an arithmetic progression,
 *   a, a + h, ..., with h = N ulp exactly (grid/rice_grid.cpp), so the sum
 *   over each binade's stretch is Euler-Maclaurin's: the integral of f,
 *   the rule's half terms and one Bernoulli term, with a remainder bounded
 *   through Cauchy's estimate.  The integral is Gauss-Legendre on panels
 *   no wider than 6 sigma (the wide rule), or, where that bound does not
 *   decide, sigma (the narrow rule), with the Bernstein-ellipse bound.
 *   The wide rule's panels are 6 sigma wide, 16 nodes each, its bound on a
 *   tall ellipse (rho = 3.75).  The candidate comes from the polynomial
 *   through the crossing panel's node values (rice_closed_node_guess),
 *   then Newton's method on the closed form in grid indices, and its
 *   neighbours from the exact terms (step 9).  The
 *   crossing is decided where A_(k-1) + E_(k-1) < p <= A_k - E_k, as for
 *   nu = 0 (closed/rayleigh.cpp); no grid point is walked but the few
 *   whose terms step between neighbours.
 *
 * Special cases (undecided, outside: the next way decides):
 *   a host floating-point mode other than the IEEE default
 *   |nu| < 39 sigma, s2 outside [1, 2^60], |nu| + 12 sigma >= 2^40
 *   p not in (0, 1)
 * Undecided (not outside): p within E of the closed form, or p beyond
 *   |nu| + 12 sigma.
 * Walking no point, it has no work bound: where it decides, the answer
 *   stands however many grid points lie below it.
 *
 * Notation: u = 2^-53, c = fl(0.01) (first point, step and weight),
 *   sd = sqrt(s2), x_lo = v - 12 sd, x_hi = v + 12 sd, q(x) =
 *   (x - v)^2/(2 s2).  Assumptions as in closed/rayleigh.cpp: round to
 *   nearest (checked, host/rice_fp_mode.cpp), exp within 2^-44
 *   relative where normal and exp(y) = +0 for y <= -746.
 *
 * 1. Which terms.  A point whose series rice_pdf sums to its end (z < 70,
 *    and below about 69.3, where it does not overflow) has a = (x^2 +
 *    v^2)/(2 s2) >= v^2/(2 s2) >= 39^2/2 = 760.5 (within 3u), so
 *    exp(-a) = +0 and the term is 0; every other point takes the scaled
 *    form.  Every point with x <= v - 38.7 sd has q >= 748.8 there:
 *    exp(-q) = +0, the term 0.  On [x_lo, x_hi], z >= 39 * 27 = 1053.
 * 2. Terms on [x_lo, x_hi]: rice_pdf forms r = fl(x - v), q' = fl(fl(r r)
 *    / (2 s2)) = q (1 + eta), |eta| <= 4.01 u, e = exp(-q'): relative
 *    2^-44 + 4.02 u q; z = fl(fl(v x)/s2) within 2.01 u, which moves B by
 *    0.51 of it (|z B'/B| <= 1/2 + 1/(8z) S'/S); B's own 11 terms, sum,
 *    sqrt and division: at most 15 u (each term k carries 4k u, and the
 *    terms past the first are below 1/(8 * 1053)); h = fl(fl(x B)/s2) and
 *    fl(e h) and fl(c f): 4 u.  So t = c f(x) (1 + th), |th| <= TH(q) =
 *    2^-44 (1 + 1e-10) + 21 u + 4.02 u q, and rice_pdf's own value f^(x)
 *    has the same bound (one rounding fewer).  q <= 72 (1 + 1e-12) there.
 *    The closed form's own values of f (the nodes, the stretches' ends, the
 *    point x) are formed as the scaled form with z as above, e^-q' by
 *    rice_exp_neg (within 1.5e-15 < 2^-44 up to q' = 700,
 *    density/rice_exp_neg.h; exp beyond), two nodes at a time where a
 *    panel allows (host/rice_lanes.h: each lane the same value), and S
 *    cut after a_5 w^5, by Horner's rule on its exact coefficients: the
 *    terms left out, from a_6 w^6 on, sum to below 4.3e-19 (w <= 1/(8 *
 *    1053), each term past a_6 below 0.0054 of the one before); Horner's
 *    rule on positive terms, with w P'/P < 2^-12, 2.01 u; sqrt(2 pi z) 2 u,
 *    the products and divisions 4 u: within 2^-44 (1 + 1e-10) + 13 u +
 *    4.02 u q of f, inside TH as well.
 * 3. The tail below x_lo: f rises up to v (e rises; x B(v x/s2) rises,
 *    rice_prefix.cpp), and for x <= v with z >= 69.3, B(z) <= 1.002
 *    (2 pi z)^-1/2 (S(1/(8z)) <= 1 + 1.01/(8 * 69.3)) gives f(x) <= 1.002
 *    e^(-q)/(sd sqrt(2 pi)); the grid's steps are at least 0.0098 below
 *    2^40 (0.01 rounded to an ulp of at most 2^-12), so the terms below
 *    x_lo sum to at most (1 + th) (c/0.0098) (1.002 Phi(-12) + c f(x_lo))
 *    < TAIL = 1e-32 (Phi(-12) = 1.78e-33), plus subnormal parts of at
 *    most 2^-1074 a term over fewer than 2^47 points.  The wide rule
 *    starts at x_lo = v - 7.5 sd instead: Phi(-7.5) = 3.19e-14 and c f(x_lo)
 *    <= 1.002 c e^-28.125/sqrt(2 pi) < 2.5e-15 give 3.52e-14 < TAIL_WIDE
 *    = 3.6e-14 (the rest of the proof holds on any part of [v - 12 sd,
 *    x_hi]).
 * 4. The sum's rounding: each addition S_j = fl(S_(j-1) + t_j) errs by
 *    at most u S_j.  Up to the last point at or below x_lo, index lo,
 *    S_j <= S_lo <= (1 + u)^(2^47) TAIL < 1.016 TAIL (step 3; fewer than
 *    2^47 points below 2^40), and those errors sum to at most 2^47 u 1.016
 *    TAIL < TAIL/32; past it S_j <= S_k.  So |S_k - sum t| <= r1 S_k +
 *    TAIL/32, r1 = (index(d_k) - lo) u/(1 - u); r1 is kept below R1_MAX =
 *    2^-21 (a longer sum is left undecided), for step 8.
 * 5. Euler-Maclaurin on a stretch: points a + i h, i < n, last point e:
 *      c sum_i f(a + i h) = (c/h) int_a^e f + (c/2)(f(a) + f(e))
 *                            + (c h/12)(f'(e) - f'(a)) + c R,
 *    R = -int (P_4 - B_4)/4! F^(4) (F(y) = f(a + y h)), so
 *    |c R| <= c 2 |B_4|/4! h^3 int_a^e |f^(4)|, |B_4|/4! = 1/720.
 *    Cauchy on the circle of radius sd: |f^(4)(x)| <= 24 sd^-4 M(x), M the
 *    largest |f(w)| there.  |e^(-(w - v)^2/(2 s2))| = e^(-((Re w - v)^2 -
 *    (Im w)^2)/(2 s2)) <= e^(1/2) e^(-(|x - v| - sd)_+^2/(2 s2));
 *    |w| <= x + sd; Re(v w/s2) >= 1014, so |B| <= 1.0002 |2 pi v w/s2|^-1/2;
 *    on [x_lo, x_hi], (x + sd)/sqrt(2 pi v (x - sd)) <= (1 + 13/39)/
 *    sqrt(1 - 13/39) / sqrt(2 pi) = 1.633/sqrt(2 pi) (in units of sd), and
 *    int e^(-(|x - v| - sd)_+^2/(2 s2)) dx <= (2 + sqrt(2 pi)) sd.  So
 *    int |f^(4)| <= 24 * 1.0002 * 1.6488 * 1.633 * 4.507/2.5066 sd^-4 =
 *    116.2 s2^-2 over all stretches together, and with h <= 1.0123 c:
 *      sum of |c R| <= 2/720 * 1.0373 * 116.2 c^4/s2^2 < R_EM w^2,
 *    w = c^2/s2, R_EM = 0.34.
 * 6. f' at a point: f'/f = 1/(2x) - (x - v)/s2 - S'(w')/(8 z x S(w')),
 *    w' = 1/(8z), the last part in [0, 1.01/(8 z x)] <= 1.2e-4/x.  The
 *    form in doubles, f^ (0.5/x - (x - v)/s2), errs by
 *    f (3u (0.5/x + |x - v|/s2) + 1.2e-4/x) + TH |f'|; times c h/12 for
 *    each end, at most D_END = c h/12 * F_MAX (3u (0.5/x_lo + 12/sd)
 *    + 1.2e-4/x_lo) + c h/12 TH 1.1/s2 per end, F_MAX = 0.66/sd
 *    (1.0002 * 1.633/sqrt(2 pi)).
 * 7. Gauss-Legendre, 16 nodes, on a panel [al, be] of width <= sd: by the
 *    Bernstein-ellipse bound with rho = 4 (Trefethen, ATAP, thm 19.3, for
 *    n + 1 = 16 nodes), |GL - int| <= 64/15 M_rho rho^-30/(rho^2 - 1)
 *    (be - al)/2, with
 *    M_rho the largest |f| on the ellipse, whose half axes are at most
 *    1.0625 sd and 0.9375 sd (the half width times (rho +- 1/rho)/2), so
 *    that |Im w| <= 0.9375 sd, Re w >= v - 12.5625 sd and |w| <= v +
 *    13.5 sd: as in step 5, M_rho <= e^(0.9375^2/2) 1.0002 (1 + 13.5/39)/
 *    sqrt(1 - 12.5625/39)/(sd sqrt(2 pi)) <= e^0.4395 1.0002 * 1.64/
 *    (sd sqrt(2 pi)) <= 1.016/sd, so each panel errs by less than
 *    1.2534e-19, and times the stretch's c/h <= 1.0124 (h within 2^-13 of
 *    c) less than GL_PANEL_NARROW = 1.3e-19.  In doubles: the nodes al..be are
 *    formed within 2u x_hi + 3u sd of the true ones, which moves f by
 *    |f'| <= 1.075/s2 times that (Cauchy, radius sd) and the panels
 *    together, times c/h, by 24 sd * 1.075 * 1.0124/s2 (2u (v + 12 sd)
 *    + 3u sd) <= NODE_SHIFT u (2 v/sd + 27), NODE_SHIFT = 27; f^ at each
 *    node TH relative, the weights u, the 16 products and sums 17u, the
 *    half width 2u: (TH + 20u) of the panel's value.
 *    The wide rule: panels no wider than 6 sd from v - 7.5 sd (half width
 *    hw <= 3 sd (1 + 2u) + 2^-14 <= 3.0001 sd after the panel ends'
 *    roundings, sd >= 1 and the ends below 2^40), rho = 3.75, a tall
 *    ellipse: half axes (rho +- 1/rho)/2 hw <= 6.0252 sd and 5.2252 sd,
 *    so it reaches at most 3.0252 sd past either end of its panel: |Im w|
 *    <= 5.2252 sd, Re w >= v - 10.5252 sd (so Re(v w/s2) >= 39 * 28.47 >
 *    1014: B's bound holds as in step 5) and |w| <= |v + 15.0252 sd + i
 *    5.2252 sd| <= 1.39173 v (v >= 39 sd).  Here |(w/s2) B(v w/s2)| <=
 *    1.0002 |w|/(s2 |2 pi v w/s2|^(1/2)) = 1.0002 (|w|/v)^(1/2)/(sd sqrt(2
 *    pi)), so M_rho <= e^(5.2252^2/2) 1.0002 * 1.39173^(1/2)/(sd sqrt(2
 *    pi)) <= 3.995e5/sd, and each panel errs by at most 64/15 * 3.995e5 *
 *    3.75^-30/(3.75^2 - 1) * 3.0001 = 2.354e-12, times c/h <= 1.0124 less
 *    than GL_PANEL_WIDE = 2.4e-12 (any part [al, y] of a panel has its
 *    ellipse inside the panel's region, and a smaller hw).  The nodes are
 *    formed within 2u x_hi + 2.5u hw <= 2u x_hi + 7.5u sd of themselves;
 *    over the rule's 19.5 sd from v - 7.5 sd to x_hi the panels together
 *    move by at most 19.5 * 1.075 * 1.0124 u (2 v/sd + 31.5) <= NODE_SHIFT
 *    u (2 v/sd + 27) as well (21.23 x + 669 <= 27 x + 729 for x >= 0); the
 *    rest is as for the narrow rule.
 * 8. Assembly: A = sum over stretches of fl(c/h) I + (c/2)(f(a) + f(e)) +
 *    the f' term, I the panels' sum: each stretch's value errs by
 *    (TH + 25u + panels u) of itself besides the above; with REL the
 *    relative parts below (at most 2^-20), T_k <= |A| + ABS + REL T_k
 *    (ABS the absolute parts) and S_k <= (1 + TH) T_k/(1 - r1), so
 *    Z = (|A| + ABS)(1 + 6 REL) >= max(T_k, S_k),
 *      |S_k - A| <= (r1 + 2 TH + (30 + panels) u)(1 + 2^-20) Z + ABS = E
 *    (the margin 1 + 2^-20 covering 1/((1 - r1)(1 - rel)), as r1 <=
 *    2^-21 and the rest is below 1e-12),
 *    formed with positive terms and raised by (1 + 2^-40), and compared
 *    with p with the margin rice_closed_compare (closed/closed.h), relative
 *    to A, so that it holds for the tiny sums of the deep rule (step 11).
 * 10. No answer within the work bound (rice_closed_high_snr_none).  A walk
 *    counts its work bound from the first non-zero term, at d_f, found
 *    here as the walk finds it (the zero prefix, then the walk's own terms,
 *    rice_sum_term); the sums it reaches are those up to the point limit
 *    additions past d_f, at most x_end.  Where x_end <= v - sd and x_end <
 *    2^40 (so that the grid's steps are at least 0.0098: past 2^45 they
 *    are 2^-7), every term up to x_end is on f's rising side (step 3), so
 *    by step 3's sum with x_end for x_lo, Mills' Phi(-t) <= phi(t)/t, and
 *    the sum's rounding (1 + u)^limit <= 1 + 1.5e-8 (limit <= 2^27), every
 *    such sum is at most
 *      1.0205 * 1.002 (1 + TH)(1 + 1.5e-8) phi(t) (1/t + c/sd)
 *        + limit 2^-1074,  t = (v - x_end)/sd,
 *    the factor below NONE_FACTOR = 1.03.  t is formed within 3u of
 *    itself (v - x_end, the square root and the division), t^2/2 <= 750
 *    then within 1e-12, and the logarithms within 1e-12 more: so where
 *    log p exceeds the bound's logarithm by NONE_LOG_MARGIN = 0.01, the
 *    main part is below 0.99 p, and for p >= 2^-1040 the subnormal parts,
 *    below 2^-1047, below 0.01 p: no sum within the work bound reaches p,
 *    and every walk answers NaN.
 * 11. The deep rule, for a level below what the other two decide: the
 *    narrow rule's panels from x_lo = v - t_s sd, t_s = sqrt(t_g^2 + 100),
 *    t_g = sqrt(-2 ln(p sqrt(2 pi))) the level's depth roughly (so the
 *    terms below x_lo, by step 10's bound at x_lo, TAIL_DEEP(t_s) =
 *    1.03 phi(t_s)(1/t_s + c/sd) (1 + 2^-30) + 2^-1027, are near e^-50
 *    of p; formed as the exponential of that bound's logarithm, within
 *    1e-12 of itself, which the 2^-30 covers), where r = v/sd has r (r
 *    - t_s - 1.0625) >= 1053 and x_lo >= 1 (t_s is lowered to meet them,
 *    and the rule stands aside below t_g + 1).  Then every point and
 *    every complex w that the bounds of steps 5 to 7 look at has Re(v
 *    w/s2) >= 1053, so B's bound and w P'/P hold as at high SNR, and the
 *    terms' q is at most Q_DEEP = t_s^2/2 (1 +
 *    1e-12) (TH of step 2 with that q).  What changes is local.  Their
 *    constants took |w|/sqrt(v Re w) with Re w >= v - 12.5625 sd (13 sd
 *    for the circles); down to v - (t_s + 1.0625) sd the denominator's
 *    root falls to sqrt(1 - (t_s + 1.0625)/r), so they are raised by K =
 *    0.8234/sqrt(1 - (t_s + 1.0625)/r) where that exceeds 1 (0.8234 >
 *    sqrt(1 - 12.5625/39) > sqrt(1 - 13/39)).  At a grid point x = v -
 *    tau sd with tau < 2 the absolute parts of steps 5 to 7 stand as
 *    there, times K, the nodes' shifts summed over the span raised by
 *    (t_s + 12)/24 for its length, the f' terms with |x - v| <= max(12,
 *    t_s) sd.  From tau >= 2 (deep_local) each carries the Gaussian
 *    factor of the region it looks at, all of which lies at depth tau or
 *    more below v, less its reach:
 *    (a) the Euler-Maclaurin remainder (step 5) by Cauchy on circles of
 *        radius sd/kappa, kappa = max(1, tau/4) (any kappa >= 1 will do;
 *        this one keeps kappa^4 e^(tau/kappa) near its least): on the
 *        circle about x' = v - tau' sd, |e^(-(w - v)^2/(2 s2))| <=
 *        e^(1/(2 kappa^2)) e^(-(tau' - 1/kappa)^2/2), the first factor
 *        at most step 5's e^(1/2), so step 5's chain holds with 24
 *        kappa^4 for 24 and, for its integral 4.507 sd, the integral over
 *        x' <= x, sd int_(tau - 1/kappa)^inf e^(-s^2/2) ds <= sd
 *        e^(-(tau - 1/kappa)^2/2)/(tau - 1/kappa) (Mills; tau - 1/kappa
 *        >= 1): R_EM w^2 K kappa^4 e^(-(tau - 1/kappa)^2/2)/(4.507 (tau -
 *        1/kappa));
 *    (b) each panel's Gauss-Legendre bound (step 7): a panel ending at
 *        be <= x, half width at most 0.50005 sd, has its ellipse at Re w
 *        <= be + (17/8 - 1) 0.50005 sd < be + 0.5626 sd, where the factor
 *        step 7 dropped as at most 1 is e^(-(tau - 0.5626)^2/2) at most:
 *        GL_PANEL panels K e^(-(tau - 0.5626)^2/2);
 *    (c) both ends' f' terms (step 6), at points at or below x (f rises
 *        to v): there f <= 1.002 e^(-q)/(sd sqrt(2 pi)) < 0.4
 *        e^(-tau^2/2)/sd (step 3's B bound; z >= 1053), |x - v| <= t_s sd
 *        and |f'/f| <= (t_s + 0.03)/sd, as 1/(2x) <= 0.0281/sd: x >= (r
 *        - t_s - 1.0625) sd, at least 17.8 sd under r (r - t_s - 1.0625)
 *        >= 1053 with t_s <= 39.9 (p >= 2^-1074), so each end errs by at
 *        most (c h/12) 0.4 e^(-tau^2/2)/sd (4u (0.5/x_lo + t_s/sd) +
 *        1.2e-4/x_lo + TH (t_s + 0.03)/sd), times K (4u, not step 6's
 *        3u: below v/2, where r - t_s is small, fl(x - v) rounds too);
 *    (d) the nodes' shifts (step 7) relative to the values: a node
 *        formed within d = 2u x_hi + 3u sd of itself moves f by at most
 *        mu d e^(mu d) f there, mu = (t_s + 0.03)/sd bounding |f'/f| (as
 *        in (c)) and mu d <= 40 * 2^-12 < 0.0098 (sd >= 1, x_hi < 2^40),
 *        so the panels together, times c/h <= 1.0124, move by at most
 *        1.023 mu d times the weighted sum of f at the nodes, which is
 *        at most the integral up to x, int f <= 0.4 e^(-tau^2/2)/tau
 *        (Mills), plus the panels' bound (b).
 *    Each part is formed as the exponential of its logarithm, the
 *    arguments within a few u of themselves relative (tau within 3u:
 *    the subtraction, sqrt(s2) and the division; tau^2/2 <= 800), which,
 *    with exp's 2^-44, the margin 2^-30 covers; a part below 2^-1075
 *    becomes 0, within the subnormal parts' room below.  Terms and nodes
 *    whose exp is subnormal carry an absolute error instead of TH: exp
 *    within 2^-1075 there, h <= 0.41, the products' roundings 2^-1075
 *    each: at most 2^-1073 a term, and 2 sd 1.0124 2^-1074 a panel, so
 *    SUB_DEEP = (n_span + 4 (panels + 2) max(1, sd) + 64) 2^-1072 with
 *    room for the bound's own underflows.
 *    A deep decision stands only where the walk reaches the scan's probe
 *    past it within RICE_WALK_MAX points counted from the last point at
 *    or below v - 38.7 sd (step 1: every term there is 0), so that this
 *    rule answers no level the walks leave NaN.
 * 9. Neighbours.  Within the stretch where p is passed, the closed form
 *    at k +- 1 is the one at k stepped by the exact term t_k or t_(k+1)
 *    (rice_closed_step, closed/closed.h): the term is the walk's own,
 *    fl(c rice_pdf(d)) at the same grid point d, formed by the same
 *    function (rice_sum_term), so its bound e is 0.
 *
 * Accuracy: where it decides, the crossing is the exact walk's, bit for
 *   bit (tests/crossing/closed_test.cpp, whole walks at high SNR; its bound
 *   against the exact sums in tests/crossing/rice_claims_test.cpp).
 *
 * Cost: panels of 6 sigma from 7.5 sigma below |nu| up to the answer (16
 *   scaled densities each, two panels for p up to 0.99999), about one
 *   closed form for the candidate (17 more), and a scaled density for
 *   each step between neighbours, whatever the number of grid points
 *   below the answer.
 */
#include "crossing/rice_crossing.h"
#include "crossing/rice_claims.h"

#include "crossing/closed/closed.h"
#include "density/rice_exp_neg.h"
#include "grid/rice_grid.h"
#include "grid/rice_scan.h"
#include "host/rice_lanes.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr double U = RICE_CLOSED_U;
constexpr double EXP_ERR = RICE_CLOSED_EXP_ERR;
/* |nu|/sigma from which every term is the scaled form or 0 (step 1). */
constexpr double SNR_MIN = RICE_CLOSED_SNR;
/* s2 from 1 on keeps (c/sigma) small; up to 2^60, x/s2 and z are normal. */
constexpr double S2_MIN = 1, S2_MAX = 0x1p60;
/* Below this the grid's steps are within 2^-13 of c (an ulp <= 2^-12). */
constexpr double X_MAX = 0x1p40;
/* x_lo = v - 12 sd (7.5 sd by the wide rule) and x_hi = v + 12 sd
 * (steps 3, 5). */
constexpr double SPAN_SIGMAS = RICE_CLOSED_SPAN_SIGMAS;
constexpr double WIDE_FROM_SIGMAS = 7.5;
/* The term's relative error (step 2): fixed part, and per unit of q. */
constexpr double TH_FIXED = EXP_ERR * (1 + 1e-10) + 21 * U;
constexpr double TH_PER_Q = 4.02 * U;
constexpr double Q_SPAN = 72 * (1 + 1e-12);
/* The terms below x_lo (step 3), and below the wide rule's. */
constexpr double TAIL = 1e-32;
constexpr double TAIL_WIDE = 3.6e-14;
/* The Euler-Maclaurin remainders, times w^2 (step 5). */
constexpr double R_EM = 0.34;
/* f' at the ends (step 6): f's largest value times sd, the correction
 * S'/(8 z S) times x, and |f'| times s2. */
constexpr double F_MAX_SD = 0.66;
constexpr double DLOG_REST = 1.2e-4;
constexpr double FPRIME_MAX_S2 = 1.1;
/* Gauss-Legendre (step 7): each panel's bound, for panels no wider than
 * sigma (narrow) and 6 sigma (wide), and the nodes' shift. */
constexpr double GL_PANEL_NARROW = 1.3e-19;
constexpr double GL_PANEL_WIDE = 2.4e-12;
constexpr double WIDE_SIGMAS = 6;
constexpr double NODE_SHIFT = 27;
/* The sum's rounding share at most this, and its part below x_lo per
 * unit of the tail (steps 4, 8). */
constexpr double R1_MAX = 0x1p-21;
constexpr double TAIL_ROUNDING = 1.0 / 32;
/* Roundings of the assembly (step 8), covering E's own. */
constexpr double ASSEMBLY_U = 30;
/* Caps x_hi / ulp; any value above 2^53 would do. */
constexpr double TOP_CAP = 0x1p62;

/* No answer within the work bound (step 10): the bound's factor, the
 * margin of its logarithm, the least level and x_end's least depth below
 * v (in sigmas), and the largest work bound. */
constexpr double NONE_FACTOR = 1.03;
constexpr double NONE_LOG_MARGIN = 0.01;
constexpr double NONE_P_MIN = 0x1p-1040;
constexpr double NONE_T_MIN = 1;
constexpr std::uint64_t NONE_LIMIT_MAX = std::uint64_t{1} << 27;

/* The deep rule (step 11): below this level only; the start's margin in
 * squared sigmas; the least depth gained over the level's; r (r - t_s -
 * 1.0625) at least this; its start at least 1; K's constant; and its
 * subnormal parts' unit. */
constexpr double DEEP_P_MAX = 1e-6;
constexpr double DEEP_MARGIN_SQ = 100;
constexpr double DEEP_GAIN_MIN = 1;
constexpr double DEEP_Z_MIN = 1053;
constexpr double DEEP_REACH = 1.0625;
constexpr double DEEP_X_MIN = 1;
constexpr double DEEP_K = 0.8234;
constexpr double DEEP_SUB_UNIT = 0x1p-1072;
constexpr double DEEP_MARGIN = 1 + 0x1p-30;
/* Its local parts (step 11), from this depth below v in sigmas: the
 * Cauchy radius's divisor per sigma of depth, step 5's integral in units
 * of sd, the ellipses' reach past a panel's right end in sigmas, f's
 * bound times sd e^q, the 1/(2x) part of f'/f times sd, and the nodes'
 * factor (c/h, and f's growth over a node's shift). */
constexpr double DEEP_TAU_MIN = 2;
constexpr double DEEP_EM_DEPTH = 4;
constexpr double DEEP_EM_SPREAD = 4.507;
constexpr double DEEP_GL_REACH = 0.5626;
constexpr double DEEP_F = 0.4;
constexpr double DEEP_SLOPE = 0.03;
constexpr double DEEP_NODE = 1.023;

/* Stretches and panels a call may hold. */
constexpr int MAX_STRETCHES = 8;
constexpr int MAX_PANELS = 64;

struct params {
    double nu, sigma, v, s2, sd, x_lo, x_hi;
    double width, gl_panel, tail; /* the rule: panels' widest, each one's
                                     bound, and the terms below x_lo */
    bool deep;                    /* the deep rule (step 11), with: */
    double lo_sigmas, k_deep, q_max; /* t_s (or 12), K, and Q_DEEP */
};

/* The first terms of S, a_k = ((2k - 1)!!)^2/k!, exact in doubles (step 2). */
constexpr double S_TERMS[] = {1, 1, 4.5, 37.5, 459.375, 7441.875};
constexpr int S_COUNT = sizeof S_TERMS / sizeof S_TERMS[0];
constexpr double TWO_PI = 6.283185307179586476925286766559;

/* f at a point or two of [x_lo, x_hi]: the scaled form, S cut (step 2). */
template <class T> [[gnu::always_inline]] inline T f_form(T x, const params &q) {
    const T z = (q.v * x) / q.s2;
    const T r = x - q.v;
    const T e = rice_exp_neg((r * r) / (q.s2 + q.s2));
    const T w = 1 / (8 * z);
    T sum = rice_lanes_as<T>(S_TERMS[S_COUNT - 1]);
    for (int k = S_COUNT - 2; k >= 0; k--)
        sum = S_TERMS[k] + w * sum;
    return e * ((x * (sum / rice_lanes_sqrt(TWO_PI * z))) / q.s2);
}
double f_at(double x, const params &q) { return f_form(x, q); }

/* The logarithm of step 10's bound on the sum of every term at or below
 * v - t sd (t >= 1, below 2^40), its subnormal parts aside. */
double log_tail_bound(double t, double sd) {
    return std::log(NONE_FACTOR / std::sqrt(TWO_PI)) - 0.5 * t * t +
           std::log(1 / t + RICE_GRID_STEP / sd);
}

/* f' from f's value there (step 6). */
double fprime(double x, double fx, const params &q) {
    return fx * (0.5 / x - (x - q.v) / q.s2);
}

/* f at a panel's nodes xs: two at a time where e^-q' takes no std::exp at
 * either extreme node (xs[14] the lowest, xs[15] the highest; q' is
 * monotone in |r|), else node by node. */
void node_values(const double *xs, double *v, const params &q) {
    const double r_lo = xs[RICE_GL_NODES - 2] - q.v, r_hi = xs[RICE_GL_NODES - 1] - q.v;
    if ((r_lo * r_lo) / (q.s2 + q.s2) <= RICE_EXP_NEG_MAX &&
        (r_hi * r_hi) / (q.s2 + q.s2) <= RICE_EXP_NEG_MAX)
        for (int i = 0; i < RICE_GL_NODES; i += RICE_LANES)
            rice_lanes_store(v + i, f_form(rice_lanes_load(xs + i), q));
    else
        for (int i = 0; i < RICE_GL_NODES; i++)
            v[i] = f_at(xs[i], q);
}

/* Gauss-Legendre over [a, b], b - a <= the rule's width; the node values
 * to `values` where given. */
double gauss(double a, double b, const params &q, double *values = nullptr) {
    return rice_gauss_legendre_block(
        a, b, [&q](const double *xs, double *v) { node_values(xs, v, q); }, values);
}

/* One binade's stretch of the grid: points a + i h for i < n, the first
 * being the grid's `first`-th point. */
struct stretch {
    double a, h, ulp;
    std::uint64_t m, step, n, first;
    double fa, fpa; /* f and f' at a */
};

/* The stretches from the first grid point above x_lo up to x_hi; false
 * where they cannot be formed as progressions. */
bool stretches_of(const params &q, stretch *s, int *count) {
    std::uint64_t steps;
    const double below = rice_grid_skip(RICE_GRID_FIRST, RICE_GRID_STEP, q.x_lo, &steps);
    double a = below + RICE_GRID_STEP;
    std::uint64_t index = steps + 2;
    int k = 0;
    while (a <= q.x_hi) {
        if (k == MAX_STRETCHES)
            return false;
        const rice_grid_binade bn = rice_grid_binade_at(a, RICE_GRID_STEP); /* a >= 1 */
        if (bn.count == 0)
            return false;
        const double ulp = bn.ulp;
        const std::uint64_t m = bn.m, n_step = bn.step, in_binade = bn.count;
        const double top = std::floor(std::fmin(q.x_hi * bn.inv_ulp, TOP_CAP)); /* x_hi / ulp */
        const std::uint64_t to_hi = (static_cast<std::uint64_t>(top) - m) / n_step + 1;
        const std::uint64_t n = in_binade < to_hi ? in_binade : to_hi;
        const double fa = f_at(a, q);
        s[k] = {a, static_cast<double>(n_step) * ulp, ulp, m, n_step, n, index, fa,
                fprime(a, fa, q)};
        k++;
        if (n < in_binade)
            break; /* x_hi reached inside this binade */
        const double last = static_cast<double>(m + (n - 1) * n_step) * ulp;
        a = last + RICE_GRID_STEP; /* the step across the binade's edge */
        index += n;
    }
    *count = k;
    return k > 0;
}

/* Step 11's local parts at a point tau >= 2 sigmas below v: the
 * Euler-Maclaurin remainder on circles of radius sd/kappa, the panels'
 * bounds up to the ellipses' reach, both ends' f' terms, each with its
 * Gaussian factor and K, and the nodes' shifts.  Each is formed as the
 * exponential of its logarithm: one below 2^-1075 becomes 0, within the
 * subnormal parts' room. */
double deep_local(double tau, double w2, double th, double h, int panels, const params &q) {
    const double c = RICE_GRID_STEP;
    const double kappa = std::fmax(1.0, tau / DEEP_EM_DEPTH);
    const double t_em = tau - 1 / kappa; /* >= 1 */
    const double em = std::exp(std::log(R_EM * w2 * (kappa * kappa) * (kappa * kappa) /
                                        (DEEP_EM_SPREAD * t_em)) -
                               0.5 * t_em * t_em);
    const double t_gl = tau - DEEP_GL_REACH;
    const double gl = std::exp(std::log(q.gl_panel * panels) - 0.5 * t_gl * t_gl);
    const double gauss_log = -0.5 * tau * tau;
    const double slope = (q.lo_sigmas + DEEP_SLOPE) / q.sd; /* |f'/f| on the span */
    const double d_end = std::exp(
        std::log((c * h / 12) * DEEP_F / q.sd *
                 (4 * U * (0.5 / q.x_lo + q.lo_sigmas / q.sd) + DLOG_REST / q.x_lo + th * slope)) +
        gauss_log);
    const double complex_parts = (em + gl + 2 * d_end) * q.k_deep * DEEP_MARGIN;
    /* f's mass up to x, and a node's shift */
    const double mass = std::exp(std::log(DEEP_F / tau) + gauss_log) * DEEP_MARGIN;
    const double shift = 2 * U * q.x_hi + 3 * U * q.sd;
    return complex_parts + DEEP_NODE * slope * shift * (mass + complex_parts);
}

/* What the march over the panels of the current stretch has gathered. */
struct march {
    const params *q;
    const stretch *st;
    double base, base_abs, base_rel; /* earlier stretches: value, absolute
                                        and relative parts of the bound */
    int panels_before;               /* their panels */
    double bound[MAX_PANELS + 1];    /* panel ends from st->a */
    double cum[MAX_PANELS + 1];      /* integral from st->a to bound[j] */
    double f_end[MAX_PANELS + 1];    /* f at bound[j] */
    double nodes[MAX_PANELS][RICE_GL_NODES]; /* f at each panel's nodes */
    int panels;                      /* panels done in this stretch */
    int cross;                       /* the first that passes the last level */
    std::uint64_t lo_index;          /* the last point at or below x_lo */
};

/* A and E at the grid point x of the stretch (x between bound[0] and
 * bound[panels] + the rule's width), the grid's index-th point. */
bool closed_at(const march &w, double x, std::uint64_t index, rice_closed_sum *out) {
    const params &q = *w.q;
    const stretch &st = *w.st;
    int j = w.panels;
    while (j > 0 && w.bound[j] > x)
        j--;
    if (!(x - w.bound[j] <= q.width))
        return false;
    const double integral = w.cum[j] + (x > w.bound[j] ? gauss(w.bound[j], x, q) : 0.0);
    const double fx = f_at(x, q);
    const double c = RICE_GRID_STEP;
    const double value = (c / st.h) * integral + (c * 0.5) * (st.fa + fx) +
                         (c * st.h / 12) * (fprime(x, fx, q) - st.fpa);
    const double a = w.base + value;

    const double qx = 0.5 * ((x - q.v) / q.sd) * ((x - q.v) / q.sd);
    const double th = TH_FIXED + TH_PER_Q * std::fmax(q.q_max, qx); /* step 2: TH */
    const double n1 = static_cast<double>(index - w.lo_index);
    const double r1 = n1 * U / (1 - U); /* step 4 */
    if (!(r1 <= R1_MAX))
        return false;
    const int panels = w.panels_before + j + 1;
    const double w2 = (c * c / q.s2) * (c * c / q.s2);
    /* Step 8: the tail (step 3), the Euler-Maclaurin remainder (step 5),
     * the panels' Gauss-Legendre bounds and the nodes' shifts (step 7),
     * both ends' f' terms (step 6), and the stretches before; for the
     * deep rule (step 11), from 2 sigmas below v its own local parts,
     * else K and the span's length for the nodes' shifts, and the
     * subnormal parts either way. */
    const double tau = (q.v - x) / q.sd;
    double local;
    if (q.deep && tau >= DEEP_TAU_MIN) {
        local = deep_local(tau, w2, th, st.h, panels, q);
    } else {
        const double d_end = (c * st.h / 12) * /* step 6: the f' terms' error */
                             (F_MAX_SD / q.sd *
                                  (3 * U * (0.5 / q.x_lo +
                                            std::fmax(SPAN_SIGMAS, q.lo_sigmas) / q.sd) +
                                   DLOG_REST / q.x_lo) +
                              th * FPRIME_MAX_S2 / q.s2);
        const double span = q.deep ? (q.lo_sigmas + SPAN_SIGMAS) / 24 : 1.0;
        local = (R_EM * w2 + q.gl_panel * panels +
                 NODE_SHIFT * U * (2 * q.v / q.sd + 27) * span + 2 * d_end) *
                q.k_deep;
    }
    const double sub =
        q.deep ? (n1 + 4 * (panels + 2) * std::fmax(1.0, q.sd) + 64) * DEEP_SUB_UNIT : 0.0;
    const double abs_part = q.tail * (1 + TAIL_ROUNDING) + local + sub + w.base_abs;
    const double rel = r1 + 2 * th + (ASSEMBLY_U + panels) * U + w.base_rel;
    const double z = (std::fabs(a) + abs_part) * (1 + 6 * rel);
    out->a = a;
    out->e = rice_closed_compare(a, (rel * RICE_CLOSED_REL_MARGIN * z + abs_part) *
                                        RICE_CLOSED_ROUNDING);
    return true;
}

} // namespace

bool rice_closed_high_snr_domain(const rice_params &q) noexcept {
    return q.s2 >= S2_MIN && q.s2 <= S2_MAX && q.anu * q.anu >= SNR_MIN * SNR_MIN * q.s2 &&
           q.fp_default;
}

namespace {

/* One pair's closed form, marched to a level: the stretches, and the
 * panels of the stretch where the closed form first passes the level. */
struct located {
    params q;
    stretch st[MAX_STRETCHES];
    int count;
    int at; /* the stretch the march is on */
    march w;
};

enum march_outcome { MARCH_CROSSED, MARCH_UNDECIDED, MARCH_OUTSIDE };

/* The rules, tried in this order. */
enum rule_kind { RULE_WIDE, RULE_NARROW, RULE_DEEP };

/* Sets up the pair for a rule, the deep one for the level p (false:
 * outside). */
bool locate_setup(located &l, const rice_params &pq, rule_kind rule, double p) {
    const double s2 = pq.s2;
    const double v = pq.anu;
    const double sd = std::sqrt(s2);
    const bool wide = rule == RULE_WIDE;
    l.q = {pq.nu, pq.sigma, v, s2, sd, v - (wide ? WIDE_FROM_SIGMAS : SPAN_SIGMAS) * sd,
           v + SPAN_SIGMAS * sd, wide ? WIDE_SIGMAS * sd : sd,
           wide ? GL_PANEL_WIDE : GL_PANEL_NARROW, wide ? TAIL_WIDE : TAIL,
           false, SPAN_SIGMAS, 1.0, Q_SPAN};
    if (rule == RULE_DEEP) { /* step 11 */
        if (!(p > 0 && p < DEEP_P_MAX))
            return false;
        const double r = v / sd;
        const double t_g = std::sqrt(-2 * std::log(p * std::sqrt(TWO_PI)));
        /* r (r - t - DEEP_REACH) >= DEEP_Z_MIN and v - t sd >= DEEP_X_MIN */
        const double t_cap = std::fmin(r - DEEP_REACH - DEEP_Z_MIN / r, (v - DEEP_X_MIN) / sd);
        const double t_s = std::fmin(std::sqrt(t_g * t_g + DEEP_MARGIN_SQ), t_cap);
        if (!(t_s >= t_g + DEEP_GAIN_MIN))
            return false;
        const double tail = std::exp(log_tail_bound(t_s, sd)) * DEEP_MARGIN + 0x1p-1027;
        const double k = DEEP_K / std::sqrt(1 - (t_s + DEEP_REACH) / r);
        l.q.x_lo = v - t_s * sd;
        l.q.tail = tail;
        l.q.deep = true;
        l.q.lo_sigmas = t_s;
        l.q.k_deep = std::fmax(1.0, k) * DEEP_MARGIN;
        l.q.q_max = 0.5 * t_s * t_s * (1 + 1e-12);
    }
    if (!(l.q.x_hi < X_MAX))
        return false;
    if (!stretches_of(l.q, l.st, &l.count))
        return false;
    /* the sum below x_lo, with its rounding (step 4) */
    march &w = l.w;
    w.q = &l.q;
    w.st = nullptr;
    w.base = 0;
    w.base_abs = l.q.tail * (1 + TAIL_ROUNDING);
    w.base_rel = 0;
    w.panels_before = 0;
    w.panels = 0;
    w.cross = 0;
    w.lo_index = l.st[0].first - 1;
    l.at = 0;
    return true;
}

/* Marches the panels until the closed form passes p, on from where the
 * march stopped for the level before (the levels of one march ascend):
 * l.w is then on the stretch where it does, w.cross the first of its
 * panels that passes p. */
march_outcome march_to(located &l, double p) {
    march &w = l.w;
    const params &q = l.q;
    const double c = RICE_GRID_STEP;
    for (; l.at < l.count; l.at++) {
        const stretch &s = l.st[l.at];
        const double last = static_cast<double>(s.m + (s.n - 1) * s.step) * s.ulp;
        if (w.st != &s) {
            w.st = &s;
            w.panels = 0;
            w.cross = 0;
            w.bound[0] = s.a;
            w.cum[0] = 0;
            w.f_end[0] = s.fa;
        }
        for (;;) {
            for (; w.cross < w.panels; w.cross++) {
                const int j = w.cross + 1;
                const double rough =
                    w.base + (c / s.h) * w.cum[j] + (c * 0.5) * (s.fa + w.f_end[j]);
                if (rough >= p)
                    return MARCH_CROSSED;
            }
            if (!(w.bound[w.panels] < last))
                break;
            if (w.panels == MAX_PANELS)
                return MARCH_UNDECIDED;
            const double al = w.bound[w.panels];
            const double be = std::fmin(al + q.width, last);
            w.cum[w.panels + 1] = w.cum[w.panels] + gauss(al, be, q, w.nodes[w.panels]);
            w.bound[w.panels + 1] = be;
            w.f_end[w.panels + 1] = f_at(be, q);
            w.panels++;
        }
        /* The whole stretch lies below p. */
        rice_closed_sum end;
        if (!closed_at(w, last, s.first + s.n - 1, &end))
            return MARCH_UNDECIDED;
        if (l.at + 1 == l.count)
            return MARCH_UNDECIDED; /* p lies past x_hi */
        /* The next stretch carries this one's sum and its whole bound
         * (the sums' rounding and the terms' errors are counted again
         * there, over all points). */
        w.base = end.a;
        w.base_abs = end.e;
        w.panels_before += w.panels;
    }
    return MARCH_UNDECIDED;
}

/* Grid points of the marched stretch: x_i = (m + i step) ulp. */
double stretch_point(const stretch &s, std::uint64_t i) {
    return static_cast<double>(s.m + i * s.step) * s.ulp;
}

/* The closed form at index j of the marched stretch, j = -1 the sum it
 * carries from the stretches before it. */
bool stretch_sum(const march &w, std::int64_t j, rice_closed_sum *out) {
    if (j < 0) {
        *out = {w.base, rice_closed_compare(w.base, w.base_abs * RICE_CLOSED_ROUNDING)};
        return true;
    }
    const std::uint64_t i = static_cast<std::uint64_t>(j);
    return closed_at(w, stretch_point(*w.st, i), w.st->first + i, out);
}

/* The exact walk's term at index j of the marched stretch (step 9). */
bool stretch_term(const march &w, std::int64_t j, rice_closed_term *out) {
    if (j < 0 || static_cast<std::uint64_t>(j) >= w.st->n)
        return false;
    const double d = stretch_point(*w.st, static_cast<std::uint64_t>(j));
    *out = {rice_sum_term(d, w.q->nu, w.q->sigma), 0.0};
    return true;
}

/* Where in the crossing panel [al, be] of the march the integral part of
 * the closed form meets p: the polynomial through the panel's node values
 * (rice_closed_node_guess).  A guess only: the decision compares at grid
 * points. */
double crossing_guess(const march &w, double p) {
    const int j = w.cross;
    const double al = w.bound[j], width = w.bound[j + 1] - al;
    const stretch &s = *w.st;
    const double c = RICE_GRID_STEP, ch = c / s.h;
    const double want = (p - w.base - (c * 0.5) * s.fa) / ch - w.cum[j];
    return al + width * rice_closed_node_guess(want, w.nodes[j], 0.5 * width);
}

} // namespace

bool rice_closed_high_snr_sum(double p, const rice_params &pq, std::uint64_t k, int rule,
                              rice_closed_sum *out) noexcept {
    located l;
    if (!(p > 0 && p < 1) || !(rule >= RULE_WIDE && rule <= RULE_DEEP) ||
        !rice_closed_high_snr_domain(pq) ||
        !locate_setup(l, pq, static_cast<rule_kind>(rule), p) ||
        march_to(l, p) != MARCH_CROSSED)
        return false;
    const stretch &s = *l.w.st;
    if (!(k + 1 >= s.first && k < s.first + s.n))
        return false;
    return stretch_sum(l.w, static_cast<std::int64_t>(k) - static_cast<std::int64_t>(s.first),
                       out);
}

namespace {

/* The crossing of p by the rule l is set up for, its march on from the
 * level before (lower). */
rice_crossing crossing_in(located &l, double p, rule_kind rule) {
    if (march_to(l, p) != MARCH_CROSSED)
        return RICE_CROSSING_IS_UNDECIDED;
    const march &w = l.w;
    const stretch &s = *w.st;

    /* The crossing lies in the last panel: the candidate is the first grid
     * point at or past the guess, moved by Newton's method on the closed
     * form (rice_closed_newton). */
    const double guess = crossing_guess(w, p);
    const double i0 = std::ceil((guess * (1 / s.ulp) - static_cast<double>(s.m)) /
                                static_cast<double>(s.step));
    const std::int64_t last_i = static_cast<std::int64_t>(s.n - 1);
    std::int64_t k = static_cast<std::int64_t>(
        std::fmin(std::fmax(i0, 0.0), static_cast<double>(last_i)));
    auto sum_at = [&](std::int64_t j, rice_closed_sum *out) { return stretch_sum(w, j, out); };
    auto term_at = [&](std::int64_t j, rice_closed_term *out) { return stretch_term(w, j, out); };
    rice_closed_sum at;
    if (!sum_at(k, &at) ||
        !rice_closed_newton(p, 0, last_i, sum_at,
                            [&](std::int64_t j, double *t, double *lam) {
                                rice_closed_term tj;
                                if (!term_at(j, &tj) || !(tj.t > 0))
                                    return false;
                                const double x = stretch_point(s, static_cast<std::uint64_t>(j));
                                *t = tj.t;
                                *lam = ((l.q.v - x) / l.q.s2 + 0.5 / x) * s.h; /* f'/f a point */
                                return true;
                            },
                            &k, &at))
        return RICE_CROSSING_IS_UNDECIDED;
    const rice_closed_found f = rice_closed_search_from(
        p, k, at, 0, last_i, RICE_CLOSED_STEPPED_SEARCH, sum_at, term_at);
    if (!f.decided)
        return RICE_CROSSING_IS_UNDECIDED;
    const double d = stretch_point(s, static_cast<std::uint64_t>(f.k));
    const double hi = rice_scan_probe_after(d);
    if (rule == RULE_DEEP) { /* within the walks' work bound only (step 11) */
        const double zero_to = l.q.v - RICE_CLOSED_ZERO_SIGMAS * l.q.sd;
        std::uint64_t zero_steps = 0, zero_index = 0;
        if (zero_to >= RICE_GRID_FIRST) {
            rice_grid_skip(RICE_GRID_FIRST, RICE_GRID_STEP, zero_to, &zero_steps);
            zero_index = zero_steps + 1;
        }
        const std::uint64_t index = s.first + static_cast<std::uint64_t>(f.k);
        if (rice_scan_points_to_probe(d, hi, index - zero_index) > RICE_WALK_MAX)
            return RICE_CROSSING_IS_UNDECIDED;
    }
    return {RICE_CROSSING_DECIDED, d, hi, false};
}

/* The crossing by one rule. */
rice_crossing crossing_by(double p, const rice_params &pq, rule_kind rule) {
    located l;
    if (!locate_setup(l, pq, rule, p))
        return RICE_CROSSING_IS_OUTSIDE;
    return crossing_in(l, p, rule);
}

} // namespace

void rice_closed_high_snr_many(const double *p, std::size_t n, const rice_params &pq,
                               rice_crossing *out) noexcept {
    located l;
    const bool set =
        n > 0 && rice_closed_high_snr_domain(pq) && locate_setup(l, pq, RULE_WIDE, p[0]);
    for (std::size_t i = 0; i < n; i++)
        out[i] = !set ? RICE_CROSSING_IS_OUTSIDE
                 : !(p[i] > 0 && p[i] < 1) ? RICE_CROSSING_IS_UNDECIDED
                                           : crossing_in(l, p[i], RULE_WIDE);
}

rice_crossing rice_closed_high_snr(double p, const rice_params &pq) noexcept {
    if (!(p > 0 && p < 1) || !rice_closed_high_snr_domain(pq))
        return RICE_CROSSING_IS_OUTSIDE;
    const rice_crossing c = crossing_by(p, pq, RULE_WIDE);
    if (c.kind != RICE_CROSSING_UNDECIDED || c.outside)
        return c;
    const rice_crossing n = crossing_by(p, pq, RULE_NARROW);
    if (n.kind != RICE_CROSSING_UNDECIDED || !(p < DEEP_P_MAX))
        return n;
    const rice_crossing d = crossing_by(p, pq, RULE_DEEP);
    return d.kind == RICE_CROSSING_DECIDED ? d : n;
}

bool rice_closed_high_snr_none(double p, const rice_params &pq, std::uint64_t limit) noexcept {
    if (!(p >= NONE_P_MIN && p < 1) || !rice_closed_high_snr_domain(pq) ||
        limit > NONE_LIMIT_MAX)
        return false;
    double d; /* the first non-zero term, as the walk finds it (step 10) */
    if (!rice_sum_first_term(pq.nu, pq.sigma, rice_params_prefix(pq), RICE_CLOSED_FIRST_SCAN,
                             &d))
        return false;
    const double x_end = rice_grid_advance(d, RICE_GRID_STEP, limit, nullptr);
    const double v = pq.anu, sd = std::sqrt(pq.s2);
    if (!(x_end <= v - NONE_T_MIN * sd && x_end < X_MAX))
        return false;
    return std::log(p) > log_tail_bound((v - x_end) / sd, sd) + NONE_LOG_MARGIN;
}
