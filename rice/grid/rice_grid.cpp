/*
 * rice_grid_skip(g, c, target, steps), rice_grid_advance(g, c, n, steps)
 *
 * Method: inside one binade [2^(e-1), 2^e) every double is M*U with U =
 *   2^(e-53) and M an integer in [2^52, 2^53).  The exact sum M*U + c is
 *   (M + q)*U with q = c/U.  When q is not a half-integer, its nearest
 *   integer N is unique, and as long as M + N + 1 <= 2^53 the sum stays
 *   below (M + N + 1/2)*U < 2^e, where the doubles are exactly the
 *   multiples of U: round-to-nearest gives (M + N)*U.  So k further
 *   additions land on (M + k*N)*U, provided M + k*N + 1 <= 2^53; that is
 *   integer arithmetic, done in one go.  Additions that cross a binade
 *   edge, and those in a binade where q is a half-integer (a tie, rounded
 *   to even, so N alternates), are made one at a time, in double
 *   arithmetic, as the walk itself makes them.  In a host's directed
 *   rounding mode the sum rounds to floor(M + q) or ceil(M + q) instead,
 *   again M plus an N that does not depend on M while the result stays
 *   in the binade (M + N <= 2^53 - 1): so N is taken from the first
 *   addition, made in the host's mode, and the jumps follow that mode's
 *   walk; the grid below 1, made once at compile time to nearest, is
 *   taken only in the default mode (host/rice_fp_mode.cpp).
 *
 * Special cases:
 *   fl(g + c) > target         -> g, 0 steps
 *   the sequence stalls        -> the element e with fl(e + c) == e
 *   g below 1                  -> plain additions up to 1 (at most 1/c)
 *   rice_grid_advance          -> the same jumps, capped at n additions
 *                                 in all (target +inf)
 *
 * Cost: a few integer operations per binade, at most ~60 binades, plus the
 *   plain additions below 1.  The sum's grid and the scan's probes, each
 *   from its first element, start at the first element of the target's
 *   binade, made once at compile time by the same steps (grid_marks), in
 *   the default mode: one binade's jump then.  For c = 0.01 and c = 0.2 the tie binades,
 *   [2^-6, 2^-5) and [2^-1, 1), lie below 1 (0.01 is an odd multiple of
 *   2^-59, 0.2 of 2^-54).  Checked against plain accumulation across
 *   every binade of the grid in tests/grid/rice_walk_test.cpp.
 */
#include "grid/rice_grid.h"

#include "host/rice_fp_mode.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

/* Below this the sequence is advanced one addition at a time. */
constexpr double SKIP_FROM = 1.0;
/* 2^53: M stays below it inside a binade. */
constexpr std::uint64_t MANTISSA_END = std::uint64_t{1} << 53;
constexpr double MANTISSA_END_D = 0x1p53;
/* Caps target/U; any value above MANTISSA_END would do. */
constexpr double TARGET_CAP = 0x1p62;
/* Twice the exponent bias, 2046: 2^-E has the biased exponent
 * 2046 - (E + 1023). */
constexpr std::uint64_t BIAS_2 = 2046;

double from_bits(std::uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

} // namespace

namespace {

/* Binades [2^e, 2^(e+1)) with a mark, e = 0 .. MARK_BINADES - 1: up to
 * 2^47, where the grid stalls. */
constexpr int MARK_BINADES = 47;

/* The first element at or above 2^e of a sequence from its first element,
 * and the additions to it. */
struct grid_mark {
    double g;
    std::uint64_t steps;
};
struct grid_marks {
    grid_mark at[MARK_BINADES];
    int count; /* binades marked: up to the first where no progression runs */
};

/* The marks of the sequence first, fl(first + c), ..., made as the walk
 * below makes it to nearest: plain additions up to 1, then in each binade
 * the progression (M + i N) U while M + i N <= 2^53 - 1, then plain
 * additions to the next binade.  Stops at a tie binade or a step below
 * one ulp, which the walk takes one addition at a time. */
constexpr grid_marks make_marks(double first, double c) {
    grid_marks r{};
    double g = first, ulp = 0x1p-52; /* the ulp of [1, 2) */
    std::uint64_t n = 0;
    while (g < SKIP_FROM) {
        g = g + c;
        n++;
    }
    double edge = 1;
    for (int e = 0; e < MARK_BINADES; e++, ulp = 2 * ulp, edge = 2 * edge) {
        r.at[e] = {g, n};
        r.count = e + 1;
        const double q = c / ulp;
        const std::uint64_t step = static_cast<std::uint64_t>(q + 0.5);
        if (q - static_cast<double>(static_cast<std::uint64_t>(q)) == 0.5 || step < 1)
            break;
        const std::uint64_t m = static_cast<std::uint64_t>(g / ulp);
        const std::uint64_t k = (MANTISSA_END - 1 - m) / step; /* further elements */
        g = static_cast<double>(m + k * step) * ulp;
        n += k;
        while (g < 2 * edge) {
            g = g + c;
            n++;
        }
    }
    return r;
}
constexpr grid_marks GRID_MARKS = make_marks(RICE_GRID_FIRST, RICE_GRID_STEP);
constexpr grid_marks SCAN_MARKS = make_marks(RICE_SCAN_FIRST, RICE_SCAN_STEP);

/* rice_grid_skip, stopping also after max_steps additions. */
double grid_walk(double g, double c, double target, std::uint64_t max_steps,
                 std::uint64_t *steps) {
    std::uint64_t count = 0;
    const grid_marks *marks = (g == RICE_GRID_FIRST && c == RICE_GRID_STEP)   ? &GRID_MARKS
                              : (g == RICE_SCAN_FIRST && c == RICE_SCAN_STEP) ? &SCAN_MARKS
                                                                              : nullptr;
    if (marks && SKIP_FROM <= target && marks->at[0].steps <= max_steps &&
        rice_fp_mode_default()) { /* the marks were made to nearest */
        /* The last mark at or below the target, within max_steps. */
        int e = std::ilogb(target);
        e = e < marks->count - 1 ? e : marks->count - 1;
        while (e > 0 && !(marks->at[e].g <= target && marks->at[e].steps <= max_steps))
            e--;
        if (marks->at[e].g <= target) {
            g = marks->at[e].g;
            count = marks->at[e].steps;
        }
    }
    for (;;) {
        const double next = g + c;
        if (next > target || next == g || count == max_steps)
            break;
        if (g < SKIP_FROM) { /* plain additions, the binade's sums unneeded */
            g = next;
            count++;
            continue;
        }
        const rice_grid_binade bn = rice_grid_binade_at(g, c);
        const std::uint64_t m = bn.m, step = bn.step;
        std::uint64_t k = bn.count > 0 ? bn.count - 1 : 0; /* to the binade's edge */
        k = (max_steps - count < k) ? max_steps - count : k;
        /* The target limits the jump only where t = target/U lies below
         * where it would land, M + k N (exact, below 2^53): for an integer
         * L, floor(t) < L exactly when t < L. */
        const double t = target * bn.inv_ulp;
        if (k > 0 && t < static_cast<double>(m + k * step)) {
            const double whole = std::floor(std::fmin(t, TARGET_CAP));
            const std::uint64_t to_target = (static_cast<std::uint64_t>(whole) - m) / step;
            k = to_target < k ? to_target : k;
        }
        if (k == 0) { /* near the binade's edge, or a tie binade */
            g = next;
            count++;
            continue;
        }
        g = static_cast<double>(m + k * step) * bn.ulp; /* exact: below 2^53 */
        count += k;
    }
    if (steps)
        *steps = count;
    return g;
}

} // namespace

rice_grid_binade rice_grid_binade_at(double g, double c) noexcept {
    /* g >= 1 is normal: its biased exponent b gives U = 2^(b - 1075) and
     * 1/U = 2^(1075 - b), both normal below 2^48, and scaling by them is
     * exact. */
    std::uint64_t bits;
    std::memcpy(&bits, &g, sizeof bits);
    const std::uint64_t b = bits >> 52;
    rice_grid_binade bn;
    bn.ulp = from_bits((b - 52) << 52);
    bn.inv_ulp = from_bits((BIAS_2 + 52 - b) << 52);
    bn.m = static_cast<std::uint64_t>(g * bn.inv_ulp); /* exact integer */
    const double q = c * bn.inv_ulp;                     /* c / U, exact */
    const double next = g + c;
    bn.count = 0;
    bn.step = 0;
    if (q - std::floor(q) == 0.5)
        return bn; /* a tie binade */
    if (!(next * bn.inv_ulp < MANTISSA_END_D)) { /* g is the binade's last */
        bn.step = static_cast<std::uint64_t>(std::floor(q + 0.5));
        bn.count = bn.step >= 1 ? 1 : 0;
        return bn;
    }
    /* N from the first addition, made in the host's rounding mode: next - g
     * is exact (both multiples of U in one binade). */
    const double n = (next - g) * bn.inv_ulp;
    if (n >= 1) {
        bn.step = static_cast<std::uint64_t>(n);
        bn.count = (MANTISSA_END - 1 - bn.m) / bn.step + 1;
    }
    return bn;
}

double rice_grid_skip(double g, double c, double target, std::uint64_t *steps) noexcept {
    return grid_walk(g, c, target, UINT64_MAX, steps);
}

double rice_grid_advance(double g, double c, std::uint64_t n, std::uint64_t *steps) noexcept {
    return grid_walk(g, c, INFINITY, n, steps);
}
