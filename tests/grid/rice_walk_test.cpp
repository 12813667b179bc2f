// Tests for the walk's shortcuts: the grid skip against plain accumulation,
// the zero-prefix jump against the walk that evaluates every grid point,
// the terms' bounds against the plain sums, the work bound at its edge,
// and extreme inputs that must end at once.
#include "bits.h"
#include "fp_mode.h"
#include "oracle.h"
#include "rice.h"
#include "density/rice_pdf_bounds.h"
#include "grid/rice_grid.h"
#include "grid/rice_sum.h"
#include "grid/rice_reach.h"
#include "search/rice_search.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
constexpr std::uint64_t UNLIMITED = std::numeric_limits<std::uint64_t>::max();

// ---- rice_grid_skip and rice_grid_advance against plain accumulation ------

// From each start g0, plain additions of c record, for every target in the
// table, the last element <= target and how many additions led to it; the
// skip must land on the same element after the same count.  The starts
// straddle binade edges (2^k a few steps below the edge), the tie binades
// below 1, and the stall at 2^47 (grid) where the sequence stops.
TEST(RiceGridSkip, MatchesPlainAccumulation) {
    struct Case { double g0, c; long plain_steps; };
    const double u47 = 0x1p-6; // ulp below 2^47
    const Case cases[] = {
        {0.01, 0.01, 3000000},            // 0.01 .. 3e4: binades up to 2^14
        {0.2, 0.2, 3000000},              // the scan's probes up to 6e5
        {0x1p20 - 0.5, 0.01, 200000},     // across 2^20
        {0x1p30 - 1.0, 0.01, 300000},     // across 2^30
        {0x1p40 - 2.0, 0.01, 400000},     // across 2^40
        {0x1p46 - 3.0, 0.01, 600000},     // across 2^46, where 0.01 is 1 ulp
        {0x1p47 - 40 * u47, 0.01, 100},   // into the stall at 2^47
        {0x1p40 - 30.0, 0.2, 300},        // probes across 2^40
        {0x1p50 - 10.0, 0.2, 300},        // probes where 0.2 rounds to 1 ulp
    };
    for (const Case &cs : cases) {
        // Targets: just below, on and just above a sample of elements, plus
        // the binade edges the walk crosses.
        std::vector<double> elems{cs.g0};
        double g = cs.g0;
        for (long k = 0; k < cs.plain_steps; k++) {
            const double next = g + cs.c;
            if (next == g)
                break;
            g = next;
            elems.push_back(g);
        }
        std::vector<double> targets;
        const std::size_t stride = elems.size() / 97 + 1;
        for (std::size_t i = 0; i < elems.size(); i += stride)
            targets.insert(targets.end(), {std::nextafter(elems[i], 0.0), elems[i],
                                           std::nextafter(elems[i], Inf)});
        targets.push_back(elems.back());
        for (double e = std::ldexp(1.0, std::ilogb(cs.g0)); e <= elems.back(); e *= 2)
            targets.insert(targets.end(), {std::nextafter(e, 0.0), e, std::nextafter(e, Inf)});
        const bool stalled = elems.back() + cs.c == elems.back();
        if (stalled)
            targets.push_back(Inf);

        for (double t : targets) {
            if (t < cs.g0)
                continue;
            // The plain answer: the last element <= t (index = additions).
            std::size_t k = 0;
            while (k + 1 < elems.size() && elems[k + 1] <= t)
                k++;
            if (!stalled && k + 1 == elems.size())
                continue; // beyond the recorded walk
            std::uint64_t steps = 0;
            const double got = rice_grid_skip(cs.g0, cs.c, t, &steps);
            EXPECT_TRUE(same_bits(got, elems[k]) && steps == k)
                << "g0=" << cs.g0 << " c=" << cs.c << " target=" << t << ": got " << got
                << " after " << steps << ", want " << elems[k] << " after " << k;
        }
        // rice_grid_advance: the element n additions on, at a sample of n
        // and on either side of each binade edge; past a stall, the stall.
        std::vector<std::size_t> ns;
        for (std::size_t i = 0; i < elems.size(); i += stride)
            ns.insert(ns.end(), {i, i + 1});
        for (std::size_t i = 1; i < elems.size(); i++)
            if (std::ilogb(elems[i]) != std::ilogb(elems[i - 1]))
                ns.insert(ns.end(), {i - 1, i, i + 1});
        for (std::size_t n : ns) {
            if (n >= elems.size() && !stalled)
                continue;
            const std::size_t want = std::min(n, elems.size() - 1);
            std::uint64_t steps = 0;
            const double got = rice_grid_advance(cs.g0, cs.c, n, &steps);
            EXPECT_TRUE(same_bits(got, elems[want]) && steps == want)
                << "g0=" << cs.g0 << " c=" << cs.c << " n=" << n << ": got " << got << " after "
                << steps << ", want " << elems[want];
        }
    }
}

// The default mode's stretches, made at compile time, against the grid as
// the skip walks it: each stretch's first point is the first at or above
// its binade's start, at the index the skip counts, with the progression
// rice_grid_binade_at gives there, and one addition past its last point is
// the next stretch's first.
TEST(RiceGridSkip, StretchesMatchTheWalk) {
    for (int e = 0; e < RICE_GRID_STRETCHES; e++) {
        const rice_grid_stretch &t = RICE_GRID_STRETCH.at[e];
        const double edge = std::ldexp(1.0, e);
        std::uint64_t steps;
        double first = rice_grid_skip(RICE_GRID_FIRST, RICE_GRID_STEP, edge, &steps);
        if (first < edge) {
            first = first + RICE_GRID_STEP;
            steps++;
        }
        const rice_grid_binade bn = rice_grid_binade_at(first, RICE_GRID_STEP);
        EXPECT_TRUE(same_bits(t.a, first) && t.index == steps + 1) << "e=" << e;
        EXPECT_TRUE(same_bits(t.ulp, bn.ulp) && t.m == bn.m && t.step == bn.step &&
                    t.count == bn.count && t.count > 1)
            << "e=" << e;
        const double last = static_cast<double>(t.m + (t.count - 1) * t.step) * t.ulp;
        EXPECT_LT(last, 2 * edge) << "e=" << e;
        if (e + 1 < RICE_GRID_STRETCHES)
            EXPECT_TRUE(same_bits(last + RICE_GRID_STEP, RICE_GRID_STRETCH.at[e + 1].a) &&
                        t.index + t.count == RICE_GRID_STRETCH.at[e + 1].index)
                << "e=" << e;
    }
}

// ---- the zero-prefix jump against the walk that evaluates every point -----

// Parameters where the prefix is proved in each of its ways: the scaled
// form (nu >> sigma), the series (exp(-nu^2/2sigma^2) == 0 with
// z < 70 over a long stretch: nu/sigma near 38.6 and 40), both, the edge
// where exp(-nu^2/2sigma^2) stops underflowing, and a first point whose
// series overflows (z = 69.9 there: the scaled form from the first point).
struct Params { double nu, sigma; };
const Params JUMP_PARAMS[] = {
    {100, 1},    {-100, 1},   {100, -1},  {2000, 50},  {3000, 50},  {1e4, 50},
    {1e4, 3},    {1e5, 0.2},  {1e5, 50},  {40, 1},     {38.6, 1},   {38.7, 1},
    {39.5, 10},  {40.3, 25},  {70, 1},    {400, 10},   {1e3, 0.2},  {3.9e4, 1e3},
    {4e4, 1e3},  {1, 0x1.888p-7},
};

// Every-point walks beyond this many grid points are checked on fewer p.
constexpr double LONG_WALK = 1e6;

// The sums at the first few non-zero terms, one ulp either side, and a few
// levels further in: the p where a jump landing too far would show first.
std::vector<double> edge_levels(double nu, double sigma) {
    std::vector<double> ps = {0.5};
    const bool short_walk = std::fabs(nu) / 0.01 < LONG_WALK;
    if (short_walk)
        ps.insert(ps.end(), {1e-320, 1e-300, 1e-100, 1e-10, 0.999});
    rice_sum w;
    rice_sum_start(&w, nu, sigma, UNLIMITED);
    int nonzero = 0;
    while (nonzero < (short_walk ? 3 : 1) && !rice_sum_step(&w)) {
        if (w.s > 0) {
            nonzero++;
            ps.insert(ps.end(), {std::nextafter(w.s, 0.0), w.s, std::nextafter(w.s, 1.0)});
        }
    }
    return ps;
}

TEST(RiceZeroPrefix, QuantileMatchesEveryPointWalk) {
    for (const Params &q : JUMP_PARAMS) {
        for (double p : edge_levels(q.nu, q.sigma)) {
            const double want = rice_quantile_every_point(p, q.nu, q.sigma);
            const double got = rice_quantile(p, q.nu, q.sigma);
            EXPECT_TRUE(same_bits(got, want)) << "p=" << p << " nu=" << q.nu
                                              << " sigma=" << q.sigma << ": " << got
                                              << " vs " << want;
        }
    }
}

// The cumulative at and around the point where the jump lands, on grid
// points and a hair either side.  The reference is one walk over every
// point, whose running sum after the last point below x is rice_cdf(x).
TEST(RiceZeroPrefix, CumulativeMatchesEveryPointWalk) {
    for (const Params &q : JUMP_PARAMS) {
        const double x = landing(q.nu, q.sigma);
        if (!(x > 0.01))
            continue; // no prefix: nothing skipped
        std::vector<double> points, sums;
        rice_sum w;
        rice_sum_start(&w, q.nu, q.sigma, UNLIMITED);
        while (w.d < x + 0.06) {
            points.push_back(w.d);
            ASSERT_FALSE(rice_sum_step(&w));
            sums.push_back(w.s);
        }
        for (std::size_t k = points.size() - 1; k > 0 && points[k] > x - 0.04; k--) {
            for (double at : {std::nextafter(points[k], 0.0), points[k],
                              std::nextafter(points[k], Inf)}) {
                // Points strictly below `at` are summed.
                const double want = (at > points[k]) ? sums[k] : sums[k - 1];
                EXPECT_TRUE(same_bits(rice_cdf(at, q.nu, q.sigma), want))
                    << "x=" << at << " nu=" << q.nu << " sigma=" << q.sigma;
            }
        }
    }
}

// Every grid point before the landing point has a zero term, and the walk
// lands within a few points of the first non-zero one.
TEST(RiceZeroPrefix, LandsJustBeforeTheFirstNonZeroTerm) {
    for (const Params &q : JUMP_PARAMS) {
        const double x = landing(q.nu, q.sigma);
        if (!(x > 0.01))
            continue; // no prefix: the walk starts at the first point
        rice_sum w;
        rice_sum_start(&w, q.nu, q.sigma, UNLIMITED);
        long zeros_after = 0;
        double d = w.d;
        while (!rice_sum_step(&w) && w.s == 0) {
            if (d >= x)
                zeros_after++;
            d = w.d;
        }
        EXPECT_GE(d, x) << q.nu << " " << q.sigma; // the first non-zero term
        EXPECT_LE(zeros_after, 3) << q.nu << " " << q.sigma;
    }
}

#if defined(TESSARY_TEST_MXCSR)

// ---- the terms' bounds against the plain sums ---------------------------

// rice_sum_step_bounded takes a term from its bounds wherever they fix
// every outcome of the step; a wrong fix moves the crossing.  Pairs where
// the terms lie far below the sum's ulp over most of the walk (sigma from
// 100 up: almost every step fixed so), where they do not (sigma = 10), with
// z from tiny (nu = 1) to past the series' range (z >= 69 from x = 345 at
// (2000, 100)), across the band z in [69, 70), where the series stops at
// its 100th term or overflows into the scaled form (x in [86.25, 87.5) at
// (80, 10), in the body: sums sampled there too), high SNR, where every
// non-zero term is the scaled form's (z >= 70, its bounds from e^-q), and
// the far upper tail at sigma = 1000: levels on sampled
// sums and an ulp either side, the exact walk against the plain loop's
// sums, rice_quantiles, whose walk takes the same step, on all of them at
// once, and rice_cdf at the sampled points.
TEST(RiceTermBounds, ExactWalkMatchesThePlainSums) {
    struct pair {
        double nu, sigma, from; /* levels from this sum up */
        int random;             /* sums at random */
    };
    const pair pairs[] = {{300, 100, 0, 30}, {1, 200, 0, 30}, {30, 10, 0, 30},
                          {2000, 100, 0, 8}, {3000, 1000, 0.999, 6}, {100, 1, 0, 8},
                          {2000, 10, 0.99, 6}, {80, 10, 0, 8}};
    std::mt19937_64 gen(20261227);
    long checked = 0;
    for (const pair q : pairs) {
        const exact_walk e = walk_to_settle(q.nu, q.sigma);
        std::size_t from = e.first_nonzero;
        while (from + 1 < e.sums.size() && e.sums[from] < q.from)
            from++;
        std::vector<double> ps;
        std::vector<std::size_t> at = walk_sample(e, from, 3, q.random, gen);
        for (std::size_t i = from; i < e.points.size(); i++) { /* z in [69, 70): every 6th */
            const double z = q.nu * e.points[i] / (q.sigma * q.sigma);
            if (z >= 69 && z < 70 && i % 6 == 0)
                at.push_back(i);
        }
        for (std::size_t i : at) {
            const double s = e.sums[i];
            for (double p : {s, std::nextafter(s, 0.0), std::nextafter(s, 1.0)})
                if (p > 0 && p < 1)
                    ps.push_back(p);
            if (i + 1 < e.points.size()) /* rice_cdf sums the points below x */
                EXPECT_TRUE(same_bits(rice_cdf(e.points[i + 1], q.nu, q.sigma), s))
                    << "rice_cdf: x=" << e.points[i + 1] << " nu=" << q.nu << " sigma=" << q.sigma;
        }
        std::vector<double> many(ps.size());
        rice_quantiles(ps.data(), ps.size(), q.nu, q.sigma, many.data());
        for (std::size_t j = 0; j < ps.size(); j++) {
            const double want = e.quantile(ps[j]);
            EXPECT_TRUE(same_bits(rice_quantile_exact(ps[j], q.nu, q.sigma), want))
                << "p=" << ps[j] << " nu=" << q.nu << " sigma=" << q.sigma;
            EXPECT_TRUE(same_bits(many[j], want))
                << "rice_quantiles: p=" << ps[j] << " nu=" << q.nu << " sigma=" << q.sigma;
            checked++;
        }
    }
    EXPECT_GT(checked, 300);
}

// The settle test where the term's bounds straddle it: points past |nu|
// + |sigma| where 2 t passes a power of two 2^E (found by bisection on
// rice_pdf, then the doubles either side), and sums s whose half ulp is
// 2^E (s = 2^(E + 53) times 1, 1 + 2^-52, 1.5 and 1.5 + 2^-52, ties among
// them; and points a relative 1e-9 and 1e-6 either side, where the test's
// outcome is plain), stepped by rice_sum_step_bounded and by rice_sum_step: the whole
// state must agree; and where rice_sum_run_bounded takes the step, it must
// be a plain one (not final, not settled) with the plain step's state.
TEST(RiceTermBounds, SettleTiesMatchThePlainStep) {
    const double nu = 3, sigma = 2;
    long straddled = 0, ran = 0;
    for (int E = -40; E <= -20; E++) {
        double a = 5.5, b = 14; /* 2 c f(a) > 2^E > 2 c f(b): f falls */
        auto twice_term = [&](double d) { return 2 * rice_pdf(d, nu, sigma) * RICE_GRID_WEIGHT; };
        if (!(twice_term(a) > std::ldexp(1.0, E) && twice_term(b) < std::ldexp(1.0, E)))
            continue;
        for (int i = 0; i < 200 && std::nextafter(a, b) < b; i++) {
            const double m = 0.5 * (a + b);
            (twice_term(m) > std::ldexp(1.0, E) ? a : b) = m;
        }
        std::vector<double> ds; /* the doubles about a, and a relative 1e-9 and 1e-6 off */
        double d0 = a;
        for (int k = 0; k < 8; k++)
            d0 = std::nextafter(d0, 0.0);
        for (int k = 0; k < 16; k++, d0 = std::nextafter(d0, INFINITY))
            ds.push_back(d0);
        for (double off : {-1e-6, -1e-9, 1e-9, 1e-6})
            ds.push_back(a * (1 + off));
        for (const double d : ds) {
            double lo, hi;
            ASSERT_TRUE(rice_pdf_bounds(d, nu, sigma, &lo, &hi));
            const double t_lo = lo * RICE_GRID_WEIGHT, t_hi = hi * RICE_GRID_WEIGHT;
            for (double f : {1.0, 1 + 0x1p-52, 1.5, 1.5 + 0x1p-52}) {
                const double s = std::ldexp(f, E + 53);
                rice_sum x, y;
                rice_sum_start(&x, nu, sigma);
                x.d = d;
                x.s = s;
                x.left = x.limit - 1; /* counting */
                y = x;
                rice_sum z = x; /* the block's plain run, its block this one point */
                z.ahead_d[0] = d;
                z.ahead_n = 1;
                z.ahead_at = 0;
                rice_pdf_bounds_block(z.ahead_d, 1, nu, sigma, z.ahead_lo, z.ahead_hi,
                                      z.ahead_ok);
                rice_sum_run_bounded(&z, 0, false);
                const bool fx = rice_sum_step_bounded(&x), fy = rice_sum_step(&y);
                straddled += (s + (t_lo + t_lo) == s) != (s + (t_hi + t_hi) == s);
                EXPECT_EQ(fx, fy) << "d=" << d << " s=" << s;
                EXPECT_TRUE(same_bits(x.s, y.s) && x.d == y.d && x.settled == y.settled &&
                            x.left == y.left)
                    << "d=" << d << " s=" << s;
                if (z.d != d) { /* the run took the step: a plain one, the plain step's */
                    ran++;
                    EXPECT_TRUE(!fy && !y.settled && same_bits(z.s, y.s) && z.d == y.d &&
                                z.left == y.left)
                        << "run: d=" << d << " s=" << s;
                }
            }
        }
    }
    EXPECT_GT(straddled, 10); // the test reaches the straddle
    EXPECT_GT(ran, 10);       // and the run takes some steps
}

// ---- rounding upward: no zero prefix ---------------------------------------

// Rounding upward, every positive product rounds up to at least 2^-1074 and
// exp of a large negative argument is 2^-1074, not 0: no grid point whose
// density is positive has a zero term, so the walks evaluate every point
// and count the work bound from the first.  Each call is made in that mode
// and compared with the every-point walk in the same mode: rice_quantile,
// rice_quantiles (all of a pair's levels in one call) and
// rice_quantiles_each at each level, and rice_cdf around where the default
// mode's prefix ends.  The levels are the upward walk's first sums, an ulp
// either side, and tail levels, where a skip that lands too far shows.
std::vector<double> upward_edge_levels(double nu, double sigma) {
    std::vector<double> ps = {0.5};
    const bool short_walk = std::fabs(nu) / 0.01 < LONG_WALK;
    if (short_walk)
        ps.insert(ps.end(), {0x1p-1074, 1e-320, 1e-300, 1e-100, 1e-10, 0.999});
    rice_sum w;
    rice_sum_start(&w, nu, sigma, UNLIMITED);
    for (int k = 0; k < 3 && !rice_sum_step(&w); k++)
        ps.insert(ps.end(), {std::nextafter(w.s, 0.0), w.s, std::nextafter(w.s, 1.0)});
    return ps;
}

void expect_upward_like_every_point(double nu, double sigma, const std::vector<double> &ps) {
    host_mode mode(MXCSR_RC_UP);
    std::vector<double> y(ps.size()), each(ps.size());
    ASSERT_TRUE(rice_quantiles(ps.data(), ps.size(), nu, sigma, y.data()));
    ASSERT_TRUE(rice_quantiles_each(ps.data(), 1, &nu, 0, &sigma, 0, ps.size(), each.data()));
    for (std::size_t k = 0; k < ps.size(); k++) {
        const double p = ps[k];
        const double want = rice_quantile_every_point(p, nu, sigma);
        EXPECT_TRUE(same_bits(rice_quantile(p, nu, sigma), want))
            << "rice_quantile p=" << p << " nu=" << nu << " sigma=" << sigma << ": "
            << rice_quantile(p, nu, sigma) << " vs " << want;
        EXPECT_TRUE(same_bits(y[k], want))
            << "rice_quantiles p=" << p << " nu=" << nu << " sigma=" << sigma << ": " << y[k]
            << " vs " << want;
        EXPECT_TRUE(same_bits(each[k], want))
            << "rice_quantiles_each p=" << p << " nu=" << nu << " sigma=" << sigma << ": "
            << each[k] << " vs " << want;
    }
}

TEST(RiceZeroPrefix, RoundingUpWalksEveryPoint) {
    for (const Params &q : JUMP_PARAMS) {
        std::vector<double> ps;
        {
            host_mode mode(MXCSR_RC_UP);
            ps = upward_edge_levels(q.nu, q.sigma);
        }
        expect_upward_like_every_point(q.nu, q.sigma, ps);
        const double x = landing(q.nu, q.sigma); // the default mode's prefix end
        if (!(x > 0.01) || std::fabs(q.nu) / 0.01 >= LONG_WALK)
            continue;
        host_mode mode(MXCSR_RC_UP);
        for (double at : {std::nextafter(x, 0.0), x, std::nextafter(x, Inf), x + 0.01}) {
            const double want = rice_cdf_every_point(at, q.nu, q.sigma);
            EXPECT_TRUE(same_bits(rice_cdf(at, q.nu, q.sigma), want))
                << "x=" << at << " nu=" << q.nu << " sigma=" << q.sigma;
        }
        EXPECT_GT(rice_cdf(x, q.nu, q.sigma), 0.0) << q.nu << " " << q.sigma;
    }
}

// The calls an adversarial review found wrong rounding upward, with the
// every-point walk's answers in that mode.
TEST(RiceZeroPrefix, RoundingUpReviewRows) {
    const double nu1 = -20.402619808248928, sigma1 = 0.36145648715453288;
    expect_upward_like_every_point(nu1, sigma1, {0x1p-1074, 1.0966671936269307e-307});
    expect_upward_like_every_point(1602.3396651911241, 26.898359823592322,
                                   {0x1.018f19d2ca051p-1022});
    host_mode mode(MXCSR_RC_UP);
    EXPECT_TRUE(same_bits(rice_cdf(0.015, nu1, sigma1), 0x1p-1074));
    EXPECT_TRUE(same_bits(rice_quantile(0x1p-1074, nu1, sigma1), 0.010009765625000003));
    EXPECT_TRUE(same_bits(rice_quantile(0x1.018f19d2ca051p-1022, 1602.3396651911241,
                                        26.898359823592322),
                          17.869970703125091));
}

// Rounding upward, the work bound counts from the very first point: at
// (1000001.5, 1000) the median lies 10^8 + 219 points in, past the bound
// (long: two walks of 10^8 points).
TEST(RiceZeroPrefix, RoundingUpWorkBoundFromTheFirstPoint) {
    host_mode mode(MXCSR_RC_UP);
    EXPECT_TRUE(std::isnan(rice_quantile_every_point(0.5, 1000001.5, 1000)));
    EXPECT_TRUE(std::isnan(rice_quantile(0.5, 1000001.5, 1000)));
}

#endif

// ---- the work bound -------------------------------------------------------

// With a bound of L points, a search whose walk (to the probe past its
// answer) needs at most L points from the first non-zero term is exact,
// and one that needs more is NaN; the same for the cumulative.  p is set to
// the sum at each point in turn, so the walk's length steps by one.
TEST(RiceWorkBound, EdgeWithSmallLimit) {
    const std::uint64_t L = 1000;
    const double nu = 0, sigma = 10;
    rice_sum w;
    rice_sum_start(&w, nu, sigma, UNLIMITED);
    std::vector<double> sums, points;
    for (int k = 0; k < 1100; k++) {
        points.push_back(w.d);
        rice_sum_step(&w);
        sums.push_back(w.s);
    }
    for (std::size_t k = 940; k < 1010; k++) {
        // The answer is point k; the walk sums the points below the first
        // probe past it.
        double probe = 0.2;
        while (!(probe > points[k]))
            probe = probe + 0.2;
        std::size_t walked = 0;
        while (walked < points.size() && points[walked] < probe)
            walked++;
        const double exact = rice_quantile_exact(sums[k], nu, sigma, UNLIMITED);
        for (bool bounded : {false, true}) {
            const double got = bounded ? rice_quantile_walks(sums[k], nu, sigma, L)
                                     : rice_quantile_exact(sums[k], nu, sigma, L);
            if (walked <= L)
                EXPECT_TRUE(same_bits(got, exact)) << k << " bounded=" << bounded;
            else
                EXPECT_TRUE(std::isnan(got)) << k << " bounded=" << bounded;
        }
        // The cumulative below point k walks k points.
        const double c = rice_cdf_exact(points[k] + 1e-9, nu, sigma, L);
        const double c_exact = rice_cdf_exact(points[k] + 1e-9, nu, sigma, UNLIMITED);
        if (k + 1 <= L)
            EXPECT_TRUE(same_bits(c, c_exact)) << k;
        else
            EXPECT_TRUE(std::isnan(c)) << k;
    }
}

// The tightest bounds, where the first term past the zero prefix (or the
// first grid point) already exceeds them: the shortcuts and the
// every-point walk agree, cumulative and search.
TEST(RiceWorkBound, TinyLimits) {
    struct Params { double nu, sigma; };
    const Params params[] = {{40, 1}, {0, 1}, {100, 1}, {38.6, 1}};
    for (const Params &q : params)
        for (std::uint64_t limit : {0, 1, 2, 3}) {
            for (double x : {0.015, 0.5, 1.7, 61.55, 62.0, 101.0}) {
                const double want = rice_cdf_every_point(x, q.nu, q.sigma, limit);
                EXPECT_TRUE(same_bits(rice_cdf_exact(x, q.nu, q.sigma, limit), want))
                    << x << " " << q.nu << " " << limit;
            }
            for (double p : {1e-300, 1e-5, 0.5}) {
                const double want = rice_quantile_every_point(p, q.nu, q.sigma, limit);
                for (bool bounded : {false, true})
                    EXPECT_TRUE(same_bits(bounded ? rice_quantile_walks(p, q.nu, q.sigma, limit)
                                                  : rice_quantile_exact(p, q.nu, q.sigma, limit),
                                          want))
                        << p << " " << q.nu << " " << limit << " bounded=" << bounded;
            }
        }
}

// The real bound: the Rayleigh median of sigma = 8.4e5 lies 9.89e7 grid
// points out (exact), that of sigma = 8.6e5 1.013e8 points out (NaN).
TEST(RiceWorkBound, JustInsideAndBeyond) {
    const double inside = rice_quantile(0.5, 0, 8.4e5);
    EXPECT_TRUE(same_bits(inside, rice_quantile_every_point(0.5, 0, 8.4e5, UNLIMITED)));
    EXPECT_NEAR(inside, 8.4e5 * std::sqrt(2 * std::log(2.0)), 0.1);
    EXPECT_TRUE(std::isnan(rice_quantile(0.5, 0, 8.6e5)));
}

// Where the bound on reachable sums gives up at once, the walk must agree:
// p at, below and above the largest sum L points can reach, for sigma
// from where the bound starts to apply to far beyond.
TEST(RiceWorkBound, ReachBoundAgreesWithTheWalk) {
    const std::uint64_t L = 1000;
    for (double sigma : {1.0, 10.0, 100.0, 1e4, 1e8}) {
        for (double nu : {0.0, 1e-3, 1.0}) {
            rice_sum w;
            rice_sum_start(&w, nu, sigma, L);
            while (!rice_sum_step(&w) && w.left > 0) {
            }
            const double reach = w.s; // the sum at the L-th point
            const double bound = rice_reach_bound(nu, sigma, L);
            EXPECT_GE(bound, reach) << nu << " " << sigma;
            for (double p : {reach * 0.5, std::nextafter(reach, 0.0), reach,
                             std::nextafter(reach, 1.0), bound, reach * 2}) {
                const double want = rice_quantile_every_point(p, nu, sigma, L);
                for (bool bounded : {false, true}) {
                    const double got = bounded ? rice_quantile_walks(p, nu, sigma, L)
                                               : rice_quantile_exact(p, nu, sigma, L);
                    EXPECT_TRUE(same_bits(got, want)) << p << " " << nu << " " << sigma
                                                      << " bounded=" << bounded;
                }
            }
        }
    }
}

// ---- extreme inputs --------------------------------------------------------

// want NaN: any NaN will do; otherwise the same bits.
void expect_result(double got, double want, double a, double nu, double sigma) {
    if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << a << " " << nu << " " << sigma << ": " << got;
    else
        EXPECT_TRUE(same_bits(got, want)) << a << " " << nu << " " << sigma << ": " << got;
}

// Each of these would walk for hours or years without its shortcut: NaN
// or the answer at once.  Expected: NaN where no sum reaches p (all densities 0 up to where
// the grid stalls, sigma^2 overflowing, subnormal sigma^2 = 0, NaN sums),
// and 0.2/2^12 for p <= 0.
TEST(RiceExtremeInputs, EndAtOnce) {
    const double p0 = 0.2 / 4096;
    struct Case { double p, nu, sigma, want; };
    const Case cases[] = {
        {0.5, 1, Inf, NaN},         {0.5, 1, -Inf, NaN},       {0, 1, Inf, p0},
        {0.5, 1, 1e300, NaN},       {0.5, 1, -1e300, NaN},     {0.5, 1e300, 1e300, NaN},
        {0.5, 1, 1e30, NaN},        {0.5, 0, 1e30, NaN},       {0.5, 0, 1e8, NaN},
        {0.5, 1, 5e-324, NaN},      {0.5, 1, 1e-310, NaN},     {0.5, 1, 1e-160, NaN},
        {0.5, 1e300, 1, NaN},       {0.5, -1e300, 1, NaN},     {0.5, 1e16, 1, NaN},
        {0.5, 1e15, 1e3, NaN},      {0.5, 2e14, 1, NaN},       {0.5, DBL_MAX, 1, NaN},
        {0.5, 1, DBL_MAX, NaN},     {DBL_MAX, 1, 1, NaN},      {0.5, DBL_MAX, DBL_MAX, NaN},
        {1e-300, 1e300, 1, NaN},    {0, 1e300, 1, p0},         {0.5, 1e10, 1e9, NaN},
    };
    for (const Case &c : cases)
        expect_result(rice_quantile(c.p, c.nu, c.sigma), c.want, c.p, c.nu, c.sigma);
}

// The cumulative with an infinite or overflowing sigma^2: every density is
// 0 up to the stall at 2^47, and the walk to just past it is NaN.
TEST(RiceExtremeInputs, CumulativeUpToTheStall) {
    struct Case { double x, nu, sigma, want; };
    const Case cases[] = {
        {10, 1, Inf, 0},       {1e14, 1, Inf, 0},    {0x1p47, 1, Inf, 0},
        {0x1p47 + 0.25, 1, Inf, NaN}, {Inf, 1, Inf, NaN}, {1e14, 0, 1e300, 0},
        {1e6, 1e300, 1, 0},    {2e8, 1e300, 1, NaN},  {Inf, 1e16, 1, NaN},
        {1e14, 1e16, 1, 0},    {10, 1e300, 1e200, NaN},
    };
    for (const Case &c : cases)
        expect_result(rice_cdf(c.x, c.nu, c.sigma), c.want, c.x, c.nu, c.sigma);
}

// Answers found past a long zero prefix, checked against the every-point
// walk where that is affordable, and by their place otherwise.
TEST(RiceExtremeInputs, AnswersPastALongPrefix) {
    for (double p : {1e-300, 0.5}) {
        const double want = rice_quantile_every_point(p, 1e5, 1);
        EXPECT_TRUE(same_bits(rice_quantile(p, 1e5, 1), want)) << p;
    }
    EXPECT_NEAR(rice_quantile(1e-300, 1e10, 1e9), 0.01, 5e-5);
    // Above 2^39 the doubles are coarser than the bisection's 1e-4, and it
    // ends at the narrowest bracket.  There the grid's step is 0.01 rounded
    // to a whole number of ulps, h, while each point still weighs 0.01: the
    // sum gathers 0.01/h of the mass it passes, and reaches p = 0.5 where
    // the normal cdf (the Rice distribution at nu/sigma >= 1e11, to 1e-11)
    // reaches 0.5 h / 0.01.  Within a grid step and the bracket's few ulps.
    auto normal_quantile = [](double q) {
        double lo = -10, hi = 10;
        for (int i = 0; i < 100; i++) {
            const double mid = 0.5 * (lo + hi);
            (0.5 * std::erfc(-mid / std::sqrt(2.0)) < q ? lo : hi) = mid;
        }
        return lo;
    };
    for (double nu : {1e11, 0x1p39, 1e12, 1e13, 1e14, 0x1p47 - 1}) {
        const double ulp = std::ldexp(1.0, std::ilogb(nu) - 52);
        const double h = std::nearbyint(0.01 / ulp) * ulp;
        const double want = nu + normal_quantile(0.5 * h / 0.01);
        EXPECT_NEAR(rice_quantile(0.5, nu, 1), want, 0.02 + 4 * ulp) << nu;
    }
}

} // namespace
