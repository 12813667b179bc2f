/*
 * closed.h - what the closed forms share (internal to the rice library;
 * closed/rayleigh.cpp for nu = 0, closed/high_snr.cpp at high SNR,
 * closed/middle.cpp between): the unit roundoff and exp's allowance that
 * their bounds assume, the margins of the bound E on |S_k - A|, their
 * domains' constants, the Gauss-Legendre rule of the integrals, the two
 * decisions and the candidate search that ends each of them.
 */
#ifndef TESSARY_RICE_CLOSED_H
#define TESSARY_RICE_CLOSED_H

#include <cmath>
#include <cstdint>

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

/* The same margin relative to the sum, for sums that may be tiny: fl(A -+
 * E') lies beyond A -+ E for E' = E + 2^-51 (|A| + E), as fl(A -+ E')
 * errs by at most u |A -+ E'| <= u (|A| + E') (exactly 0 where the result
 * is subnormal), and E' formed in doubles stays above E + u (|A| + E')
 * (its three roundings take less than 3u of the 4u). */
constexpr double RICE_CLOSED_COMPARE_REL = 0x1p-51;
inline double rice_closed_compare(double a, double e) {
    return e + RICE_CLOSED_COMPARE_REL * (std::fabs(a) + e);
}

/* The closed forms' domains: |nu| = 39 sigma parts the one at high SNR
 * (from it on: every non-zero term is rice_pdf's scaled form) from the one
 * between (below it); the span they model, |nu| -+ 12 sigma; and where
 * every term is 0, at or below |nu| - 38.7 sigma (exp(-q) = +0 for
 * q >= 38.7^2/2 = 748.8). */
constexpr double RICE_CLOSED_SNR = 39;
constexpr double RICE_CLOSED_SPAN_SIGMAS = 12;
constexpr double RICE_CLOSED_ZERO_SIGMAS = 38.7;
/* sigma^2 from which the one between applies (1 at high SNR). */
constexpr double RICE_CLOSED_MIDDLE_S2_MIN = 0.25;
/* Points the no-answer tests scan for the first non-zero term past the
 * zero prefix before they give up. */
constexpr int RICE_CLOSED_FIRST_SCAN = 4096;

/* Nodes and weights of 16-point Gauss-Legendre on [-1, 1], the positive
 * half (tools/closed_form_check.py checks them against mpmath). */
inline constexpr int RICE_GL_HALF = 8;
inline constexpr double RICE_GL_X[RICE_GL_HALF] = {
    0x1.852bd6676a9f9p-4, 0x1.205cae642337cp-2, 0x1.d50259a43a772p-2, 0x1.3c5a466d5e8b8p-1,
    0x1.82c45dda4726bp-1, 0x1.bb3403514e483p-1, 0x1.e39f56616f9b0p-1, 0x1.fa92c264d787ep-1};
inline constexpr double RICE_GL_W[RICE_GL_HALF] = {
    0x1.83feae80e4dfcp-3, 0x1.75f8c77e0c00fp-3, 0x1.5a6ebbb5a75fcp-3, 0x1.325f61bca3cbfp-3,
    0x1.fe7af2bad386ap-4, 0x1.85c4ee79cc258p-4, 0x1.fdfb1a2c1265dp-5, 0x1.bcddab4b7c211p-6};

/* The closed form A of a sum S_k and its bound e >= |S_k - A|, the
 * comparison's margin included. */
struct rice_closed_sum {
    double a, e;
};

/* S_k < p is proved. */
inline bool rice_closed_below(const rice_closed_sum &s, double p) { return s.a + s.e < p; }
/* S_k >= p is proved. */
inline bool rice_closed_reached(const rice_closed_sum &s, double p) { return s.a - s.e >= p; }

/* 16-point Gauss-Legendre of f over [a, b]: each closed form's panels, of
 * width at most sigma or 6 sigma (the narrow rule or the wide one), with
 * its own integrand and its own bound on the rule's error (the Bernstein
 * ellipse, derived in its file).  The nodes m - hw x_i and m + hw x_i go to
 * xs[2i] and xs[2i + 1] (rice_gauss_legendre_nodes), the integrand's
 * values there to `values` in the same order, and the rule is their
 * weighted sum (rice_gauss_legendre_sum); rice_gauss_legendre_block does
 * all three with a block(xs, v) that forms the 16 values together. */
inline constexpr int RICE_GL_NODES = 2 * RICE_GL_HALF;
inline void rice_gauss_legendre_nodes(double a, double b, double *xs) {
    const double m = 0.5 * (a + b), hw = 0.5 * (b - a);
    for (int i = 0; i < RICE_GL_HALF; i++) {
        xs[2 * i] = m - hw * RICE_GL_X[i];
        xs[2 * i + 1] = m + hw * RICE_GL_X[i];
    }
}
inline double rice_gauss_legendre_sum(double a, double b, const double *values) {
    const double hw = 0.5 * (b - a);
    double s = 0;
    for (int i = 0; i < RICE_GL_HALF; i++)
        s = s + RICE_GL_W[i] * (values[2 * i] + values[2 * i + 1]);
    return hw * s;
}
template <class Block>
double rice_gauss_legendre_block(double a, double b, Block block, double *values = nullptr) {
    double xs[RICE_GL_NODES], v[RICE_GL_NODES];
    rice_gauss_legendre_nodes(a, b, xs);
    block(xs, v);
    if (values)
        for (int i = 0; i < RICE_GL_NODES; i++)
            values[i] = v[i];
    return rice_gauss_legendre_sum(a, b, v);
}


/* The polynomial through the 16 node values, l_b its Lagrange basis at
 * the nodes t_a in ascending order: int_-1^t_a l_b and l_b'(t_a), from
 * l_b = sum_k (2k + 1)/2 w_b P_k(t_b) P_k (the rule integrates P_k times
 * the interpolant exactly), int_-1^s P_k = (P_(k+1)(s) - P_(k-1)(s))/(2k
 * + 1) (s + 1 for k = 0) and P_(k+1)' = P_(k-1)' + (2k + 1) P_k. */
struct rice_node_integrals {
    double t[RICE_GL_NODES];                /* the nodes, ascending */
    double q[RICE_GL_NODES][RICE_GL_NODES]; /* int_-1^t_a l_b */
    double d[RICE_GL_NODES][RICE_GL_NODES]; /* l_b'(t_a) */
};
constexpr rice_node_integrals rice_node_integrals_make() {
    rice_node_integrals r{};
    for (int a = 0; a < RICE_GL_NODES; a++)
        r.t[a] = a < RICE_GL_HALF ? -RICE_GL_X[RICE_GL_HALF - 1 - a] : RICE_GL_X[a - RICE_GL_HALF];
    for (int b = 0; b < RICE_GL_NODES; b++) {
        const double xb = r.t[b];
        const double wb = RICE_GL_W[b < RICE_GL_HALF ? RICE_GL_HALF - 1 - b : b - RICE_GL_HALF];
        double pb[RICE_GL_NODES + 1] = {1, xb};
        for (int k = 1; k < RICE_GL_NODES; k++)
            pb[k + 1] = ((2.0 * k + 1) * xb * pb[k] - k * pb[k - 1]) / (k + 1);
        for (int a = 0; a < RICE_GL_NODES; a++) {
            const double s = r.t[a];
            double ps[RICE_GL_NODES + 1] = {1, s};
            for (int k = 1; k < RICE_GL_NODES; k++)
                ps[k + 1] = ((2.0 * k + 1) * s * ps[k] - k * ps[k - 1]) / (k + 1);
            double dps[RICE_GL_NODES + 1] = {0, 1};
            for (int k = 1; k < RICE_GL_NODES; k++)
                dps[k + 1] = dps[k - 1] + (2.0 * k + 1) * ps[k];
            double sum = 0.5 * (s + 1), slope = 0;
            for (int k = 1; k < RICE_GL_NODES; k++) {
                sum += 0.5 * pb[k] * (ps[k + 1] - ps[k - 1]);
                slope += (2.0 * k + 1) * 0.5 * pb[k] * dps[k];
            }
            r.q[a][b] = wb * sum;
            r.d[a][b] = wb * slope;
        }
    }
    return r;
}
inline constexpr rice_node_integrals RICE_NODE_INTEGRALS = rice_node_integrals_make();

/* Where the integral from a panel's start (half width hw) of the
 * polynomial through its 16 node values (rice_gauss_legendre_block's `values`)
 * meets `want`: the nodes that bracket it by bisection on the integrals
 * there, then between them the quintic with the integral, the value and
 * the slope at both nodes (a quadratic between a panel's end and its
 * outer node), solved by Newton's method.  Returns the fraction of the
 * width, in [0, 1] (0 for a NaN or a level before the panel, 1 for one
 * past it).  On Gaussian-like panels of 6 sigma it lands within about
 * 1e-6 of the panel's mass.  A guess only: the decision compares at grid
 * points. */
inline double rice_closed_node_guess(double want, const double *values, double hw) {
    const rice_node_integrals &r = RICE_NODE_INTEGRALS;
    double f[RICE_GL_NODES]; /* the values, ascending */
    double whole = 0;
    for (int i = 0; i < RICE_GL_HALF; i++) {
        f[RICE_GL_HALF - 1 - i] = values[2 * i];
        f[RICE_GL_HALF + i] = values[2 * i + 1];
        whole += RICE_GL_W[i] * (values[2 * i] + values[2 * i + 1]);
    }
    auto dot = [&f](const double *row) {
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (int b = 0; b < RICE_GL_NODES; b += 4) {
            s0 += row[b] * f[b];
            s1 += row[b + 1] * f[b + 1];
            s2 += row[b + 2] * f[b + 2];
            s3 += row[b + 3] * f[b + 3];
        }
        return (s0 + s1) + (s2 + s3);
    };
    const double aim = want / hw;
    /* lo at or below aim, hi above; -1 and 16 the panel's ends */
    int lo = -1, hi = RICE_GL_NODES;
    double c_lo = 0, c_hi = whole;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        const double c = dot(r.q[mid]);
        if (c <= aim) {
            lo = mid;
            c_lo = c;
        } else {
            hi = mid;
            c_hi = c;
        }
    }
    const double t0 = lo < 0 ? -1.0 : r.t[lo];
    const double h = (hi == RICE_GL_NODES ? 1.0 : r.t[hi]) - t0;
    const double dc = c_hi - c_lo;
    /* the integral past t0 in s = (t - t0)/h: a1 s + ... + a5 s^5 */
    double a1, a2, a3 = 0, a4 = 0, a5 = 0;
    if (lo < 0) {
        const double d1 = h * f[hi];
        a1 = 2 * dc - d1;
        a2 = d1 - dc;
    } else if (hi == RICE_GL_NODES) {
        const double d0 = h * f[lo];
        a1 = d0;
        a2 = dc - d0;
    } else {
        const double d0 = h * f[lo], d1 = h * f[hi];
        const double e0 = h * h * dot(r.d[lo]), e1 = h * h * dot(r.d[hi]);
        const double r0 = dc - d0 - 0.5 * e0, r1 = d1 - d0 - e0, r2 = e1 - e0;
        a1 = d0;
        a2 = 0.5 * e0;
        a3 = 10 * r0 - 4 * r1 + 0.5 * r2;
        a4 = -15 * r0 + 7 * r1 - r2;
        a5 = 6 * r0 - 3 * r1 + 0.5 * r2;
    }
    const double target = aim - c_lo;
    double s = dc > 0 ? target / dc : 0.5;
    for (int it = 0; it < 3; it++) {
        const double v = ((((a5 * s + a4) * s + a3) * s + a2) * s + a1) * s - target;
        const double d = (((5 * a5 * s + 4 * a4) * s + 3 * a3) * s + 2 * a2) * s + a1;
        if (!(d > 0))
            break;
        s = std::fmin(std::fmax(s - v / d, 0.0), 1.0);
    }
    return std::fmin(std::fmax(0.5 * (t0 + h * s + 1), 0.0), 1.0);
}

/* A bound on the exact walk's term at one grid index: |t_j - t| <= e. */
struct rice_closed_term {
    double t, e;
};

/* The closed form at a neighbouring index from the one at j and the term
 * between them, without a new integral.  The walk forms S_j =
 * fl(S_(j-1) + t_j) on non-negative values, in round to nearest (each
 * closed form's domain), so |S_j - (S_(j-1) + t_j)| <= u S_j (exact where
 * it is subnormal).  Down, from (A_j, E_j) and t_j:
 *   |S_(j-1) - (A_j - t)| <= E_j + e + u (A_j + E_j),
 * up, from (A_j, E_j) and t_(j+1), with S_(j+1) <= (1 + u)(A_j + E_j + t + e):
 *   |S_(j+1) - (A_j + t)| <= E_j + e + u (1 + u)(A_j + E_j + t + e);
 * the new A = fl(A_j -+ t) adds u |A|.  Both are covered by
 *   E' = (E_j + e + 2u (A_j + E_j + t + e + |A|)) (1 + 2^-40),
 * the last factor for E''s own seven roundings.  The comparison's margin
 * for A (rice_closed_compare's u (|A| + E'), or 2^-50 where that is no
 * smaller) is inside the part 2u (... + |A|) and E_j's own. */
inline rice_closed_sum rice_closed_step(const rice_closed_sum &s, const rice_closed_term &t,
                                        bool up) {
    const double a = up ? s.a + t.t : s.a - t.t;
    const double e =
        (s.e + t.e + 2 * RICE_CLOSED_U * (s.a + s.e + t.t + t.e + std::fabs(a))) *
        RICE_CLOSED_ROUNDING;
    return {a, e};
}

/* The candidate's guesses, never a decision: the points from a grid
 * point, where the closed form is a and the term t, to where the sum
 * meets p, the terms taken to grow by e^lam a point (the density's
 * log-slope times the step); -1e18 where the sum would have to fall
 * below its value at the first point. */
inline double rice_closed_points_to(double p, double a, double t, double lam) {
    const double y = (p - a) / t; /* at the term's rate */
    const double ly = lam * y;
    if (!(std::fabs(ly) > 1e-3))
        return y;
    if (!(ly > -1))
        return -1e18;
    return std::log1p(ly) / lam;
}

/* Newton's method on the closed form in grid indices, for the candidate
 * of the closed forms with an integral: from *k, with *at its closed form,
 * each step moves rice_closed_points_to points, the term near *k and the
 * density's log-slope a point from rate(*k, &t, &lam) (false: stop), kept
 * in [k_min, k_max], until a step is at most RICE_CLOSED_NEAR points or
 * after RICE_CLOSED_NEWTON_STEPS steps; a shorter distance is left to the
 * search (rice_closed_search_from), whose moves step by the terms, at most
 * RICE_CLOSED_STEPPED_SEARCH of them.  A guess only.  False where sum_at
 * has no closed form at the new *k. */
inline constexpr int RICE_CLOSED_NEWTON_STEPS = 4;
inline constexpr double RICE_CLOSED_NEAR = 16;
inline constexpr int RICE_CLOSED_STEPPED_SEARCH = 24;
template <class SumAt, class Rate>
bool rice_closed_newton(double p, std::int64_t k_min, std::int64_t k_max, SumAt sum_at,
                        Rate rate, std::int64_t *k, rice_closed_sum *at) {
    for (int it = 0; it < RICE_CLOSED_NEWTON_STEPS; it++) {
        double t, lam;
        if (!rate(*k, &t, &lam))
            break;
        const double move = rice_closed_points_to(p, at->a, t, lam);
        if (!(std::fabs(move) > RICE_CLOSED_NEAR))
            break;
        *k = static_cast<std::int64_t>(
            std::fmin(std::fmax(static_cast<double>(*k) + std::ceil(move),
                                static_cast<double>(k_min)),
                      static_cast<double>(k_max)));
        if (!sum_at(*k, at))
            return false;
    }
    return true;
}

/* Where the candidate search stopped: the index k, the closed form there
 * (`at`) and at k - 1 (`before`), and whether S_(k-1) < p <= S_k is
 * proved, so that the crossing is the k-th point. */
struct rice_closed_found {
    bool decided;
    bool bounded; /* every closed form asked for had a bound */
    std::int64_t k;
    rice_closed_sum at, before;
};

/* The candidate search every closed form ends with: from the index k,
 * with `at` its closed form, in [k_min, k_max], k moves up while S_k < p
 * is proved and down while S_(k-1) >= p is proved, at most `steps` moves,
 * each a grid point.  sum_at(j, &s) gives the closed form at index j,
 * k_min - 1 <= j <= k_max, or false where it has none (then nothing is
 * decided); term_at(j, &t) the exact term at index j, k_min <= j <=
 * k_max, or false where it has none, and where it has one the neighbour
 * is stepped to (rice_closed_step) instead of asked for.  The crossing is
 * the first k with S_k >= p, and the bound proves it only where
 * before.a + before.e < p <= at.a - at.e. */
template <class SumAt, class TermAt>
rice_closed_found rice_closed_search_from(double p, std::int64_t k, const rice_closed_sum &at,
                                          std::int64_t k_min, std::int64_t k_max, int steps,
                                          SumAt sum_at, TermAt term_at) {
    rice_closed_found r = {false, false, k, at, {}};
    rice_closed_term t;
    /* The closed form at r.k - 1 from the one at r.k. */
    auto before_of = [&](rice_closed_sum *out) {
        if (term_at(r.k, &t)) {
            *out = rice_closed_step(r.at, t, false);
            return true;
        }
        return sum_at(r.k - 1, out);
    };
    if (!before_of(&r.before))
        return r;
    for (int i = 0; i < steps; i++) {
        if (rice_closed_below(r.at, p) && r.k < k_max) {
            r.k++;
            r.before = r.at;
            if (term_at(r.k, &t))
                r.at = rice_closed_step(r.before, t, true);
            else if (!sum_at(r.k, &r.at))
                return r;
        } else if (rice_closed_reached(r.before, p) && r.k > k_min) {
            r.k--;
            r.at = r.before;
            if (!before_of(&r.before))
                return r;
        } else {
            break;
        }
    }
    r.bounded = true;
    r.decided = rice_closed_below(r.before, p) && rice_closed_reached(r.at, p);
    return r;
}

/* The same from the guess k alone, every closed form asked for. */
template <class SumAt>
rice_closed_found rice_closed_search(double p, std::int64_t k, std::int64_t k_min,
                                     std::int64_t k_max, int steps, SumAt sum_at) {
    rice_closed_sum at;
    if (!sum_at(k, &at))
        return {false, false, k, {}, {}};
    return rice_closed_search_from(p, k, at, k_min, k_max, steps, sum_at,
                                   [](std::int64_t, rice_closed_term *) { return false; });
}

#endif
