/*
 * rice_quantiles(p, n, nu, sigma, y)
 *
 * Method: every rice_quantile(p, nu, sigma) for positive finite p is
 *   decided by the exact walk's running sums alone: the first grid point
 *   d_k where S_k >= p, the scan's first probe past it, hi_k, and the
 *   bisection of [hi_k - 0.2, hi_k].  How the levels are met is the
 *   cascade's choice (search/rice_cascade.cpp, rice_cascade_many): where
 *   few enough levels make one closed form each cheaper than the walk,
 *   each level by that closed form; where a closed form may decide
 *   answers past the walks' work bound, each level by the closed forms as
 *   rice_quantile tries them (the one walk would stop at the bound where a
 *   closed form answers).  Either way the levels they leave go to the
 *   walks below, as one batch (a decided level is the walk's answer
 *   already).  Else,
 *   for parameters in the bounded walk's domain, one table of its sums
 *   L_k <= S_k <= U_k, walked up to the largest level (at most
 *   TABLE_POINTS rows): each level is decided at the first row whose U_k
 *   reaches it where its L_k does too, or NaN where the table has passed
 *   the point from which every exact term is 0 below it, as the single
 *   search decides it; the rows' results are formed once each.  Where
 *   that leaves any level undecided (none of 10^6 uniform levels for
 *   each of ten (nu, sigma) tried, but a level on the settled sum
 *   itself), one exact walk serves all of p:
 *   - a walk that ends (settles, or stops with NaN) within TABLE_POINTS
 *     points from its first non-zero term is kept as a table of S_k and
 *     of the result for each k, and each p is looked up by bisection of
 *     the table: no sort, O(log TABLE_POINTS) per element;
 *   - a longer walk is met by the p in increasing order (indices sorted
 *     by p), each taking the result of the point where the sum reaches
 *     it: first the bounded walk (crossing/rice_bounded_walk.cpp), with its
 *     bounds on the exact sums, then, for the levels those bounds could not
 *     decide, the table and the exact walk that filled it, continued.
 *   Levels the single search proves out of reach before it walks (the
 *   bounded walk's bound, or rice_reach_bound) are NaN here at once too.
 *   Where the walk stops with NaN (the work bound, a NaN density, the grid
 *   stalling) at d_j, an answer whose probe hi_k lies past d_j is NaN, as
 *   the single search would find it, walking on to hi_k.
 *
 * Special cases:
 *   n = 0                   -> true, nothing written
 *   p <= 0                  -> rice_quantile(0, nu, sigma), computed once
 *   p NaN or +inf           -> NaN
 *   no working memory       -> false, y unspecified
 *   y == p                  -> in place, the same results
 *
 * Memory: where a closed form takes the levels first, nothing unless it
 *   leaves one, then 16 bytes a level for those it leaves; for the walks,
 *   the bounded walk's table (TABLE_POINTS points, bounds and results, 2
 *   MiB), then, where that does not decide them all, the exact walk's
 *   table (sums and results, 1 MiB) and, for long walks, n indices;
 *   nothing is kept between calls.
 *
 * Cost: the bounded walk's table, its cheap densities up to the largest
 *   level, plus O(log) per element; where it does not decide them all,
 *   one exact walk of at most TABLE_POINTS points plus O(log) per
 *   element; for longer walks the sort of the positive p, one bounded walk,
 *   the one a single search of the largest p makes, and the exact walk
 *   continued only as far as the levels it leaves undecided need.  So the
 *   call evaluates rice_pdf at most once per grid point, within the work
 *   bound of one walk, and its cheap densities likewise.
 *
 * Accuracy: bit for bit rice_quantile for each element
 *   (tests/search/rice_quantiles_test.cpp).
 */
#include "rice.h"

#include "crossing/rice_crossing.h"
#include "grid/rice_reach.h"
#include "grid/rice_scan.h"
#include "grid/rice_sum.h"
#include "host/rice_alloc.h"
#include "search/rice_cascade.h"
#include "search/rice_search.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

/* Grid points the table holds: a walk of 65536 points covers answers up to
 * 655 past where the density leaves zero. */
constexpr std::size_t TABLE_POINTS = 65536;

/* Past an answer the single search walks on to this probe before it
 * stops; the next probe never lies further than this past the answer
 * (0.2 rounded to the doubles below 2^47, whose ulp is at most 2^-6). */
constexpr double PROBE_REACH = 0.25;

/* The exact walk as the searches make it for a positive p. */
struct sweep {
    rice_sum w;
    bool final;
    bool bounded; /* the terms' bounds, in the IEEE default mode */
};

void sweep_start(sweep *s, const rice_params &q) {
    rice_sum_start(&s->w, q.nu, q.sigma);
    rice_sum_skip_zeros(&s->w, rice_params_prefix(q));
    s->final = false;
    s->bounded = q.fp_default;
}

/* Sums the next point; returns it. */
double sweep_step(sweep *s) {
    const double d = s->w.d;
    s->final = rice_sum_next(&s->w, s->bounded);
    return d;
}

/* The search's result for an answer at grid point d, given that the walk
 * stopped with NaN at `stop` (+inf if it did not): the scan's first probe
 * past d, hi, and the bisection below it, or NaN where the search would
 * meet that stop before its probe. */
double result_at(double d, double stop) {
    const double hi = rice_scan_probe_after(d);
    if (stop < hi)
        return NAN;
    return rice_quantile_bisect(d, hi);
}

/* The positive finite levels of p[0..n), `positive` of them; the others
 * are left alone.  False where the memory is refused. */
bool positive_levels(const double *p, std::size_t n, std::size_t positive,
                     const rice_params &q, double *y) {
    double *sums = static_cast<double *>(rice_scratch_alloc(2 * TABLE_POINTS * sizeof(double)));
    if (!sums)
        return false;
    double *results = sums + TABLE_POINTS;

    /* The walk, into the table while it fits. */
    sweep s;
    sweep_start(&s, q);
    std::size_t rows = 0;
    double stop = INFINITY;
    double *points = results; /* the points, until the results replace them */
    while (!s.final && rows < TABLE_POINTS) {
        const double d = sweep_step(&s);
        if (std::isnan(s.w.s)) {
            stop = d;
            break;
        }
        sums[rows] = s.w.s;
        points[rows] = d;
        rows++;
    }
    if (s.final) { /* the whole walk is in the table */
        for (std::size_t k = 0; k < rows; k++)
            results[k] = result_at(points[k], stop);
        for (std::size_t k = 0; k < n; k++) {
            if (!rice_level_positive(p[k]))
                continue;
            const double *at = std::lower_bound(sums, sums + rows, p[k]);
            y[k] = (at == sums + rows) ? NAN : results[at - sums];
        }
        rice_scratch_free(sums);
        return true;
    }

    /* A longer walk (the table full, the sum finite and not final): the
     * positive p in increasing order.  The bounded walk decides most; the
     * exact walk goes on from the table's end for the rest, met as the
     * sum reaches them, so that no grid point is evaluated twice.  Until
     * the walk is past an answer's probe, y holds the answer's grid
     * point. */
    std::size_t *order = static_cast<std::size_t *>(rice_scratch_alloc(positive * sizeof *order));
    if (!order) {
        rice_scratch_free(sums);
        return false;
    }
    std::size_t m = 0;
    for (std::size_t k = 0; k < n; k++)
        if (rice_level_positive(p[k]))
            order[m++] = k;
    std::sort(order, order + m, [p](std::size_t a, std::size_t b) { return p[a] < p[b]; });
    m = rice_crossing_bounded_levels(p, order, m, q, y); /* what it left undecided */
    /* The single search's bound where the walk's first term, at the grid's
     * first point, is non-zero (no sum in the table is final). */
    const double reach = (points[0] == RICE_GRID_FIRST && sums[0] > 0)
                             ? rice_reach_bound(q.nu, q.sigma, s.w.limit)
                             : INFINITY;
    while (m > 0 && p[order[m - 1]] > reach && p[order[m - 1]] > sums[0])
        y[order[--m]] = NAN; /* out of reach within the work bound */
    std::size_t next = 0;    /* first p not yet reached */
    std::size_t pending = 0; /* first reached p whose probe the walk may not have passed */
    for (; next < m && p[order[next]] <= sums[rows - 1]; next++)
        y[order[next]] = points[std::lower_bound(sums, sums + rows, p[order[next]]) - sums];
    rice_scratch_free(sums);
    while ((next < m || pending < next) && !s.final) {
        if (s.bounded) {
            /* The block's plain steps, the sum in a register, up to the
             * first that reaches the next level.  Their points need no
             * test for NaN, and the pending levels they pass are settled
             * by the next step's point as by theirs. */
            const bool check = next < m;
            const double at = rice_sum_run_bounded(&s.w, check ? p[order[next]] : 0.0, check);
            for (; !std::isnan(at) && next < m && p[order[next]] <= s.w.s; next++)
                y[order[next]] = at;
        }
        const double d = sweep_step(&s);
        if (std::isnan(s.w.s)) {
            stop = d;
            break;
        }
        for (; pending < next && y[order[pending]] + PROBE_REACH <= d; pending++)
            y[order[pending]] = result_at(y[order[pending]], INFINITY);
        for (; next < m && p[order[next]] <= s.w.s; next++)
            y[order[next]] = d;
    }
    for (; pending < next; pending++)
        y[order[pending]] = result_at(y[order[pending]], stop);
    for (; next < m; next++) /* never reached */
        y[order[next]] = NAN;
    rice_scratch_free(order);
    return true;
}

/* Where the rows are fewer than this many times the levels, every row's
 * result is formed ahead, a bisection each; else only those that a level
 * needs, each with its own probe (about eight times the cost). */
constexpr std::size_t EAGER_ROWS_PER_LEVEL = 8;

/* How a table of the bounded walk's sums served the levels. */
enum table_outcome { TABLE_DONE, TABLE_NOT_DONE, TABLE_NO_MEMORY };

/* Every positive finite level from one table of the bounded walk's sums
 * (crossing/rice_bounded_walk.cpp), walked up to the largest level: each
 * level is decided at the first row whose U_k reaches it, where its L_k
 * does too, or NaN where the table has settled below it, as the single
 * search decides it.  The rows are fewer than TABLE_POINTS, so every
 * answer's probe lies within the work bound, and inside the bounded walk's
 * domain no density is NaN.  Where any level is left undecided
 * (TABLE_NOT_DONE) the exact walk gives them all. */
table_outcome bounded_table_levels(const double *p, std::size_t n, const rice_params &q,
                                   double *y) {
    double top = 0;
    for (std::size_t k = 0; k < n; k++)
        if (rice_level_positive(p[k]) && p[k] > top)
            top = p[k];
    double *points =
        static_cast<double *>(rice_scratch_alloc(4 * TABLE_POINTS * sizeof(double)));
    if (!points)
        return TABLE_NO_MEMORY;
    double *lo = points + TABLE_POINTS, *hi = lo + TABLE_POINTS, *results = hi + TABLE_POINTS;
    bool settled;
    const std::size_t rows =
        rice_crossing_bounded_table(q, top, TABLE_POINTS, points, lo, hi, &settled);
    /* The row deciding q; NONE for NaN, UNDECIDED for the exact walk. */
    const std::ptrdiff_t NONE = -1, UNDECIDED = -2;
    auto row_of = [&](double q) -> std::ptrdiff_t {
        const std::ptrdiff_t j = std::lower_bound(hi, hi + rows, q) - hi;
        if (j == static_cast<std::ptrdiff_t>(rows))
            return settled ? NONE : UNDECIDED;
        return lo[j] >= q ? j : UNDECIDED;
    };
    /* Each row's result once: all of them ahead where the rows are few
     * against the levels, else when a level first needs it (results are
     * positive, so -1 marks a row not yet needed). */
    auto result_of = [&](std::ptrdiff_t j) {
        if (results[j] < 0)
            results[j] = result_at(points[j], INFINITY);
        return results[j];
    };
    if (rows < EAGER_ROWS_PER_LEVEL * n) {
        /* The rows are consecutive grid points, less than a probe step
         * apart (a grid step is at most 2^-6 below 2^46, and fl(h + 0.2)
         * exceeds h + 0.19), so each one's probe is the last one's or the
         * probe after it: the scan's own sequence. */
        double hi_j = rice_scan_probe_after(points[0]);
        for (std::size_t j = 0; j < rows; j++) {
            if (!(points[j] < hi_j))
                hi_j = hi_j + RICE_SCAN_STEP;
            results[j] = rice_quantile_bisect(points[j], hi_j);
        }
    } else {
        std::fill(results, results + rows, -1.0);
    }
    /* In place, every level is checked first, so that p stays whole until
     * nothing can fail; otherwise what one pass wrote before an undecided
     * level is written again by the exact walk. */
    bool all = rows > 0;
    for (int pass = (y == p) ? 0 : 1; pass < 2 && all; pass++) {
        for (std::size_t k = 0; k < n && all; k++) {
            if (!rice_level_positive(p[k]))
                continue;
            const std::ptrdiff_t j = row_of(p[k]);
            if (j == UNDECIDED)
                all = false;
            else if (pass == 1)
                y[k] = (j == NONE) ? NAN : result_of(j);
        }
    }
    rice_scratch_free(points);
    return all ? TABLE_DONE : TABLE_NOT_DONE;
}

/* The walks for the positive finite levels of p (their count `positive`),
 * as rice_quantile's walks find them: the bounded walk's table, then the
 * one exact walk. */
bool walk_levels(const double *p, std::size_t n, std::size_t positive, const rice_params &q,
                 double *y) {
    const table_outcome t = bounded_table_levels(p, n, q, y);
    return t != TABLE_NO_MEMORY &&
           (t != TABLE_NOT_DONE || positive_levels(p, n, positive, q, y));
}

/* The levels a closed form leaves (rest[0..m), copied aside before y is
 * written, so that in place works too, their elements where[0..m)) by
 * one batch of the walks, as rice_quantile walks each of them. */
bool walk_rest(double *rest, const std::size_t *where, std::size_t m, const rice_params &q,
               double *y) {
    if (m == 0)
        return true;
    if (!walk_levels(rest, m, m, q, rest))
        return false;
    for (std::size_t j = 0; j < m; j++)
        y[where[j]] = rest[j];
    return true;
}

/* Each positive finite level by the closed form of row `t`, or, where t
 * is NULL, by the cascade's closed forms as rice_quantile tries them
 * (where a closed form may answer past the work bound), each as
 * rice_quantile finds it; the levels they leave by the walks
 * (walk_rest). */
bool closed_then_walks(const double *p, std::size_t n, std::size_t positive,
                       const rice_tier *t, const rice_params &q, double *y) {
    double *rest = nullptr;
    std::size_t *where = nullptr;
    std::size_t m = 0;
    bool ok = true;
    for (std::size_t k = 0; ok && k < n; k++) {
        if (!rice_level_positive(p[k]))
            continue;
        const rice_crossing c =
            t ? t->cross(p[k], q, RICE_WALK_MAX) : rice_cascade_closed(p[k], q);
        if (c.kind != RICE_CROSSING_UNDECIDED) {
            y[k] = rice_crossing_result(c);
            continue;
        }
        if (!rest) { /* the first level left to the walks: room for them all */
            rest = static_cast<double *>(
                rice_scratch_alloc(positive * (sizeof *rest + sizeof *where)));
            ok = rest != nullptr;
            if (!ok)
                break;
            where = reinterpret_cast<std::size_t *>(rest + positive);
        }
        rest[m] = p[k];
        where[m++] = k;
    }
    ok = ok && walk_rest(rest, where, m, q, y);
    rice_scratch_free(rest);
    return ok;
}

/* The same for a row whose levels share their work (t->cross_many): the
 * positive finite levels in increasing order, each left undecided asked
 * of t->cross, the rest walked. */
bool closed_many_then_walks(const double *p, std::size_t n, std::size_t positive,
                            const rice_tier &t, const rice_params &q, double *y) {
    /* the levels' elements, in increasing order of level; the levels; their
     * crossings */
    const std::size_t each = sizeof(std::size_t) + sizeof(double) + sizeof(rice_crossing);
    void *block = rice_scratch_alloc(positive * each);
    if (!block)
        return false;
    rice_crossing *cross = static_cast<rice_crossing *>(block);
    double *level = reinterpret_cast<double *>(cross + positive);
    std::size_t *order = reinterpret_cast<std::size_t *>(level + positive);
    std::size_t m = 0;
    for (std::size_t k = 0; k < n; k++)
        if (rice_level_positive(p[k]))
            order[m++] = k;
    std::sort(order, order + m, [p](std::size_t a, std::size_t b) { return p[a] < p[b]; });
    for (std::size_t i = 0; i < m; i++)
        level[i] = p[order[i]];
    t.cross_many(level, m, q, cross);
    /* the levels left for the walks move to the front of level and order */
    std::size_t left = 0;
    for (std::size_t i = 0; i < m; i++) {
        rice_crossing c = cross[i];
        if (c.kind == RICE_CROSSING_UNDECIDED)
            c = t.cross(level[i], q, RICE_WALK_MAX);
        if (c.kind != RICE_CROSSING_UNDECIDED) {
            y[order[i]] = rice_crossing_result(c);
        } else {
            level[left] = level[i];
            order[left++] = order[i];
        }
    }
    const bool ok = walk_rest(level, order, left, q, y);
    rice_scratch_free(block);
    return ok;
}

} // namespace

bool rice_quantiles(const double *p, std::size_t n, double nu, double sigma,
                    double *y) noexcept {
    /* NaN and +inf first, and a count of the positive finite levels.
     * y may be p itself: each element is read before its own result is
     * written, NaN stays NaN, and the levels p <= 0 are written last, when
     * every other element holds NaN or a result, which is positive. */
    std::size_t positive = 0;
    bool have_zero = false;
    for (std::size_t k = 0; k < n; k++) {
        if (rice_level_positive(p[k]))
            positive++;
        else if (p[k] <= 0)
            have_zero = true;
        else
            y[k] = NAN;
    }
    if (positive > 0) {
        const rice_params q = rice_params_of(nu, sigma);
        const rice_many_choice way = rice_cascade_many(static_cast<double>(positive), q);
        const rice_tier *t = way.way == RICE_MANY_TIER ? way.tier : nullptr;
        const bool done = way.way == RICE_MANY_WALK ? walk_levels(p, n, positive, q, y)
                          : t && t->cross_many && positive > 1
                              ? closed_many_then_walks(p, n, positive, *t, q, y)
                              : closed_then_walks(p, n, positive, t, q, y);
        if (!done)
            return false;
    }
    if (have_zero) {
        const double at_zero = rice_quantile(0.0, nu, sigma);
        for (std::size_t k = 0; k < n; k++)
            if (p[k] <= 0)
                y[k] = at_zero;
    }
    return true;
}
