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
 *   plain additions below 1.  For c = 0.01 and c = 0.2 the tie binades,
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

/* The sum's grid below 1, made once: its first point at or above 1 and
 * the additions from 0.01 to it. */
constexpr double grid_past_one() {
    double g = RICE_GRID_FIRST;
    while (g < SKIP_FROM)
        g = g + RICE_GRID_STEP;
    return g;
}
constexpr std::uint64_t grid_steps_past_one() {
    double g = RICE_GRID_FIRST;
    std::uint64_t n = 0;
    for (; g < SKIP_FROM; n++)
        g = g + RICE_GRID_STEP;
    return n;
}
constexpr double GRID_PAST_ONE = grid_past_one();
constexpr std::uint64_t GRID_STEPS_PAST_ONE = grid_steps_past_one();

/* rice_grid_skip, stopping also after max_steps additions. */
double grid_walk(double g, double c, double target, std::uint64_t max_steps,
                 std::uint64_t *steps) {
    std::uint64_t count = 0;
    if (g == RICE_GRID_FIRST && c == RICE_GRID_STEP && GRID_PAST_ONE <= target &&
        GRID_STEPS_PAST_ONE <= max_steps &&
        rice_fp_mode_default()) { /* the additions below 1, made above (to nearest) */
        g = GRID_PAST_ONE;
        count = GRID_STEPS_PAST_ONE;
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
