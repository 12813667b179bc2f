/*
 * rice_crossing_bounded(p, q, limit), rice_bounded_domain(q)
 *
 * Method: the quantile depends on the exact running sums S_k only through
 *   the first grid point where S_k >= p.  The bounded walk takes the grid
 *   with the cheap density f~ (density/rice_cheap_pdf.cpp), whose distance
 *   from rice_pdf's f_e is proved there (steps 1 to 4), and carries two
 *   running sums L_k <= S_k <= U_k (steps 5 and 6 below): a point with
 *   U_k < p is decided "below"; the first with L_k >= p is the crossing; a
 *   point with L_k < p <= U_k is undecided, and the walk says so.
 *
 *   The walk starts as the exact one does: past the zero prefix, then
 *   exact terms up to the first non-zero one (from which the work bound
 *   counts), so that its first sum is exact.  Then the cheap terms.  Past
 *   the crossing, the scan's next probe and the work bound are found from
 *   the grid alone.
 *
 * Special cases:
 *   p <= 0, p NaN or +inf, and parameters outside the cheap density's
 *   domain (sigma^2 not normal, 2 sigma^2, nu^2 or the grid's z and
 *   x/sigma^2 not finite up to 2^46)         -> undecided, outside
 *   a host floating-point mode other than the IEEE default (MXCSR with
 *   flush-to-zero, denormals-are-zero or a rounding other than nearest;
 *   on 32-bit x86 also an x87 control word not rounding to nearest at 53
 *   or 64 bits; host/rice_fp_mode.cpp), where the bound below is not
 *   proved                                   -> undecided, outside, so
 *                                               that the exact walk, in
 *                                               the same mode, decides
 *   a walk reaching 2^46                      -> undecided, outside
 *   z >= 70 from the first non-zero term on, where the cheap density is
 *   rice_pdf's own                            -> undecided, outside
 *   an answer whose probe lies past the work bound, where the exact sum
 *   might settle first                        -> undecided
 *   p out of reach: certified by U_k < p once every later exact
 *   term is 0, or by a bound on what the work bound lets the walk gather
 *                                             -> no answer
 *
 * Error bound, with f_lo <= f_e <= f_hi from steps 1 to 4:
 *   5. Terms: with f_lo <= f_e <= f_hi (f~ (1 -+ rho) -+ D, rho
 *      the relative and D the absolute part, formed with a margin of 2^-50
 *      for their own rounding, f_lo clipped at 0), round-to-nearest being
 *      monotone, t_lo = fl(0.01 f_lo) <= t_e = fl(0.01 f_e) <= t_hi =
 *      fl(0.01 f_hi).  In F3, f_lo = f_hi = f~ = f_e.
 *   6. Sums: S_k = fl(t_e,k + S_k-1), so with L_k = fl(t_lo,k + L_k-1) and
 *      U_k = fl(t_hi,k + U_k-1), from L = U = S at the first non-zero
 *      term, L_k <= S_k <= U_k by monotonicity again, at every k: no
 *      allowance for the sums' rounding is needed, and where the terms are
 *      too small to move the sums, they move none of the three.
 *   Every constant below is rounded up from the derivation.
 *
 * No answer.  With exp(y) = 0 for y <= -746, every exact term is 0 past
 *   x_Z = |nu| + sqrt(2 * 747 * s2) + 0.02: there q >= 747 (1 - 5u), and
 *   a >= q (x^2 + nu^2 >= (x - |nu|)^2).  So once the walk is past x_Z,
 *   S_final <= U_k, and U_k < p proves that no sum reaches p.
 *   Before the walk: while f rises (on (0, |nu| - |sigma|] when
 *   |nu| >= 2|sigma|: sigma^2 (log f)' >= |nu| - x - sigma^2/x there, from
 *   I1/I0(z) >= z/(1 + sqrt(1 + z^2)) >= 1 - 2/z, and (log f)' > 0 below
 *   x = sigma), the N = limit points the work bound allows, up to
 *   x_end = d_0 + 2^-6 N (no grid step exceeds 2^-6, the ulp of the
 *   last binade before the stall at 2^47), each
 *   add at most 0.0102 f(x_end) (1 + 2.2e-8) plus the absolute parts of
 *   1-3 at x_end (h and (x/s2) I0 grow with x); if that total stays below
 *   p, NaN.  And where the first non-zero term is the first grid point's,
 *   the exact search's own bound for a huge sigma (rice_reach_bound): a p
 *   above it is NaN in the exact search, and so here.
 *
 * Accuracy: the crossing is the exact walk's, bit for bit
 *   (tests/crossing/rice_bounded_walk_test.cpp, 10^5 random and adversarial p).
 */
#include "crossing/rice_crossing.h"
#include "crossing/rice_claims.h"

#include "density/rice_cheap_pdf.h"
#include "grid/rice_reach.h"
#include "grid/rice_scan.h"
#include "grid/rice_sum.h"

#include <cmath>
#include <cstdint>

namespace {

/* Covers the rounding of f~ (1 -+ rho) -+ D itself (step 5). */
constexpr double BOUND_MARGIN = 0x1p-50;
/* Covers the roundings of the bound on what the walk can reach: the N
 * additions of the exact sum, (1 + u)^N <= e^(2^-23) for N <= 2^30, and
 * the bound's own few roundings. */
constexpr double REACH_MARGIN = 1 + 0x1p-20;
/* Largest work bound that REACH_MARGIN covers. */
constexpr std::uint64_t REACH_LIMIT_MAX = std::uint64_t{1} << 30;
/* Covers a term's own rounding where it is subnormal (2^-1075), raised to
 * a normal number. */
constexpr double T_ABS = 0x1p-1021;
/* Past |nu| + sqrt(X_ZERO_Q * s2) + X_ZERO_PAD every exact term is 0. */
constexpr double X_ZERO_Q = 2 * 747.0;
constexpr double X_ZERO_PAD = 0.02;
/* No grid step is longer than this, up to the stall at 2^47: a step is
 * 0.01 rounded to the ulp, at most 0.0117 below 2^46, and one ulp,
 * 2^-6, in [2^46, 2^47), where the exact walk goes on after the bounded
 * one has stopped. */
constexpr double GRID_STEP_MAX = 0x1p-6;
/* A term is at most this times the density, with its error (step 5). */
constexpr double TERM_PER_PDF = 0.0102 * (1 + 1e-8);

/* Points whose cheap densities are formed together, ahead of the
 * decisions, so that their computations overlap. */
constexpr int BLOCK = RICE_CHEAP_BLOCK;

/* The bounded walk: the point d it sums next, L_k and U_k, and the points
 * evaluated from the first non-zero term on. */
struct bounded_walk {
    rice_cheap_params q;
    double d, lo, hi;
    std::uint64_t points;
};

/* Adds the point w->d, whose cheap density is f (steps 5 and 6). */
[[gnu::always_inline]] inline void bounded_add(bounded_walk *w, const rice_cheap_point &f) {
    const double rho = f.rho + BOUND_MARGIN, dabs = f.d * (1 + BOUND_MARGIN);
    const double f_hi = (f.rho == 0) ? f.pdf : f.pdf * (1 + rho) + dabs;
    const double f_lo = (f.rho == 0) ? f.pdf : std::fmax(f.pdf * (1 - rho) - dabs, 0.0);
    w->lo = f_lo * RICE_GRID_WEIGHT + w->lo;
    w->hi = f_hi * RICE_GRID_WEIGHT + w->hi;
    w->points++;
    w->d = w->d + RICE_GRID_STEP;
}

/* Adds the point w->d. */
void bounded_step(bounded_walk *w) { bounded_add(w, rice_cheap_pdf(w->d, w->q)); }

/* Starts the cheap walk as the exact walk starts: past the zero prefix,
 * with exact terms up to the first non-zero one, d0.  False outside the
 * bounded walk's domain, or where the exact walk ends first or the walk
 * would leave the cheap density's range.  Every entry point starts so. */
bool bounded_start(bounded_walk *w, double *d0, const rice_params &pq, std::uint64_t limit) {
    if (!rice_bounded_domain(pq))
        return false;
    rice_sum e;
    rice_sum_start(&e, pq.nu, pq.sigma, limit);
    rice_sum_skip_zeros(&e, rice_params_prefix(pq));
    do {
        *d0 = e.d;
        if (rice_sum_step(&e) || !(e.d < RICE_CHEAP_X_END))
            return false;
    } while (e.s == 0);
    w->q = rice_cheap_setup(pq.nu, pq.sigma);
    w->d = e.d;
    w->lo = e.s;
    w->hi = e.s;
    w->points = 1;
    return true;
}

/* Upper bound on every sum the walk can reach within its work bound, from
 * the exact sum s0 at its first non-zero term d0, while the density rises
 * (see "No answer"); +inf where that is not known. */
double reach_while_rising(double s0, double d0, std::uint64_t limit, const rice_cheap_params &q,
                          double sigma) {
    const double asig = std::fabs(sigma);
    const double n = static_cast<double>(limit);
    const double x_end = d0 + GRID_STEP_MAX * n;
    if (limit > REACH_LIMIT_MAX || !(q.anu >= 2 * asig && x_end <= q.anu - asig))
        return INFINITY;
    const rice_cheap_point f = rice_cheap_pdf(x_end, q);
    /* The absolute parts, of f_e and of f~ against f, at the points up to
     * x_end: F2's grow with h, F1's with (x/s2) I0(z) <= (x/s2) e^z, taken
     * at z <= 15. */
    const double z = std::fmin((q.anu * x_end) / q.s2, RICE_CHEAP_Z_SERIES_END);
    const double d = RICE_CHEAP_D_SCALED * (f.h + 1) + 2 * RICE_CHEAP_D_SERIES * ((x_end / q.s2) * std::exp(z) + 1);
    const double per_point = TERM_PER_PDF * (f.pdf + d) + T_ABS;
    return (s0 + n * per_point) * REACH_MARGIN;
}

/* Bound on every sum the walk can reach within `limit` points from its
 * first non-zero term at d0, whose exact sum is s0; +inf where none is
 * proved. */
double reach_before_walk(double s0, double d0, std::uint64_t limit, const rice_cheap_params &q,
                         double nu, double sigma) {
    const double rising = reach_while_rising(s0, d0, limit, q, sigma);
    if (d0 != RICE_GRID_FIRST) /* the exact search's bound needs a term at 0.01 */
        return rising;
    return std::fmin(rising, rice_reach_bound(nu, sigma, limit));
}

/* Whether every term from the first non-zero one, at d0, on is rice_pdf's
 * own (z >= 70), where the bounds are the exact sums and the exact walk
 * gives them itself. */
bool same_as_exact_from(const bounded_walk &w, double d0) {
    return (w.q.anu * d0) / w.q.s2 >= RICE_CHEAP_Z_SAME;
}

/* Past this point every exact term is 0 (see "No answer"). */
double zero_from(const rice_cheap_params &q) {
    return q.anu + std::sqrt(X_ZERO_Q * q.s2) + X_ZERO_PAD;
}

/* The cheap densities of the next BLOCK points from w.d; those past where
 * the walk stops are formed for nothing. */
void bounded_block(const bounded_walk &w, rice_cheap_point fs[BLOCK]) {
    double xs[BLOCK];
    double g = w.d;
    for (int j = 0; j < BLOCK; j++) {
        xs[j] = g;
        g = g + RICE_GRID_STEP;
    }
    rice_cheap_block(w.q, xs, fs);
}

} // namespace

bool rice_bounded_domain(const rice_params &q) noexcept { return q.cheap && q.fp_default; }

rice_crossing rice_crossing_bounded(double p, const rice_params &pq,
                                    std::uint64_t limit) noexcept {
    bounded_walk w;
    double d0;
    if (!rice_level_positive(p) || !bounded_start(&w, &d0, pq, limit))
        return RICE_CROSSING_IS_OUTSIDE;

    double reached = NAN;
    if (w.lo >= p) {
        reached = d0;
    } else if (reach_before_walk(w.hi, d0, limit, w.q, pq.nu, pq.sigma) < p) {
        return RICE_CROSSING_IS_NONE;
    } else if (same_as_exact_from(w, d0)) { /* F3 throughout */
        return RICE_CROSSING_IS_OUTSIDE;
    }
    const double x_zero = zero_from(w.q);
    while (std::isnan(reached)) {
        rice_cheap_point fs[BLOCK];
        bounded_block(w, fs);
        for (int j = 0; j < BLOCK && std::isnan(reached); j++) {
            if (w.points == limit) /* the exact walk gives up here */
                return RICE_CROSSING_IS_NONE;
            if (!(w.d < RICE_CHEAP_X_END))
                return RICE_CROSSING_IS_OUTSIDE;
            const double d = w.d;
            bounded_add(&w, fs[j]);
            if (w.hi < p) {               /* S_k < p */
                if (d > x_zero)           /* and so is every later sum */
                    return RICE_CROSSING_IS_NONE;
            } else if (w.lo >= p) {       /* S_k >= p */
                reached = d;
            } else {                      /* undecided */
                return RICE_CROSSING_IS_UNDECIDED;
            }
        }
    }

    /* The scan's probe: the first one past the crossing.  The exact walk
     * sums every point below it, and must do so within its work bound. */
    const double hi = rice_scan_probe_after(reached);
    if (rice_scan_points_to_probe(reached, hi, w.points) > limit) /* where the sum might settle first */
        return RICE_CROSSING_IS_UNDECIDED;
    return {RICE_CROSSING_DECIDED, reached, hi, false};
}

std::size_t rice_crossing_bounded_levels(const double *p, std::size_t *order, std::size_t m,
                                         const rice_params &pq, double *y) noexcept {
    const std::uint64_t limit = RICE_WALK_MAX;
    bounded_walk w;
    double d0;
    if (!bounded_start(&w, &d0, pq, limit))
        return m; /* the exact walk for all */

    /* Levels beyond what the work bound lets the walk gather: NaN, as the
     * single search finds them, before it looks at z. */
    const double reach = reach_before_walk(w.hi, d0, limit, w.q, pq.nu, pq.sigma);
    while (m > 0 && p[order[m - 1]] > reach && !(p[order[m - 1]] <= w.lo))
        y[order[--m]] = NAN;
    if (same_as_exact_from(w, d0)) /* F3 throughout */
        return m; /* the exact walk for the rest */

    const double x_zero = zero_from(w.q);
    std::size_t next = 0, undecided = 0;
    double at = d0; /* the point just summed, and the result for it */
    double result = NAN;
    bool result_known = false;
    auto meet = [&]() { /* the levels the sums have decided at `at` */
        for (; next < m; next++) {
            const double q = p[order[next]];
            if (w.hi < q)
                return;
            if (w.lo >= q) {
                if (!result_known) { /* NaN marks the work bound's edge */
                    const double hi = rice_scan_probe_after(at);
                    result = (rice_scan_points_to_probe(at, hi, w.points) > limit)
                                 ? NAN
                                 : rice_quantile_bisect(at, hi);
                    result_known = true;
                }
                if (std::isnan(result))
                    order[undecided++] = order[next];
                else
                    y[order[next]] = result;
            } else {
                order[undecided++] = order[next];
            }
        }
    };
    meet();
    while (next < m) {
        rice_cheap_point fs[BLOCK];
        bounded_block(w, fs);
        for (int j = 0; j < BLOCK && next < m; j++) {
            if (w.points == limit) { /* the exact walk gives up here */
                for (; next < m; next++)
                    y[order[next]] = NAN;
                break;
            }
            if (!(w.d < RICE_CHEAP_X_END)) { /* the rest to the exact walk */
                for (; next < m; next++)
                    order[undecided++] = order[next];
                break;
            }
            at = w.d;
            result_known = false;
            bounded_add(&w, fs[j]);
            meet();
            if (next < m && at > x_zero && w.hi < p[order[next]]) { /* never reached */
                for (; next < m; next++)
                    y[order[next]] = NAN;
            }
        }
    }
    return undecided;
}

std::size_t rice_bounded_sums(const rice_params &pq, std::size_t n, double *points,
                              double *lo, double *hi) noexcept {
    bounded_walk w;
    double d0;
    if (!bounded_start(&w, &d0, pq, RICE_WALK_MAX) || same_as_exact_from(w, d0))
        return 0;
    std::size_t k = 0;
    if (n > 0) {
        points[0] = d0;
        lo[0] = w.lo;
        hi[0] = w.hi;
        k = 1;
    }
    for (; k < n && w.d < RICE_CHEAP_X_END; k++) {
        points[k] = w.d;
        bounded_step(&w);
        lo[k] = w.lo;
        hi[k] = w.hi;
    }
    return k;
}

std::size_t rice_crossing_bounded_table(const rice_params &pq, double until, std::size_t n,
                                        double *points, double *lo, double *hi,
                                        bool *settled) noexcept {
    *settled = false;
    bounded_walk w;
    double d0;
    if (n == 0 || !bounded_start(&w, &d0, pq, RICE_WALK_MAX) ||
        same_as_exact_from(w, d0)) /* outside, or F3 throughout */
        return 0;
    points[0] = d0;
    lo[0] = w.lo;
    hi[0] = w.hi;
    std::size_t k = 1;
    const double x_zero = zero_from(w.q);
    if (d0 > x_zero) {
        *settled = true;
        return k;
    }
    while (k < n && !(hi[k - 1] >= until)) {
        rice_cheap_point fs[BLOCK];
        bounded_block(w, fs);
        for (int j = 0; j < BLOCK && k < n && !(hi[k - 1] >= until); j++) {
            if (!(w.d < RICE_CHEAP_X_END))
                return k;
            const double d = w.d;
            bounded_add(&w, fs[j]);
            points[k] = d;
            lo[k] = w.lo;
            hi[k] = w.hi;
            k++;
            if (d > x_zero) { /* every later exact term is 0 */
                *settled = true;
                return k;
            }
        }
    }
    return k;
}
