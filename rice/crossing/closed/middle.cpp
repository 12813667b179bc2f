/*
 * rice_closed_middle(p, q), rice_closed_middle_domain(q)
 *
 * Method: between nu = 0 and the high SNR of closed/high_snr.cpp
 *   (0 < |nu| < 39 sigma, sigma >= 1/2) the exact walk's terms switch
 *   from rice_pdf's series to its scaled form, so the model of the sum
 *   is the true density
 *     g(x) = (x/s2) e^(-(x^2 + v^2)/(2 s2)) I0(v x/s2),  v = |nu|, s2 = fl(sigma^2),
 *   which each term approximates within a proved relative TH_TERM.  Each
 *   grid point d_j is the midpoint of a cell of width h: h = c on the
 *   grid below 1 (modelled as the uniform grid j c, its drift bounded),
 *   h = N ulp on each binade's stretch above 1, where the grid is an exact
 *   progression.  The cells tile the line up to gaps of an ulp at the
 *   binades' edges, so the midpoint rule's Euler-Maclaurin expansion
 *   turns the sum into one integral with one derivative term at each end:
 *     A_k = int_b0^y_k g + (c h_0/24) g'(b0) - (c h_k/24) g'(y_k),
 *   b0 the first cell's start, y_k the k-th cell's end.  The integral is
 *   16-point Gauss-Legendre on panels no wider than 6 sigma (the wide
 *   rule, on a tall ellipse), or, where that bound does not decide, sigma
 *   (the narrow rule), each with its Bernstein-ellipse bound, and below
 *   1e-20 panels that narrow with the depth from a start just below the
 *   level's (the deep rule, step 11); the derivatives are central
 *   differences.  The candidate comes from the
 *   polynomial through the crossing panel's node values
 *   (rice_closed_node_guess), then Newton's method on the closed form
 *   in grid indices, and its neighbours from the terms (step 9).
 *   Every bound on g and its derivatives comes from one bound on |g(w)|
 *   over a box of the complex plane (m_bound below), formed at run time.
 *   The crossing is decided where A_(k-1) + E_(k-1) < p <= A_k - E_k,
 *   as in the other closed forms; no grid point is walked.
 *
 * Special cases (undecided, outside: the next way decides):
 *   a host floating-point mode other than the IEEE default
 *   nu = 0 or |nu| >= 39 sigma, s2 outside [1/4, 2^60], p not in (0, 1)
 * Undecided (not outside): p within E of the closed form, or p beyond
 *   |nu| + 12 sigma.
 * Walking no point, it has no work bound: where it decides, the answer
 *   stands however many grid points lie below it.
 *
 * Notation and assumptions: u = 2^-53, c = fl(0.01) (first point, step
 *   and weight), sd = sqrt(s2), x_top = v + 12 sd <= 51 sd.  Round to
 *   nearest (checked, host/rice_fp_mode.cpp); exp within 2^-44 relative
 *   where normal, as in closed/rayleigh.cpp; rice_cheap_pdf's
 *   assumptions on pow (density/rice_cheap_pdf.cpp), which cover glibc
 *   and mingw-w64's x87 pow and exp at 53 and 64 bits.  Every value the
 *   bound forms is normal or an underflow to 0 that only lowers a term
 *   already below 2^-1000: a flush to zero would change none of it, but
 *   the tier stands aside under FTZ/DAZ all the same, as the grid's jump
 *   does.
 *
 * 1. The terms.  The exact walk's term at d is t = fl(c f_e(d)), f_e
 *    rice_pdf's value.  Where rice_pdf sums the series (z < 70, below
 *    about 69.3): s_e is I0(z_e) within T(z) + 1.1e-13 (rice_cheap_pdf.cpp,
 *    step 1: pow within 2^-44, the stop at the first term below 1e-8,
 *    T(z) <= 8.14e-11 over z < 15 and 3e-14 beyond, checked by
 *    tools/closed_form_check.py); z_e = fl(fl(v d)/s2) within 2.01u of
 *    z moves I0 by at most 2.01u z I1/I0 <= 141u; a = fl(fl(fl(d d) +
 *    fl(nu nu))/(s2 + s2)) within 3.01u, so e^-a within 2^-44 + 3.02u a
 *    <= 2^-44 + 2.6e-13 where normal (a <= 746); d/s2, the two products
 *    and the weight 4u.  In the scaled form (closed/high_snr.cpp,
 *    step 2, which holds from z >= 69.3: |z B'/B| <= 0.51 and the
 *    expansion's terms past the first below 1/554 there), 2^-44 + 21u +
 *    4.02u q <= 3.92e-13 with q <= 746, and the expansion itself against
 *    e^-z I0(z) 6.1e-11 (15/z)^12 < 1e-18 (tools/i0_asymptotic_check.py):
 *    below 4e-13 in all.
 *    So t = c g(d) (1 + th) + tau, |th| <= TH_TERM = 8.2e-11, with tau the
 *    subnormal parts: at most 2^-1074 (1 + (d/s2) s_e + s_e) <= 2^-930 a
 *    term (s_e < 2^101, d/s2 < 2^40), over fewer than 2^32 terms (all
 *    are among the k < 2^32 of step 2).
 * 2. The sum's rounding: S_j = fl(S_(j-1) + t_j) errs by at most u S_j,
 *    and S_1 = t_1 exactly.  Where the sum starts past x_lo (step 3), up
 *    to the last point at or below it, index lo, S_j <= S_lo <= (1 +
 *    u)^(2^32) (TAIL + tau's) and those errors sum to at most 2^32 u
 *    1.0001 (TAIL + tau's) < 2^-20 (TAIL + tau's); past it S_j <= S_k.  So
 *    |S_k - sum t| <= r1 S_k + 2^-20 (TAIL + tau's), r1 = (k - lo) u/(1 -
 *    u) (lo = 1 from the first point), kept below R1_MAX = 2^-21; k is
 *    kept below 2^32 (a longer sum is undecided).
 * 3. The model sum T_k = c sum_{j<=k} g(d_j).  Below 1 (j <= J, J = 99
 *    the points below 1) d_j = j c + e_j, |e_j| <= 0.5001 u c j (j + 1)
 *    (closed/rayleigh.cpp, step 3), so replacing d_j by j c costs at
 *    most DRIFT(k) = c G1 0.5001 u c K(K + 1)(K + 2)/3, K = min(k, J),
 *    G1 >= |g'| on [0, 1] (Cauchy, step 5).  Where v - 12 sd > 1 the sum
 *    starts at the first point above x_lo = v - 12 sd instead, and the
 *    points below sum to at most TAIL: there g(x) <= (x/s2)
 *    e^(-(x - v)^2/(2 s2)) <= (x_lo/s2) e^-72 e^(-12 (x_lo - x)/sd)
 *    (I0(y) <= e^y), the grid's steps are at least 0.0098 (below 2^40),
 *    so the sum is at most (x_lo/sd) e^-72 (c/sd)(sd/0.1176 + 1) <=
 *    39 * 5.4e-32 * (0.085 + 0.02) < 2.3e-31 < TAIL = 1e-30 (sd >= 1/2).
 *    The wide rule starts from v - 7.5 sd where that is above 1: the same
 *    steps give 39 e^-28.125 (0.02 + c/(0.0098 * 7.5)) = 3.72e-12 <
 *    TAIL_WIDE = 4e-12.
 * 4. The cells.  Point i of a stretch, a + i h, is the midpoint of
 *    [a + (i - 1/2) h, a + (i + 1/2) h]; below 1, j c of [(j - 1/2) c,
 *    (j + 1/2) c].  The midpoint rule's Euler-Maclaurin expansion on a
 *    stretch of cells [A, B] (B_2(1/2) = -1/12, B_3(1/2) = 0, and the
 *    h^4 term folded into the remainder):
 *      c sum_i g(a + i h) = (c/h) int_A^B g - (c h/24)(g'(B) - g'(A)) + c R,
 *      |c R| <= c h^3/384 int_A^B |g^(4)|,
 *    as |P_4(x) - B_4(1/2)| <= 1/30 + 7/240 = 1/16 for the periodic
 *    Bernoulli polynomial, and (1/16)/4! = 1/384.  Summed over the
 *    stretches, (c/h - 1) int_cells g is at most DELTA = max |c - h|/h <=
 *    (ulp/2)/(c - ulp/2) of the integral, which is below 1 (g is a
 *    density); consecutive stretches meet with a gap or overlap gamma,
 *    |gamma| <= ulp of the upper binade (a_(s+1) = fl(e_s + c) is within
 *    half that ulp of e_s + c, and each half step within a quarter), or
 *    0.5001 u c (J + 1)(J + 2) + ulp(1) where the grid below 1 meets the
 *    first stretch; the integral over a gap is at most |gamma| M_J, and
 *    the two derivative terms at an edge differ by at most
 *    (c/24)(|h_s - h_(s+1)| M_J/sd + h_(s+1) |gamma| 2 M_J/s2), M_J the
 *    box bound around the edge a, [a - c - 1.01 sd, a + 1.01 sd] x sd
 *    (step 5); for every edge at or below sd, one bound over the box
 *    [-c - 1.01 sd, 2.01 sd] x sd, which holds each of theirs.  What
 *    remains is A_k above.
 * 5. Bounds on g.  For complex w, |I0(z)| <= I0(|Re z|) (from I0(z) =
 *    (1/pi) int_0^pi e^(z cos t) dt), and e^-y I0(y) <= K(y) =
 *    min(1, (2 pi y)^-1/2 (1 + 0.2072/y) + e^-y/2) for y > 0 (from
 *    e^-y I0(y) = (1/pi) int_0^2 e^-yt (t (2 - t))^-1/2 dt: on [1, 2]
 *    e^-yt <= e^-y and the rest integrates to pi/2; on [0, 1] (2 - t)^-1/2
 *    <= 2^-1/2 (1 + (sqrt 2 - 1) t) by convexity, and the two Gamma
 *    integrals give (2 pi y)^-1/2 (1 + (sqrt 2 - 1)/(2 y))); from y = 40
 *    on, e^-y/2 is replaced by its value at 40, below 2.2e-18.  So, over the
 *    box lo <= Re w <= hi, |Im w| <= t, with L = max(lo, 0) <= |Re w| <=
 *    H = max(hi, -lo) and d the distance from v to [L, H]:
 *      |g(w)| <= ((H + t)/s2) e^((t^2 - d^2)/(2 s2)) K(v L/s2) = M,
 *    as |e^(-(w^2 + v^2)/(2 s2))| e^(v |Re w|/s2) = e^((Im w^2 - (|Re w| -
 *    v)^2)/(2 s2)).  m_bound forms it with a margin of 2^-30 for its own
 *    roundings and exp's (its exponent is below 1500 in size: 3u of that
 *    is below 2^-40), and adds 2^-1000 for an underflow.  Cauchy's
 *    estimate on the circle of radius sd gives |g^(n)(x)| <= n! M/sd^n for
 *    the box [x - 1.01 sd, x + 1.01 sd] x sd, and for every point within
 *    0.01 sd of x.
 * 6. The integral: panels [al, be] of half width hw <= sd/2 from b0 on.
 *    16-point Gauss-Legendre errs by at most 64/15 M_rho rho^-30/(rho^2
 *    - 1) hw (Trefethen, ATAP, thm 19.3, for n + 1 = 16 nodes) with rho =
 *    4, whose ellipse (half
 *    axes 2.125 hw, 1.875 hw) lies in the panel's box [al - 1.01 sd, be +
 *    1.01 sd] x sd, with bound M_p: at most GL_RHO4 = 2.5e-19 M_p hw, and
 *    as much for any part [al, y] of it.  The wide rule, hw <= 3 sd (1 +
 *    2^-40) after the ends' roundings, takes rho = 3.75, a tall ellipse:
 *    half axes 2.00834 hw <= hw + 3.03 sd and 1.74167 hw <= 5.23 sd, so
 *    the ellipse lies in the box [al - 3.03 sd, be + 3.03 sd] x 5.23 sd,
 *    with bound M_e, and the rule errs by at most 64/15 3.75^-30/(3.75^2 -
 *    1) = 1.9640e-18 < GL_RHO375 = 2e-18 times M_e hw (any part [al, y]:
 *    its ellipse, half axes in the same ratio to a smaller hw, lies in the
 *    same box).  For either rule the panel's own box bound M_p bounds the EM
 *    remainder over the panel and 2^-12 beyond each end (the cells'
 *    overlaps): int |g^(4)| <= (2 hw + 2^-11) 24 M_p/s2^2.  In doubles:
 *    the nodes are formed within 3u (|be| + hw), which moves g by
 *    M_p/sd times that.  The node values g~, each against g itself (not
 *    through rice_pdf's value, whose series truncation step 1 counts for
 *    the terms alone):
 *    - where z_c = fl(x fl(v fl(1/s2))) < 15, rice_cheap_pdf's value, or
 *      on a panel whose every node has z_c below 15 (1 - 1e-12)
 *      rice_cheap_series_values' (the same series at the panel's highest
 *      degree).  Its series form (rice_cheap_pdf.cpp, step 2) is within
 *      8e-13 of the density at rice_pdf's z, within 2.01u of v x/s2,
 *      which moves I0 by at most 2.01u z I1/I0 <= 30.2u: within
 *      NODE_SERIES = 1e-12 of g.  On the sliver z_c in [15 (1 - 1e-12),
 *      15) it takes its scaled form (step 3 there): 1e-10 (15/z)^12 (1 +
 *      1.3e-11) + 4e-13 with z's rounding, 3.01u z (1 - I1/I0) <= 46u:
 *      within NODE_SLIVER = 1.01e-10 of g.  (Its z may lie a relative
 *      1e-12 below 15, where the expansion's proved 6.1e-11 is not
 *      checked; the error is continuous in z, and the 1e-10 that step
 *      assumes is 1.6 times that.)  rice_cheap_pdf's h tells
 *      which (0 for the series).
 *    - from z_c = 15 on, the
 *    scaled form fl(e^-q' fl(fl(x/s2) P(w) / sqrt(2 pi z_c))), P the 11
 *    terms of rice_pdf's expansion by Horner's rule in w = fl(1/(8 z_c)):
 *    the expansion against e^-z I0(z) at most 6.1e-11 (15/z)^12
 *    (tools/i0_asymptotic_check.py); the coefficients (2k roundings each)
 *    22u, Horner's rule on positive terms 22u, w's rounding 0.01u (w P'/P
 *    <= 0.01 for w <= 1/120); the square root, the products and the
 *    divisions 8u; z_c within 3.01u of v x/s2 (three roundings), which
 *    moves e^-z I0(z) by at most 3.01u z <= 6000u (|d ln(e^-z I0(z))/dz| =
 *    1 - I1/I0 <= 1, z <= 39 * 51); q' = fl(fl(r r) fl(1/(2 s2))),
 *    r = fl(x - v), within 5.01u of q, and e^-q' by rice_exp_neg (within
 *    1.5e-15 up to q' = 700, density/rice_exp_neg.h, and exp's 2^-44
 *    beyond), so e^-q' within 2^-44 + 5.02u q
 *    <= 2^-44 + 4.3e-13 where normal (q <= 760.5 on [0, x_top]), else
 *    within 2^-1000.  In all, with 52u + 6000u + 2^-44 + 4.3e-13 <
 *    NODE_SCALED_REST = 1.2e-12, within NODE_SCALED (15/z_c)^12 (1 +
 *    2^-30) + NODE_SCALED_REST of g, NODE_SCALED = 6.1e-11: the margin
 *    holds z_c's 3.01u (twelve times) and the power's five roundings.
 *      The scaled form's bound falls with z, so a panel's nodes take the
 *    bound th_p of its lowest scaled node, or of the worst form among
 *    them; every form lies within TH_NODE = NODE_SLIVER of g.  Each
 *    value's absolute part (below 2^-929) adds at most 2^40 2^-929 over
 *    all the panels, in ABS_TINY.  With the weights positive and th_p <=
 *    TH_NODE, the panel's rule on g~ lies within th_p (1 + 2^-30) G_p of
 *    the rule on g, G_p the panel's value as formed (G_p >= 0; the margin
 *    holds 1/(1 - th_p) and G_p's 20u below).  The weights, the 16
 *    products and sums and the half width add 20u of the panel's value,
 *    and the sum of the panels one u each.
 * 7. The derivative at y: q = (f~(y1) - f~(y2))/(y1 - y2), y1,2 = fl(y +-
 *    dl), dl = min(sd/2048, y/4), so that y2 >= y1/2 (the difference is
 *    exact) and e = (y1 - y2)/2 is within 0.01 dl of dl (u y <= 51 u sd).
 *    Against g'(y): the central difference's e^2/6 |g'''| <= e^2 M3/sd^3;
 *    its midpoint within u (y + dl) of y, times |g''| <= 2 M3/s2; the
 *    values' errors (TH_NODE 2 M3 + 2^-928)/(2 e); q's rounding 2.01u |q|;
 *    M3 the box bound of [y - dl - 1.01 sd, y + dl + 1.01 sd] x sd.  The
 *    term fl(fl(c h)/24 q) adds 3.01u of itself.  y itself is formed
 *    within u y of the cell's end: the integral moves by u y M3 and g' by
 *    u y 2 M3/s2.
 * 8. Assembly: with REL the relative parts below (at most 0.013, DELTA
 *    included), T_k <= |A| + ABS + REL T_k and S_k <= (1 + TH_TERM)
 *    T_k/(1 - r1) + tau, so Z = (|A| + ABS)(1 + 6 REL) >= max(T_k, S_k),
 *      |S_k - A| <= (r1 + TH_TERM + DELTA + (30 + panels) u)
 *                   (1 + 2^-20) Z + ABS = E,
 *    ABS holding the tail, tau and the nodes' D, the drift, the EM
 *    remainders, the edges, the panels' bounds and node shifts, the node
 *    values' sum th_p (1 + 2^-30) G_p over the panels and the last one's
 *    part (step 6), the two
 *    derivative terms' errors and the ends' shifts; formed from positive
 *    terms, raised by (1 + 2^-40) and compared with p with the margin
 *    rice_closed_compare (closed/closed.h), relative to A, so that tiny
 *    sums in the lower tail can be decided.
 * 10. No answer within the work bound (rice_closed_middle_none).  A walk
 *    counts its work bound from the first non-zero term, at d_f, found
 *    here as the walk finds it (the zero prefix, then the walk's own
 *    terms, rice_sum_term); it evaluates `limit` points from d_f on, so
 *    every sum it reaches is at most S_K, K = index(d_f) + limit - 1, the
 *    sums never falling.  Where the closed form at K (or, for K before
 *    the first summed point, the tail's bound there, step 3) has A_K +
 *    E_K < p (rice_closed_below), no sum within the bound reaches p, and
 *    every walk answers NaN.  The tail's bound there may count more than
 *    step 2's 2^32 additions: up to 2^42.4 below x_top <= 51 * 2^30, whose
 *    rounding (1 + u)^(2^42.4) < 1 + 6.5e-4 TAIL and TAIL_WIDE absorb
 *    (above the derived 2.3e-31 and 3.72e-12 by 4.3 and 1.075 times), as
 *    ABS_TINY does their subnormal parts (2^42.4 2^-930 < 2^-880).
 * 9. Neighbours.  On a stretch above 1, where the grid points are exact,
 *    the closed form at k +- 1 is the one at k stepped by a term
 *    (rice_closed_step, closed/closed.h): t_k = c g(d)(1 + th) + tau
 *    (step 1) and g~ = node_pdf(d) within TH_NODE g + 2^-929 of g (step
 *    6), so t~ = fl(c g~) is within (TH_TERM + TH_NODE + 2u)(1 + 2^-30) t~
 *    + 2^-920 of t_k: the factor covers 1/(1 - TH_NODE) and t~'s
 *    rounding, the last tau and the nodes' D.
 * 11. The deep rule, for a level p below 1e-20 that the two rules leave
 *    undecided: the narrow rule's steps with its sum from the first
 *    point above x_lo = v - t_s sd, t_s = sqrt(t_g^2 + 100), t_g =
 *    sqrt(-2 ln(p sqrt(2 pi))) the level's depth roughly, or from the
 *    grid's first point where x_lo <= 1, and with boxes local to the
 *    depth.
 *    (a) The tail.  Below x_lo (> 1), with t = t_s: g(x) <= (x_lo/s2)
 *        e^(-t^2/2) e^(-t (x_lo - x)/sd) (I0(y) <= e^y, x <= x_lo, and
 *        (v - x)^2 >= t^2 s2 + 2 t sd (x_lo - x)); with the grid's steps
 *        at least 0.0098 (below 2^40; below 1 as well, step 3's drift
 *        being far below 2e-4 c) the exact values sum to at most c
 *        (x_lo/s2) e^(-t^2/2) (1 + sd/(0.0098 t)) (the geometric series:
 *        1/(1 - e^-a) <= 1 + 1/a).  x_lo is formed within 2u v <= 78u sd
 *        of v - t_s sd, which moves the exponent by t 78u <= 3.5e-13
 *        (t <= 40); it is formed as the exponential of its logarithm,
 *        within 1e-11 of itself (t^2/2 <= 800 within 4u, exp's 2^-44, the
 *        logarithm's few u).  The margin DEEP_TAIL_MARGIN = 2 covers these,
 *        the terms' TH_TERM and step 10's (1 + u)^(2^42.4); TAIL_ROUNDING
 *        (step 2) the sum's rounding below x_lo, ABS_TINY the terms' tau,
 *        and the floor 2^-1000 an exp that underflows.
 *    (b) The radius.  Every Cauchy estimate of steps 3 to 7 takes the
 *        radius r = sd/kappa in place of sd, kappa = 2^m <= 16 the least
 *        power of two from depth/4 on, the depth (v - x)/sd at the point
 *        it is about (a panel's start al, a slope's y, an edge's a, and x
 *        = 1 for the drift's G1; any kappa >= 1 is sound, this one keeps
 *        kappa^4 e^(1.01 depth/kappa) near its least, as g rises by about
 *        e^(depth/sd) per unit of x).  Step 5 on the circle of radius r:
 *        |g^(n)(x)| <= n! M/r^n, M over the box [x - 1.01 r, x + 1.01 r]
 *        x r, for x and every point within 0.01 r of it.  So the edges'
 *        box is [a - c - 1.01 r, a + 1.01 r] x r with |g'| <= M/r and
 *        |g''| <= 2M/r^2 (step 4); G1 is M/r over [-r, 1 + r] x r (step
 *        3); the slopes take dl = min(r/2048, y/4), their box [y - dl -
 *        1.01 r, y + dl + 1.01 r] x r and r for sd in step 7's terms; and
 *        the panels are r wide from b0 on (be = fl(al + r)), with the box
 *        [al - 1.01 r, be + 1.01 r] x r.  There hw <= r/2 (1 + 2^-10) (al
 *        < 2^36, an ulp at most 2^-16, r >= 1/32 for sd >= 1/2), so the
 *        ellipse's half axes 2.125 hw <= hw + 0.5631 r and 1.875 hw <=
 *        0.9385 r keep it inside the box; the cells' overlap of 2^-12
 *        past each end lies within 0.01 r (2^-12 < 0.01/32), so int
 *        |g^(4)| <= (2 hw + 2^-11) 24 M_p/r^4; and the nodes' shift moves
 *        g by M_p/r times step 6's 3u (|be| + hw).  r, r^2 = s2/kappa^2
 *        and r^4 = (s2 s2)/kappa^4 are exact but for sd's and s2 s2's
 *        own roundings, which the other rules carry alike.  Steps 1, 2, 8
 *        and 9 hold as they stand (k and r1 kept as step 2 keeps them);
 *        a level whose panels outnumber MAX_PANELS is left undecided.
 *    (c) The work bound.  A deep decision stands only where the walk
 *        reaches the scan's probe past it within RICE_WALK_MAX points
 *        counted from the grid's first point (more than any walk counts,
 *        from its first non-zero term), so that this rule answers no
 *        level the walks leave NaN.  Step 10 takes this rule as well, at
 *        the level asked.
 *    ABS_TINY and the floors keep it from levels below about 1e-250, and
 *    the drift's G1 from levels below the first term at sigma near 1/2
 *    (whose answer is the grid's first point): the walks answer those
 *    at once.
 *
 * Accuracy: where it decides, the crossing is the exact walk's, bit for
 *   bit (tests/crossing/closed_test.cpp, whole walks between nu = 0 and
 *   39 sigma; its bound against the exact sums in
 *   tests/crossing/rice_claims_test.cpp).
 *
 * Cost: one panel of 16 cheap densities per 6 sigma up to the answer
 *   (from 7.5 sigma below |nu|, or from 0; for the deep rule one per
 *   sigma/kappa from about 50/t_g sigmas below the answer, some 10 to 30
 *   panels), about one closed form for the candidate (about 25 cheap
 *   densities) and one cheap density for each step between neighbours,
 *   whatever the number of grid points.
 */
#include "crossing/rice_crossing.h"
#include "crossing/rice_claims.h"

#include "crossing/closed/closed.h"
#include "density/rice_cheap_pdf.h"
#include "density/rice_exp_neg.h"
#include "grid/rice_grid.h"
#include "grid/rice_scan.h"
#include "grid/rice_sum.h"
#include "host/rice_lanes.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double U = RICE_CLOSED_U;
/* |nu|/sigma below which this form applies (closed/high_snr.cpp from
 * it on). */
constexpr double SNR_MAX = RICE_CLOSED_SNR;
/* s2 from 1/4 on keeps the remainders' (c/sigma)^k small; up to 2^60,
 * x_top <= 51 * 2^30 and every grid point within reach of the sum. */
constexpr double S2_MIN = RICE_CLOSED_MIDDLE_S2_MIN, S2_MAX = 0x1p60;
/* The modelled span: from v - 12 sd (or 0) to v + 12 sd (step 3). */
constexpr double SPAN_SIGMAS = RICE_CLOSED_SPAN_SIGMAS;
/* The terms against g (step 1). */
constexpr double TH_TERM = 8.2e-11;
/* The node values against g (step 6): the series form, the cheap
 * density's scaled form on the sliver below z = 15, and the scaled form
 * from 15 on, NODE_SCALED (15/z)^12 + NODE_SCALED_REST; TH_NODE the
 * largest, for the slopes (step 7) and the neighbours' terms (step 9). */
constexpr double NODE_SERIES = 1e-12;
constexpr double NODE_SLIVER = 1.01e-10;
constexpr double NODE_SCALED = 6.1e-11;
constexpr double NODE_SCALED_REST = 1.2e-12;
constexpr double TH_NODE = NODE_SLIVER;
/* The node values' bound per unit of a panel's value (step 6). */
constexpr double NODE_MARGIN = 1 + 0x1p-30;
/* The points below v - 12 sd (step 3). */
constexpr double TAIL = 1e-30;
/* The wide rule's start, in sigmas below v, and its points below (step 3). */
constexpr double WIDE_FROM_SIGMAS = 7.5;
constexpr double TAIL_WIDE = 4e-12;
/* The deep rule (step 11): below this level only; its start's margin in
 * squared sigmas over the level's depth; its tail bound's margin and
 * floor; the grid's least step below 2^40. */
constexpr double DEEP_P_MAX = 1e-20;
constexpr double DEEP_MARGIN_SQ = 100;
constexpr double DEEP_TAIL_MARGIN = 2;
constexpr double DEEP_TAIL_FLOOR = 0x1p-1000;
constexpr double GRID_STEP_MIN = 0.0098;
/* The deep rule's Cauchy radius sd/kappa, kappa the least power of two
 * from depth/KAPPA_DEPTH on, at most KAPPA_MAX (step 11). */
constexpr double KAPPA_DEPTH = 4;
constexpr double KAPPA_MAX = 16;
/* Subnormal parts of the terms and the node values, over every term and
 * panel: 2^33 2^-930 and 2^40 2^-929, rounded up. */
constexpr double ABS_TINY = 0x1p-880;
/* The drift of the grid below 1: |e_j| <= DRIFT_U u c j (j + 1). */
constexpr double DRIFT_U = 0.5001;
/* K(y)'s correction term, 1/(2 y) (sqrt 2 - 1) rounded up (step 5). */
constexpr double K_CORR = 0.2072;
/* From y = 40 on, K's e^-y/2 is taken as its bound there, e^-40/2 =
 * 2.124e-18 rounded up, for an exp less (step 5). */
constexpr double K_TAIL_FROM = 40;
constexpr double K_TAIL_MAX = 2.2e-18;
constexpr double TWO_PI = 6.283185307179586476925286766559;
/* m_bound's margin for its own roundings and exp's, and its floor. */
constexpr double M_MARGIN = 1 + 0x1p-30;
constexpr double M_FLOOR = 0x1p-1000;
/* The Cauchy circles' radius is sd; the boxes reach 1.01 sd (step 5). */
constexpr double BOX_SD = 1.01;
/* The Bernstein-ellipse bound of a panel per unit of M hw (step 6):
 * 64/15 / (4^2 - 1) 4^-30 = 2.4672e-19. */
constexpr double GL_RHO4 = 2.5e-19;
/* The same for the wide rule, rho = 3.75 (step 6): 1.9640e-18, and its
 * ellipse's box: reach past the panel's ends and height, in sigmas. */
constexpr double GL_RHO375 = 2e-18;
constexpr double WIDE_SIGMAS = 6;
constexpr double WIDE_BOX_REACH = 3.03;
constexpr double WIDE_BOX_HEIGHT = 5.23;
/* The neighbours' terms (step 9): the relative share's factor and the
 * absolute part. */
constexpr double TERM_MARGIN = 1 + 0x1p-30;
constexpr double TERM_TINY = 0x1p-920;
/* The cells reach beyond the panels by at most this (step 6). */
constexpr double CELL_OVERLAP = 0x1p-11;
/* The central difference's half width, sd/2048 or y/4 (step 7). */
constexpr double DIFF_SD = 0x1p-11;
constexpr double DIFF_Y = 0.25;
/* The sum's rounding share at most this, its part below x_lo per unit of
 * the tail, and the grid indices a sum may reach (step 2). */
constexpr double R1_MAX = 0x1p-21;
constexpr double TAIL_ROUNDING = 0x1p-20;
constexpr std::uint64_t K_MAX = std::uint64_t{1} << 32;
/* Roundings of the assembly (step 8), beside one per panel. */
constexpr double ASSEMBLY_U = 30;

/* Stretches and panels a call may hold: 40 binades up to 2^40, and
 * 51 sigma in panels of sigma (the narrow rule), with the start. */
constexpr int MAX_SEGMENTS = 48;
constexpr int MAX_PANELS = 64;

struct params {
    double v, s2, sd, x_top;
    rice_cheap_params cheap;
    double width, gl_rho; /* the rule: panels' widest, and its bound per M hw */
    bool wide;            /* the wide rule's box for the ellipse (step 6) */
    bool deep;            /* the deep rule's radii (step 11) */
};

/* The Cauchy radius r about a point x and its powers r^2, r^4: sd, or
 * for the deep rule sd/kappa, kappa a power of two (step 11), so that
 * each power is exact but for s2's own products. */
struct radius {
    double r, r2, r4;
};
radius radius_at(double x, const params &q) {
    if (!q.deep)
        return {q.sd, q.s2, q.s2 * q.s2};
    const double depth = (q.v - x) / q.sd;
    double k = 1;
    while (k < KAPPA_MAX && k * KAPPA_DEPTH < depth)
        k *= 2;
    return {q.sd / k, q.s2 / (k * k), (q.s2 * q.s2) / ((k * k) * (k * k))};
}

/* An upper bound on |g(w)| over lo <= Re w <= hi, |Im w| <= t (step 5). */
double m_bound(double lo, double hi, double t, const params &q) {
    const double l = std::fmax(lo, 0.0), h = std::fmax(hi, -lo);
    const double d = q.v < l ? l - q.v : (q.v > h ? q.v - h : 0.0);
    const double y = q.v * l / q.s2;
    double k = 1;
    if (y > 0)
        k = std::fmin(1.0, (1 + K_CORR / y) / std::sqrt(TWO_PI * y) +
                               (y >= K_TAIL_FROM ? K_TAIL_MAX : 0.5 * std::exp(-y)));
    return (h + t) / q.s2 * std::exp((t * t - d * d) / (q.s2 + q.s2)) * k * M_MARGIN + M_FLOOR;
}

/* Coefficients ((2k - 1)!!)^2 / k! of e^-z I0(z) sqrt(2 pi z) in 1/(8 z),
 * k <= ASYM_TERMS, as rice_pdf's expansion has them, each formed with at
 * most 3k roundings (step 6). */
constexpr int ASYM_TERMS = 11;
constexpr std::array<double, ASYM_TERMS + 1> asym_coefs() {
    std::array<double, ASYM_TERMS + 1> a{};
    double t = 1;
    a[0] = 1;
    for (int k = 1; k <= ASYM_TERMS; k++) {
        const double odd = 2 * k - 1;
        t = t * (odd * odd / k);
        a[k] = t;
    }
    return a;
}
constexpr std::array<double, ASYM_TERMS + 1> ASYM = asym_coefs();
/* From this z the nodes take the scaled form (step 6). */
constexpr double Z_SCALED = 15;

/* The scaled form at a node or two, z >= 15 on each (step 6). */
template <class T> [[gnu::always_inline]] inline T scaled_pdf(T x, const params &q) {
    const T z = x * q.cheap.z_per_x;
    const T r = x - q.v;
    const T e = rice_exp_neg((r * r) * q.cheap.inv_2s2);
    const T w = 1 / (8 * z);
    T sum = rice_lanes_as<T>(ASYM[ASYM_TERMS]);
    for (int k = ASYM_TERMS - 1; k >= 0; k--)
        sum = ASYM[k] + w * sum;
    return e * ((x * q.cheap.inv_s2) * sum / rice_lanes_sqrt(TWO_PI * z));
}

/* The scaled form's bound against g at z_c >= 15 (step 6). */
double scaled_node_bound(double z) {
    const double w = Z_SCALED / z, w4 = (w * w) * (w * w);
    return NODE_SCALED * (w4 * w4 * w4) * NODE_MARGIN + NODE_SCALED_REST;
}

/* g at a node, and its bound th against g (step 6): rice_cheap_pdf's
 * series below z = 15 (its scaled form on the sliver, where its h is not
 * 0), the scaled form with the expansion by Horner's rule from there. */
[[gnu::always_inline]] inline double node_pdf(double x, const params &q, double *th) {
    const double z = x * q.cheap.z_per_x;
    if (!(z >= Z_SCALED)) {
        const rice_cheap_point c = rice_cheap_pdf(x, q.cheap);
        *th = c.h == 0 ? NODE_SERIES : NODE_SLIVER;
        return c.pdf;
    }
    *th = scaled_node_bound(z);
    return scaled_pdf(x, q);
}

double g_at(double x, const params &q) {
    double th;
    return node_pdf(x, q, &th);
}

/* g at a panel's nodes xs (rice_gauss_legendre_nodes' order, so xs[14]
 * the lowest and xs[15] the highest), and the values' bound th_p against
 * g (step 6): two at a time where every node takes the scaled form with
 * e^-q' of at most 700 (z, r^2 and so q' are monotone in x and |r|, so
 * the extreme nodes tell), or every node the series
 * (rice_cheap_series_values); else node by node. */
double node_values(const double *xs, double *v, const params &q) {
    const double lo = xs[RICE_GL_NODES - 2], hi = xs[RICE_GL_NODES - 1];
    const double r_lo = lo - q.v, r_hi = hi - q.v;
    const double z_lo = lo * q.cheap.z_per_x;
    if (z_lo >= Z_SCALED && (r_lo * r_lo) * q.cheap.inv_2s2 <= RICE_EXP_NEG_MAX &&
        (r_hi * r_hi) * q.cheap.inv_2s2 <= RICE_EXP_NEG_MAX) {
        for (int i = 0; i < RICE_GL_NODES; i += RICE_LANES)
            rice_lanes_store(v + i, scaled_pdf(rice_lanes_load(xs + i), q));
        return scaled_node_bound(z_lo);
    }
    if (rice_cheap_series_values(q.cheap, xs, RICE_GL_NODES, v))
        return NODE_SERIES;
    double th = 0;
    for (int i = 0; i < RICE_GL_NODES; i++) {
        double th_i;
        v[i] = node_pdf(xs[i], q, &th_i);
        th = std::fmax(th, th_i);
    }
    return th;
}

/* Gauss-Legendre over [a, b], b - a <= the rule's width, and the bound
 * th_p (1 + 2^-30) G_p of its node values' share (step 6); the node
 * values to `values` where given. */
struct panel_value {
    double g, node_err;
};
panel_value gauss(double a, double b, const params &q, double *values = nullptr) {
    double th = 0;
    const double g = rice_gauss_legendre_block(
        a, b, [&q, &th](const double *xs, double *v) { th = node_values(xs, v, q); }, values);
    return {g, th * NODE_MARGIN * g};
}

/* g'(y) by a central difference, with its error bound (step 7). */
struct slope {
    double d, err, m3; /* m3: the box bound it used */
};
slope slope_at(double y, const params &q) {
    const radius c = radius_at(y, q);
    const double dl = std::fmin(c.r * DIFF_SD, y * DIFF_Y);
    const double y1 = y + dl, y2 = y - dl;
    const double f1 = g_at(y1, q), f2 = g_at(y2, q);
    const double e = 0.5 * (y1 - y2);
    const double d = (f1 - f2) / (y1 - y2);
    const double m3 = m_bound(y2 - BOX_SD * c.r, y1 + BOX_SD * c.r, c.r, q);
    const double err = e * e * m3 / (c.r2 * c.r) + U * (y + dl) * 2 * m3 / c.r2 +
                       (TH_NODE * 2 * m3 + 0x1p-928) / (2 * e) + 2.01 * U * std::fabs(d) +
                       U * y * 2 * m3 / c.r2;
    return {d, err, m3};
}

/* The derivative term (c h/24) g'(y) at a cell's end y, and its error
 * (step 7): the central difference's, the term's roundings, and, where y
 * was rounded, the integral's shift u y M3. */
struct end_term {
    double value, err;
};
end_term end_term_at(double y, double h, bool y_rounded, const params &q) {
    const slope sl = slope_at(y, q);
    const double coef = (RICE_GRID_WEIGHT * h) / 24;
    const double shift = y_rounded ? U * y * sl.m3 : 0.0;
    return {coef * sl.d, coef * (sl.err + 3.01 * U * std::fabs(sl.d)) + shift};
}

/* A panel's (or its part's, up to `end`) Gauss-Legendre bound and node
 * shifts, and its share of int |g^(4)| (step 6), from the bound me on its
 * ellipse's box, its own box bound mp and half width hw. */
double panel_err(double me, double mp, double hw, double end, const radius &c,
                 const params &q) {
    return q.gl_rho * me * hw + 2 * hw * mp / c.r * 3 * U * (end + hw);
}
double panel_em(double mp, double hw, const radius &c) {
    return (2 * hw + CELL_OVERLAP) * 24 * mp / c.r4;
}

/* A run of grid points that are the midpoints of cells of one width h:
 * the grid below 1 (as j c) or one binade's stretch. */
struct segment {
    std::uint64_t first, n; /* grid indices first .. first + n - 1 */
    double a, h, ulp;       /* point i is a + i h; ulp 0 below 1 */
    std::uint64_t m, step;  /* a stretch's point i is (m + i step) ulp */
    double edge;            /* the bound on the edge terms below it (step 4),
                               formed once asked for (segment_edges) */
    double delta;           /* DELTA over it and the segments below */
    double h_max;           /* the widest cell up to it */
};

double segment_point(const segment &s, std::uint64_t i) {
    if (s.ulp == 0)
        return static_cast<double>(s.first + i) * RICE_GRID_STEP;
    return static_cast<double>(s.m + i * s.step) * s.ulp;
}

/* The cell's end above point i, within u of itself. */
double segment_cell_end(const segment &s, std::uint64_t i) {
    if (s.ulp == 0)
        return (static_cast<double>(s.first + i) + 0.5) * RICE_GRID_STEP;
    return segment_point(s, i) + 0.5 * s.h;
}

/* What the panels up to the crossing have gathered. */
struct march {
    const params *q;
    double b0;                    /* the first cell's start */
    double start_term;            /* (c h_0/24) g'(b0) */
    double start_err;             /* its error, and b0's shift */
    double tail;                  /* TAIL, or 0 from the first point */
    std::uint64_t lo_index;       /* the last point at or below x_lo, 1 from the first */
    double g1;                    /* G1 of the drift, 0 without it */
    std::uint64_t j_below;        /* J */
    int panels;
    int cross;                    /* the first that passes the last level */
    double bound[MAX_PANELS + 1]; /* panel ends */
    double cum[MAX_PANELS + 1];   /* integral from b0 to bound[j] */
    double m_panel[MAX_PANELS];   /* each panel's box bound */
    double m_gl[MAX_PANELS];      /* and its ellipse's */
    radius rad[MAX_PANELS];       /* and its Cauchy radius */
    double nodes[MAX_PANELS][RICE_GL_NODES]; /* g at each panel's nodes */
    double err[MAX_PANELS + 1];   /* GL bounds and node shifts before bound[j] */
    double node_err[MAX_PANELS + 1]; /* the node values' bounds before bound[j] */
    double em[MAX_PANELS + 1];    /* int |g^(4)| bounds before bound[j] */
};

/* One more panel, up to x_top; false where none is left. */
bool extend(march &w) {
    const params &q = *w.q;
    const int j = w.panels;
    if (j == MAX_PANELS || !(w.bound[j] < q.x_top))
        return false;
    const double al = w.bound[j];
    const radius c = radius_at(al, q);
    const double be = std::fmin(al + (q.deep ? c.r : q.width), q.x_top);
    const double hw = 0.5 * (be - al);
    const double mp = m_bound(al - BOX_SD * c.r, be + BOX_SD * c.r, c.r, q);
    const double me = q.wide ? m_bound(al - WIDE_BOX_REACH * q.sd, be + WIDE_BOX_REACH * q.sd,
                                       WIDE_BOX_HEIGHT * q.sd, q)
                             : mp;
    w.m_panel[j] = mp;
    w.m_gl[j] = me;
    w.rad[j] = c;
    const panel_value g = gauss(al, be, q, w.nodes[j]);
    w.cum[j + 1] = w.cum[j] + g.g;
    w.node_err[j + 1] = w.node_err[j] + g.node_err;
    w.err[j + 1] = w.err[j] + panel_err(me, mp, hw, be, c, q);
    w.em[j + 1] = w.em[j] + panel_em(mp, hw, c);
    w.bound[j + 1] = be;
    w.panels++;
    return true;
}

/* A and E at grid index k, point i of segment s, the panels extended to
 * reach its cell's end; false where they cannot. */
bool closed_at(march &w, const segment &s, std::uint64_t i, rice_closed_sum *out) {
    const params &q = *w.q;
    const double y = segment_cell_end(s, i);
    while (!(y <= w.bound[w.panels]))
        if (!extend(w))
            return false;
    if (!(y > w.b0))
        return false;
    int j = w.panels - 1;
    while (j > 0 && w.bound[j] > y)
        j--;
    const double al = w.bound[j], hw = 0.5 * (y - al);
    const panel_value part = y > al ? gauss(al, y, q) : panel_value{0.0, 0.0};
    const double integral = w.cum[j] + part.g;
    const end_term end = end_term_at(y, s.h, true, q);
    const double a = integral + w.start_term - end.value;

    const std::uint64_t k = s.first + i;
    const double r1 = static_cast<double>(k - w.lo_index) * U / (1 - U); /* step 2 */
    if (!(r1 <= R1_MAX) || !(k < K_MAX))
        return false;
    const double c = RICE_GRID_WEIGHT;
    const double kk = static_cast<double>(k < w.j_below ? k : w.j_below);
    const double drift = c * w.g1 * DRIFT_U * U * c * kk * (kk + 1) * (kk + 2) / 3; /* step 3 */
    const double mp = w.m_panel[j];
    const double part_err = panel_err(w.m_gl[j], mp, hw, y, w.rad[j], q); /* step 6, its part */
    const double em = w.em[j] + panel_em(mp, hw, w.rad[j]); /* step 4: int |g^(4)| */
    const double h3 = s.h_max * s.h_max * s.h_max;
    /* Step 8: the tail (step 3) and tau (step 1), the drift (step 3), the
     * midpoint rule's remainder and the edges (step 4), the panels'
     * bounds, node shifts and node values (step 6), the derivative terms
     * (step 7). */
    const double abs_part = (w.tail + ABS_TINY) * (1 + TAIL_ROUNDING) + drift +
                            c * h3 / 384 * em + s.edge + w.err[j] + part_err +
                            (w.node_err[j] + part.node_err) * NODE_MARGIN + w.start_err +
                            end.err;
    /* TH_TERM (step 1), DELTA (step 4), the assembly's roundings (step 8). */
    const double rel = r1 + TH_TERM + s.delta + (ASSEMBLY_U + j + 1) * U;
    const double z = (std::fabs(a) + abs_part) * (1 + 6 * rel);
    out->a = a;
    out->e = rice_closed_compare(a, (rel * RICE_CLOSED_REL_MARGIN * z + abs_part) *
                                        RICE_CLOSED_ROUNDING);
    return true;
}

/* The edge terms where segment `below` meets the next, whose first point
 * is a, with mj the box bound there (step 4). */
double edge_bound(const segment &below, double h_next, double ulp_next, std::uint64_t j_below,
                  double mj, const radius &r) {
    const double c = RICE_GRID_WEIGHT;
    double gamma = ulp_next;
    if (below.ulp == 0) {
        const double j1 = static_cast<double>(j_below + 1);
        gamma = DRIFT_U * U * c * j1 * (j1 + 1) + ulp_next;
    }
    return gamma * mj + c / 24 * (std::fabs(below.h - h_next) * mj / r.r +
                                  h_next * gamma * 2 * mj / r.r2);
}

/* The segments from the first summed point up to x_top: the grid below
 * 1, or the stretch from the first point above x_lo, then the grid's
 * stretches (RICE_GRID_STRETCH, the default mode's, which the domain
 * holds), one a binade. */
bool segments_of(const params &q, bool from_one, double x_lo, std::uint64_t j_below,
                 segment *seg, int *count) {
    const double c = RICE_GRID_STEP;
    int n = 0, e = 0; /* e: the next stretch */
    if (from_one) {
        seg[0] = {1, j_below, c, c, 0.0, 0, 0, 0.0, 0.0, c};
        n = 1;
    } else {
        std::uint64_t steps;
        const double a = rice_grid_skip(RICE_GRID_FIRST, c, x_lo, &steps) + c; /* > x_lo >= 1 */
        const rice_grid_binade bn = rice_grid_binade_at(a, c);
        if (bn.count == 0)
            return false;
        const double h = static_cast<double>(bn.step) * bn.ulp;
        const double delta = std::fabs(c - h) / h;
        seg[n++] = {steps + 2, bn.count, a, h, bn.ulp, bn.m, bn.step, 0.0, delta, h};
        e = std::ilogb(a) + 1; /* a's stretch ends where its binade's does */
    }
    while (segment_cell_end(seg[n - 1], seg[n - 1].n - 1) < q.x_top) {
        if (n == MAX_SEGMENTS || e >= RICE_GRID_STRETCHES)
            return false;
        const rice_grid_stretch &t = RICE_GRID_STRETCH.at[e++];
        const double h = static_cast<double>(t.step) * t.ulp;
        const double delta = std::fabs(c - h) / h;
        const segment &b = seg[n - 1];
        seg[n++] = {t.index, t.count, t.a, h, t.ulp, t.m, t.step, 0.0, std::fmax(delta, b.delta),
                    std::fmax(h, b.h_max)};
    }
    *count = n;
    return true;
}

/* The segment and point whose cell holds y (the last one ending at or
 * past y). */
bool locate(const segment *seg, int count, double y, int *si, std::uint64_t *ii) {
    for (int b = 0; b < count; b++) {
        const segment &s = seg[b];
        if (segment_cell_end(s, s.n - 1) < y && b + 1 < count)
            continue;
        const double x0 = segment_point(s, 0);
        const double t = std::ceil((y - x0) / s.h - 0.5);
        const double i = std::fmin(std::fmax(t, 0.0), static_cast<double>(s.n - 1));
        *si = b;
        *ii = static_cast<std::uint64_t>(i);
        return true;
    }
    return false;
}

} // namespace

namespace {

/* One pair's closed form: the segments up to x_top and the march of the
 * panels, extended as far as a sum is asked for. */
struct located {
    params q;
    segment seg[MAX_SEGMENTS];
    int count;
    int edged; /* segments whose edge is formed */
    double m_low; /* the box bound of the edges at or below sd, 0 until formed */
    march w;
};

/* The edge bounds of the segments up to seg[b], each the one below's and
 * its own edge's (step 4), formed once. */
void segment_edges(located &l, int b) {
    const params &q = l.q;
    const double c = RICE_GRID_WEIGHT;
    for (; l.edged <= b; l.edged++) {
        segment &s = l.seg[l.edged];
        const segment &below = l.seg[l.edged - 1];
        const radius r = radius_at(s.a, q);
        double mj;
        if (!q.deep && s.a <= q.sd) { /* one box for every edge up to sd */
            if (l.m_low == 0)
                l.m_low = m_bound(-c - BOX_SD * q.sd, (1 + BOX_SD) * q.sd, q.sd, q);
            mj = l.m_low;
        } else {
            mj = m_bound(s.a - c - BOX_SD * r.r, s.a + BOX_SD * r.r, r.r, q);
        }
        s.edge = below.edge + edge_bound(below, s.h, s.ulp, l.w.j_below, mj, r);
    }
}

/* Step 11's bound on the terms at or below x_lo = v - t sd (x_lo > 1,
 * t > 0), with its margin and floor. */
double deep_tail(double x_lo, double t, double s2, double sd) {
    const double c = RICE_GRID_WEIGHT;
    return std::exp(std::log(c * (x_lo / s2) * (1 + sd / (GRID_STEP_MIN * t))) - 0.5 * t * t) *
               DEEP_TAIL_MARGIN +
           DEEP_TAIL_FLOOR;
}

/* The rules, tried in this order. */
enum rule_kind { RULE_WIDE, RULE_NARROW, RULE_DEEP };

/* Sets up the pair for a rule, the deep one for the level p, no panel
 * yet (false: outside). */
bool locate_setup(located &l, const rice_params &pq, rule_kind rule, double p = 0) {
    const double s2 = pq.s2;
    const double v = pq.anu;
    const double sd = std::sqrt(s2);
    const bool wide = rule == RULE_WIDE;
    l.q = {v, s2, sd, v + SPAN_SIGMAS * sd, rice_cheap_setup(pq.nu, pq.sigma),
           wide ? WIDE_SIGMAS * sd : sd, wide ? GL_RHO375 : GL_RHO4, wide, rule == RULE_DEEP};
    const params &q = l.q;
    const double c = RICE_GRID_STEP;

    constexpr std::uint64_t j_below = rice_grid_points_below(1.0); /* the default mode's */
    double x_lo = v - (wide ? WIDE_FROM_SIGMAS : SPAN_SIGMAS) * sd;
    double tail = wide ? TAIL_WIDE : TAIL;
    if (rule == RULE_DEEP) { /* step 11 */
        if (!(p > 0 && p < DEEP_P_MAX))
            return false;
        const double t_g = std::sqrt(-2 * std::log(p * std::sqrt(TWO_PI)));
        const double t_s = std::sqrt(t_g * t_g + DEEP_MARGIN_SQ);
        x_lo = v - t_s * sd;
        tail = x_lo > 1 ? deep_tail(x_lo, t_s, s2, sd) : 0.0;
    }
    const bool from_one = x_lo <= 1;
    if (!segments_of(q, from_one, x_lo, j_below, l.seg, &l.count))
        return false;
    l.edged = 1;
    l.m_low = 0;

    march &w = l.w;
    w.q = &q;
    w.b0 = from_one ? 0.5 * c : l.seg[0].a - 0.5 * l.seg[0].h;
    w.tail = from_one ? 0.0 : tail;
    w.lo_index = from_one ? 1 : l.seg[0].first - 1;
    w.j_below = from_one ? j_below : 0;
    if (from_one) { /* every point of [0, 1] is at least as deep as 1 */
        const double r1 = radius_at(1.0, q).r;
        w.g1 = m_bound(-r1, 1 + r1, r1, q) / r1;
    } else {
        w.g1 = 0;
    }
    /* b0 = c/2 is exact; a stretch's a - h/2 is rounded */
    const end_term start = end_term_at(w.b0, l.seg[0].h, !from_one, q);
    w.start_term = start.value;
    w.start_err = start.err;
    w.panels = 0;
    w.cross = 0;
    w.bound[0] = w.b0;
    w.cum[0] = 0;
    w.err[0] = 0;
    w.node_err[0] = 0;
    w.em[0] = 0;
    return true;
}

/* The segment holding grid index k, or NULL. */
const segment *segment_of(const located &l, std::uint64_t k) {
    for (int b = 0; b < l.count; b++)
        if (k >= l.seg[b].first && k < l.seg[b].first + l.seg[b].n)
            return &l.seg[b];
    return nullptr;
}

/* The closed form at grid index k; k = seg[0].first - 1, the sum before
 * the first summed point, is 0 or the tail's. */
bool sum_at_index(located &l, std::uint64_t k, rice_closed_sum *out) {
    if (k + 1 == l.seg[0].first) {
        *out = {0.0, rice_closed_compare(0.0, (l.w.tail + ABS_TINY) * (1 + TAIL_ROUNDING) *
                                                  RICE_CLOSED_ROUNDING)};
        return true;
    }
    const segment *s = segment_of(l, k);
    if (!s)
        return false;
    segment_edges(l, static_cast<int>(s - l.seg));
    return closed_at(l.w, *s, k - s->first, out);
}

/* A bound on the exact walk's term at grid index k, on a stretch above 1
 * (step 9); false below 1 or past the segments. */
bool term_at_index(const located &l, std::uint64_t k, rice_closed_term *out) {
    const segment *s = segment_of(l, k);
    if (!s || s->ulp == 0)
        return false;
    const double t = RICE_GRID_WEIGHT * g_at(segment_point(*s, k - s->first), l.q);
    *out = {t, (TH_TERM + TH_NODE + 2 * U) * TERM_MARGIN * t + TERM_TINY};
    return true;
}

} // namespace

bool rice_closed_middle_domain(const rice_params &q) noexcept {
    return q.s2 >= S2_MIN && q.s2 <= S2_MAX && q.anu > 0 &&
           q.anu * q.anu < SNR_MAX * SNR_MAX * q.s2 && q.fp_default && q.cheap;
}

bool rice_closed_middle_sum(double p, const rice_params &pq, std::uint64_t k, int rule,
                            rice_closed_sum *out) noexcept {
    located l;
    return rice_closed_middle_domain(pq) && rule >= RULE_WIDE && rule <= RULE_DEEP &&
           locate_setup(l, pq, static_cast<rule_kind>(rule), p) && sum_at_index(l, k, out);
}

bool rice_closed_middle_term(const rice_params &pq, std::uint64_t k,
                             rice_closed_term *out) noexcept {
    located l;
    return rice_closed_middle_domain(pq) && locate_setup(l, pq, RULE_WIDE) &&
           term_at_index(l, k, out);
}

bool rice_closed_middle_nodes(const rice_params &pq, double a, double b,
                              double xs[RICE_GL_NODES], double values[RICE_GL_NODES],
                              double *bound) noexcept {
    located l;
    if (!(rice_closed_middle_domain(pq) && locate_setup(l, pq, RULE_NARROW) && a < b))
        return false;
    rice_gauss_legendre_nodes(a, b, xs);
    *bound = node_values(xs, values, l.q);
    return true;
}

namespace {

/* Where in the crossing panel [al, be] of the march the integral meets
 * target: the polynomial through the panel's node values
 * (rice_closed_node_guess).  A guess only: the decision compares at grid
 * points. */
double crossing_guess(const march &w, double target) {
    const int j = w.cross;
    const double al = w.bound[j], width = w.bound[j + 1] - al;
    return al + width * rice_closed_node_guess(target - w.cum[j], w.nodes[j], 0.5 * width);
}

/* g'/g at x, roughly: 1/x - x/s2 + (v/s2) I1(z)/I0(z), the last ratio
 * taken as z/(1 + sqrt(1 + z^2)).  For the candidate's guesses only. */
double log_slope(double x, const params &q) {
    const double z = q.v * x / q.s2;
    return 1 / x - x / q.s2 + q.v / q.s2 * (z / (1 + std::sqrt(1 + z * z)));
}

/* The crossing of p by the rule l is set up for, its march on from the
 * level before (lower). */
rice_crossing crossing_in(located &l, double p, rule_kind rule) {
    march &w = l.w;
    const segment *seg = l.seg;
    const int count = l.count;
    const double c = RICE_GRID_STEP;

    /* March the panels until the integral passes p: w.cross the first
     * that does. */
    for (;; w.cross++) {
        if (w.cross == w.panels && !extend(w))
            return RICE_CROSSING_IS_UNDECIDED; /* p lies past x_top */
        if (!(w.cum[w.cross + 1] + w.start_term < p))
            break;
    }

    /* The candidate: the cell holding the guess, moved by Newton's method
     * on the closed form (rice_closed_newton). */
    int si;
    std::uint64_t ii;
    if (!locate(seg, count, crossing_guess(w, p - w.start_term), &si, &ii))
        return RICE_CROSSING_IS_UNDECIDED;
    const segment &last = seg[count - 1];
    const std::int64_t k_min = static_cast<std::int64_t>(seg[0].first);
    const std::int64_t k_max = static_cast<std::int64_t>(last.first + last.n - 1);
    std::int64_t k = static_cast<std::int64_t>(seg[si].first + ii);
    auto sum_at = [&](std::int64_t j, rice_closed_sum *out) {
        return sum_at_index(l, static_cast<std::uint64_t>(j), out);
    };
    rice_closed_sum at;
    if (!sum_at(k, &at) ||
        !rice_closed_newton(p, k_min, k_max, sum_at,
                            [&](std::int64_t j, double *t, double *lam) {
                                const std::uint64_t i = static_cast<std::uint64_t>(j);
                                const segment &s = *segment_of(l, i); /* summed: it exists */
                                const double x = segment_point(s, i - s.first);
                                *t = c * g_at(x, l.q);
                                *lam = log_slope(x, l.q) * s.h;
                                return true;
                            },
                            &k, &at))
        return RICE_CROSSING_IS_UNDECIDED;
    /* The candidate and the point before it, moved while the bound proves
     * the crossing lies elsewhere, across the segments. */
    const rice_closed_found f = rice_closed_search_from(
        p, k, at, k_min, k_max, RICE_CLOSED_STEPPED_SEARCH, sum_at,
        [&](std::int64_t j, rice_closed_term *out) {
            return term_at_index(l, static_cast<std::uint64_t>(j), out);
        });
    if (!f.decided)
        return RICE_CROSSING_IS_UNDECIDED;
    const std::uint64_t kf = static_cast<std::uint64_t>(f.k);
    const segment &s = *segment_of(l, kf); /* kf was summed: its segment exists */
    const double d = s.ulp == 0 ? rice_grid_advance(RICE_GRID_FIRST, c, kf - 1, nullptr)
                                : segment_point(s, kf - s.first);
    const double hi = rice_scan_probe_after(d);
    /* The deep rule within the walks' work bound only, counted from the
     * grid's first point (step 11). */
    if (rule == RULE_DEEP && rice_scan_points_to_probe(d, hi, kf) > RICE_WALK_MAX)
        return RICE_CROSSING_IS_UNDECIDED;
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

void rice_closed_middle_many(const double *p, std::size_t n, const rice_params &pq,
                             rice_crossing *out) noexcept {
    located l;
    const bool set = n > 0 && rice_closed_middle_domain(pq) && locate_setup(l, pq, RULE_WIDE);
    for (std::size_t i = 0; i < n; i++)
        out[i] = !set ? RICE_CROSSING_IS_OUTSIDE
                 : !(p[i] > 0 && p[i] < 1) ? RICE_CROSSING_IS_UNDECIDED
                                           : crossing_in(l, p[i], RULE_WIDE);
}

rice_crossing rice_closed_middle(double p, const rice_params &pq) noexcept {
    if (!(p > 0 && p < 1) || !rice_closed_middle_domain(pq))
        return RICE_CROSSING_IS_OUTSIDE;
    const rice_crossing c = crossing_by(p, pq, RULE_WIDE);
    if (c.kind != RICE_CROSSING_UNDECIDED || c.outside)
        return c;
    const rice_crossing n = crossing_by(p, pq, RULE_NARROW);
    if (n.kind != RICE_CROSSING_UNDECIDED)
        return n;
    const rice_crossing d = crossing_by(p, pq, RULE_DEEP); /* below DEEP_P_MAX only */
    return d.kind == RICE_CROSSING_DECIDED ? d : n;
}

bool rice_closed_middle_none(double p, const rice_params &pq, std::uint64_t limit) noexcept {
    if (!(p > 0 && p < 1) || !rice_closed_middle_domain(pq) || limit == 0)
        return false;
    double d; /* the first non-zero term, as the walk finds it (step 10) */
    if (!rice_sum_first_term(pq.nu, pq.sigma, rice_params_prefix(pq), RICE_CLOSED_FIRST_SCAN,
                             &d))
        return false;
    std::uint64_t steps;
    rice_grid_skip(RICE_GRID_FIRST, RICE_GRID_STEP, d, &steps); /* d is index steps + 1 */
    if (limit > std::numeric_limits<std::uint64_t>::max() - steps)
        return false; /* K beyond any index: every sum is reached */
    const std::uint64_t k_end = steps + limit;
    for (rule_kind rule : {RULE_WIDE, RULE_NARROW, RULE_DEEP}) {
        located l;
        if (!locate_setup(l, pq, rule, p))
            continue;
        const std::uint64_t before = l.seg[0].first - 1; /* the tail's bound there */
        rice_closed_sum s;
        if (sum_at_index(l, k_end > before ? k_end : before, &s) && rice_closed_below(s, p))
            return true;
    }
    return false;
}
