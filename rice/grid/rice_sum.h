/*
 * rice_sum.h - the running rectangle-rule sum along the grid, which the
 * exact walk, rice_cdf and rice_quantiles take (internal to the rice
 * library).
 *
 * The grid is 0.01, 0.02, ..., each point made by adding 0.01 to the one
 * before in double arithmetic, so the points drift from the exact
 * multiples; the sum adds 0.01 * rice_pdf(d) in increasing order of d.
 * Both users walk the same points in the same order, so a cumulative
 * value read from the walk is bit-identical to a fresh rice_cdf call.
 *
 * rice_sum_step also tells when the sum can no longer change.  Above
 * |nu| + |sigma| the density falls (its log-derivative is below
 * (sigma^2 + |nu| x - x^2)/(x sigma^2) <= 0 there, as I1/I0 < 1), so every
 * later term is below the current term t, up to the density's own rounding
 * error of a relative 1e-12.  Once s + 2t == s there, adding any later
 * finite term leaves s unchanged (rounding is monotone): the sum has
 * settled.  The factor 2 covers the density's rounding.  Rounding upward
 * that test holds only for t = +0 or s = +inf, and neither proves the
 * later terms 0: a term flushed to +0 (FTZ) may be followed by a positive
 * one of the scaled form, and an infinite sum may still turn NaN.  So
 * there the walk never settles (w->settles, read from the host's mode
 * when the walk starts), as a sum of positive terms rounded upward would
 * not anyway.  It is final only
 * if no later grid point can have a NaN density, which would turn the sum
 * NaN: with sigma tiny, x/s2 or z = |nu| x/s2 overflows further along, and
 * rice_pdf is NaN there (0 * inf in the series branch, z infinite in the
 * scaled one).  Both grow with x, so the first point where either
 * overflows is found once per walk (rice_sum.cpp); a settled walk with such
 * a point ahead is not final: it moves past the points before it, which
 * cannot change the sum, and evaluates the density there (see
 * rice_sum_settle).  For every ordinary sigma two divisions at the grid's
 * end show that nothing overflows, and the settled sum is final at once.
 * A NaN sum is final too, and a grid that no longer advances
 * (d + 0.01 == d) would never reach the end of any walk, so it makes the
 * sum NaN (a settled sum that meets the stall is final).
 *
 * Two things keep every walk short.  rice_sum_skip_zeros moves a fresh
 * walk past the grid points whose terms are provably +0 (rice_prefix.cpp),
 * to the same accumulated grid point the plain walk would reach
 * (rice_grid.cpp); the sum there is the same +0.  And a walk evaluates at
 * most `limit` grid points from its first non-zero term on (RICE_WALK_MAX
 * unless a test asks for less); the point past that makes the sum NaN.
 */
#ifndef TESSARY_RICE_SUM_H
#define TESSARY_RICE_SUM_H

#include "density/rice_pdf_bounds.h"
#include "grid/rice_grid.h"
#include "grid/rice_prefix.h"
#include "host/rice_fp_mode.h"
#include "rice.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

/* Grid points one walk evaluates from its first non-zero term on: an
 * answer 10^8 points past it, plus the at most 20 points up to the scan's
 * next probe, with room to spare.  In x that is 10^6 from where the
 * density first leaves 0. */
constexpr std::uint64_t RICE_WALK_MAX = 100000000 + 100;

/* The walk's term at the grid point d: what each step adds. */
inline double rice_sum_term(double d, double nu, double sigma) {
    return rice_pdf(d, nu, sigma) * RICE_GRID_WEIGHT;
}

struct rice_sum {
    double nu, sigma;
    double falling;      /* the density only falls above this point */
    bool settles;        /* the settle test may end the walk: not rounding upward */
    double d;            /* next grid point, not yet summed */
    double s;            /* sum over the grid points below d */
    std::uint64_t limit; /* points allowed from the first non-zero term */
    std::uint64_t left;  /* of those, not yet evaluated */
    bool settled;        /* s can no longer change, except to NaN */
    double nan_x, nan_z; /* once settled: the first x where x/s2, and where
                            z, overflows (+inf: none up to the grid's end) */
    /* The terms' bounds formed ahead (rice_sum_step_bounded): at the
     * points ahead_d[ahead_at .. ahead_n), with whether each has them;
     * never at a point from ahead_end on, where the caller stops (+inf
     * where it does not say). */
    double ahead_end;
    int ahead_at, ahead_n, ahead_size; /* the next block's size */
    double ahead_d[RICE_PDF_BOUNDS_BLOCK], ahead_lo[RICE_PDF_BOUNDS_BLOCK],
        ahead_hi[RICE_PDF_BOUNDS_BLOCK];
    bool ahead_ok[RICE_PDF_BOUNDS_BLOCK];
};

/* Past every grid point: the grid stalls just above 2^47. */
constexpr double RICE_SUM_X_END = 0x1p48;

/* The slow part of a settle where some x/s2 or z overflows before the
 * grid's end (rice_sum.cpp), d the point just summed: moves w->d past the
 * points that cannot change the sum, to the first one that might turn it
 * NaN.  Returns true where none is left (the sum is final). */
bool rice_sum_settle(rice_sum *w, double d) noexcept;

/* Starts the walk before the first grid point, with the sum 0. */
inline void rice_sum_start(rice_sum *w, double nu, double sigma,
                           std::uint64_t limit = RICE_WALK_MAX) {
    w->nu = nu;
    w->sigma = sigma;
    w->falling = std::fabs(nu) + std::fabs(sigma);
    w->settles = !rice_fp_mode_rounds_up();
    w->d = RICE_GRID_FIRST;
    w->s = 0.0;
    w->limit = limit;
    w->left = limit;
    w->settled = false;
    w->nan_x = NAN;
    w->nan_z = NAN;
    w->ahead_end = INFINITY;
    w->ahead_at = 0;
    w->ahead_n = 0;
    w->ahead_size = 1;
}

/* Moves a fresh walk to the last grid point at or below the zero prefix
 * pf (rice_zero_prefix of the walk's nu and sigma), or to the point where
 * the grid stalls if that comes first.  Every point passed over has a zero
 * term, so the sum stays +0: the points of the gap between the prefix's
 * two stretches are evaluated to make sure. */
inline void rice_sum_skip_zeros(rice_sum *w, const rice_prefix &pf) {
    if (!(pf.first >= w->d))
        return;
    double d = rice_grid_skip(w->d, RICE_GRID_STEP, pf.first, nullptr);
    w->d = d;
    if (!(pf.second > pf.first))
        return;
    while (d <= pf.gap_end) { /* d has a zero term; so far, every point before it */
        const double next = d + RICE_GRID_STEP;
        if (next == d || !(rice_sum_term(next, w->nu, w->sigma) == 0))
            return; /* stalled, or a non-zero term: the walk goes on from d */
        d = next;
        w->d = d;
    }
    if (pf.second >= d)
        w->d = rice_grid_skip(d, RICE_GRID_STEP, pf.second, nullptr);
}

inline void rice_sum_skip_zeros(rice_sum *w) {
    rice_sum_skip_zeros(w, rice_zero_prefix(w->nu, w->sigma));
}

/* The grid point of a walk's first non-zero term, as a fresh walk finds
 * it: past the zero prefix pf, then term by term, at most `scan` points;
 * false where none is found so (or the grid stalls first). */
inline bool rice_sum_first_term(double nu, double sigma, const rice_prefix &pf, int scan,
                                double *first) {
    rice_sum w;
    rice_sum_start(&w, nu, sigma);
    rice_sum_skip_zeros(&w, pf);
    double d = w.d;
    for (int n = 0; rice_sum_term(d, nu, sigma) == 0; n++) {
        const double next = d + RICE_GRID_STEP;
        if (n == scan || next == d)
            return false;
        d = next;
    }
    *first = d;
    return true;
}

/* Adds the term t of the point w->d to the sum and moves w->d to the
 * next point.  Returns true once w->s can no longer change. */
inline bool rice_sum_step_with(rice_sum *w, double t) {
    const double d = w->d;
    if (t != 0 || w->left < w->limit) { /* counting from the first non-zero term */
        if (w->left == 0) { /* the work bound */
            w->s = NAN;
            return true;
        }
        w->left--;
    }
    const double s = t + w->s;
    w->s = s;
    w->d = d + RICE_GRID_STEP;
    if (std::isnan(s))
        return true;
    if (d > w->falling && s + (t + t) == s && w->settles) { /* past |nu| + |sigma|, settled */
        if (!w->settled) {
            w->settled = true;
            const double s2 = w->sigma * w->sigma; /* |nu|, |sigma| < 2^47 here */
            if (RICE_SUM_X_END / s2 < INFINITY &&
                (std::fabs(w->nu) * RICE_SUM_X_END) / s2 < INFINITY)
                return true; /* no NaN density ahead: final */
        }
        return rice_sum_settle(w, d);
    }
    if (w->d == d) { /* d >= 2^47: the grid has stalled */
        w->s = NAN;
        return true;
    }
    return false;
}

/* Adds the point w->d to the sum and moves w->d to the next point.
 * Returns true once w->s can no longer change. */
inline bool rice_sum_step(rice_sum *w) {
    return rice_sum_step_with(w, rice_sum_term(w->d, w->nu, w->sigma));
}

/* rice_sum_step, bit for bit, with the term known only as lo <= t <= hi
 * (rice_pdf_bounds) wherever that fixes every outcome of the step: each
 * depends on t monotonically, through fl(t + s), fl(s' + 2t) == s' and t
 * != 0, so equal outcomes at both ends are the outcomes at t.  Elsewhere
 * the term is evaluated.  Round to nearest only (rice_pdf_bounds).  The
 * bounds of the next points below w->ahead_end are formed together
 * (rice_pdf_bounds_block) at the points the steps make, and taken while
 * the walk reaches them in turn: one point first, then twice as many a
 * block up to RICE_PDF_BOUNDS_BLOCK, so that a walk that ends early has
 * formed at most as many bounds again as it took. */
inline bool rice_sum_step_bounded(rice_sum *w) {
    if (!(w->ahead_at < w->ahead_n && w->ahead_d[w->ahead_at] == w->d)) {
        double d = w->d;
        int n = 0;
        do {
            w->ahead_d[n++] = d;
            d = d + RICE_GRID_STEP;
        } while (n < w->ahead_size && d < w->ahead_end);
        w->ahead_size = std::min(2 * w->ahead_size, RICE_PDF_BOUNDS_BLOCK);
        rice_pdf_bounds_block(w->ahead_d, n, w->nu, w->sigma, w->ahead_lo, w->ahead_hi,
                              w->ahead_ok);
        w->ahead_at = 0;
        w->ahead_n = n;
    }
    const int j = w->ahead_at++;
    const double lo = w->ahead_lo[j], hi = w->ahead_hi[j];
    if (w->ahead_ok[j]) {
        const double t_lo = lo * RICE_GRID_WEIGHT, t_hi = hi * RICE_GRID_WEIGHT;
        const double s = t_lo + w->s;
        if (s == t_hi + w->s && (t_lo > 0 || t_hi == 0) &&
            (!(w->d > w->falling && w->settles) ||
             (s + (t_lo + t_lo) == s) == (s + (t_hi + t_hi) == s)))
            return rice_sum_step_with(w, t_lo);
    }
    return rice_sum_step(w);
}

/* rice_sum_step_bounded's steps over the block formed ahead, while its
 * bounds fix them and each step is plain: a term above 0 within the work
 * bound, no settle test that could pass (fl(s + 2 t_lo) != s, and so for
 * every t in the bounds, rounding being monotone), the grid not stalled.
 * The same operations in the same order as rice_sum_step_bounded and
 * rice_sum_step_with, with the walk's state in locals and no call, so
 * that the sum stays in a register.  Stops before the first step that is
 * not so (rice_sum_step_bounded takes it), or, where `check`, after the
 * first step whose sum reaches p, whose point it returns (NaN where
 * none). */
inline double rice_sum_run_bounded(rice_sum *w, double p, bool check) {
    double s = w->s, d = w->d;
    std::uint64_t left = w->left;
    int j = w->ahead_at;
    double reached = NAN;
    const bool settle_test = w->settles;
    const double falling = w->falling;
    while (j < w->ahead_n && w->ahead_d[j] == d && w->ahead_ok[j] && left > 0) {
        const double t_lo = w->ahead_lo[j] * RICE_GRID_WEIGHT;
        const double t_hi = w->ahead_hi[j] * RICE_GRID_WEIGHT;
        const double next_s = t_lo + s;
        if (!(next_s == t_hi + s && t_lo > 0))
            break;
        if (d > falling && settle_test && next_s + (t_lo + t_lo) == next_s)
            break;
        const double next_d = d + RICE_GRID_STEP;
        if (next_d == d)
            break;
        left--;
        s = next_s;
        j++;
        const double at = d;
        d = next_d;
        if (check && s >= p) {
            reached = at;
            break;
        }
    }
    w->s = s;
    w->d = d;
    w->left = left;
    w->ahead_at = j;
    return reached;
}

/* The walks' step: by the terms' bounds where `bounded` (the IEEE default
 * mode, which the caller has read), else every term evaluated. */
inline bool rice_sum_next(rice_sum *w, bool bounded) {
    return bounded ? rice_sum_step_bounded(w) : rice_sum_step(w);
}

#endif
