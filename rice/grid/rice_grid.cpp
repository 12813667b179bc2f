/*
 * rice_grid_skip(g, c, target, steps)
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
 *   arithmetic, as the walk itself makes them.
 *
 * Special cases:
 *   fl(g + c) > target         -> g, 0 steps
 *   the sequence stalls        -> the element e with fl(e + c) == e
 *   g below 1                  -> plain additions up to 1 (at most 1/c)
 *
 * Cost: a few integer operations per binade, at most ~60 binades, plus the
 *   plain additions below 1.  For c = 0.01 and c = 0.2 the tie binades,
 *   [2^-6, 2^-5) and [2^-1, 1), lie below 1 (0.01 is an odd multiple of
 *   2^-59, 0.2 of 2^-54).  Checked against plain accumulation across
 *   every binade of the grid in tests/rice_walk_test.cpp.
 */
#include "grid/rice_grid.h"

#include <cmath>
#include <cstdint>

namespace {

/* Below this the sequence is advanced one addition at a time. */
constexpr double SKIP_FROM = 1.0;
/* 2^53: M stays below it inside a binade. */
constexpr std::uint64_t MANTISSA_END = std::uint64_t{1} << 53;
/* Caps target/U; any value above MANTISSA_END would do. */
constexpr double TARGET_CAP = 0x1p62;

} // namespace

double rice_grid_skip(double g, double c, double target, std::uint64_t *steps) noexcept {
    std::uint64_t count = 0;
    for (;;) {
        const double next = g + c;
        if (next > target || next == g)
            break;
        int e;
        std::frexp(g, &e); /* g in [2^(e-1), 2^e) */
        const double ulp = std::ldexp(1.0, e - 53);
        const double q = c / ulp; /* exact: a power-of-two scaling */
        const double n = std::floor(q + 0.5);
        std::uint64_t k = 0, m = 0, step = 0;
        if (g >= SKIP_FROM && q - std::floor(q) != 0.5 && n >= 1) {
            m = static_cast<std::uint64_t>(g / ulp); /* exact integer */
            step = static_cast<std::uint64_t>(n);
            const double t = std::floor(std::fmin(target / ulp, TARGET_CAP));
            const std::uint64_t to_edge = (MANTISSA_END - 1 - m) / step;
            const std::uint64_t to_target = (static_cast<std::uint64_t>(t) - m) / step;
            k = to_edge < to_target ? to_edge : to_target;
        }
        if (k == 0) { /* near the binade's edge, below 1, or a tie binade */
            g = next;
            count++;
            continue;
        }
        g = static_cast<double>(m + k * step) * ulp; /* exact: below 2^53 */
        count += k;
    }
    if (steps)
        *steps = count;
    return g;
}
