// Tests for the closed forms: where one decides the crossing it is the
// exact walk's, bit for bit, at p on the exact sums and a hair either side,
// over whole walks; where it says there is no answer, no exact sum reaches
// p; outside its domain it stands aside.  Every closed row of the cascade's
// table is tested from one table of walks below.
#include "bits.h"
#include "oracle.h"
#include "reference.h"
#include "rice.h"
#include "crossing/rice_crossing.h"
#include "grid/rice_grid.h"
#include "grid/rice_scan.h"
#include "grid/rice_sum.h"
#include "search/rice_cascade.h"
#include "search/rice_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct tally {
    long decided = 0, undecided = 0, none = 0;
};

// One level: the closed form decides it as the exact walk does, or not at
// all.
using crossing_fn = rice_crossing (*)(double, const rice_params &, std::uint64_t);

void check_level(const exact_walk &e, double p, double nu, double sigma, tally *t,
                 crossing_fn closed) {
    if (!(p > 0 && p < 1))
        return;
    const rice_crossing c = closed(p, rice_params_of(nu, sigma), RICE_WALK_MAX);
    const auto at = std::lower_bound(e.sums.begin(), e.sums.end(), p);
    if (c.kind == RICE_CROSSING_UNDECIDED) {
        t->undecided++;
        return;
    }
    if (c.kind == RICE_CROSSING_NONE) {
        t->none++;
        EXPECT_TRUE(at == e.sums.end()) << "no answer, but S_k reaches p = " << p
                                        << " at sigma = " << sigma;
        return;
    }
    t->decided++;
    ASSERT_TRUE(at != e.sums.end()) << "decided past the settled sum, p = " << p;
    const double d = e.points[at - e.sums.begin()];
    EXPECT_TRUE(same_bits(c.reached, d))
        << "p = " << p << " sigma = " << sigma << ": " << c.reached << " for " << d;
    EXPECT_TRUE(same_bits(c.hi, rice_scan_probe_after(d)));
}

// p where a bound is weakest, around the exact sum S_k: on it, one ulp
// either side, and within a relative 1e-12 and 1e-9.
void check_levels_near(const exact_walk &e, std::size_t k, double nu, double sigma, tally *t,
                       crossing_fn closed) {
    const double s = e.sums[k];
    for (double p : {s, std::nextafter(s, 0.0), std::nextafter(s, 2.0), s * (1 + 1e-12),
                     s * (1 - 1e-12), s * (1 + 1e-9), s * (1 - 1e-9)})
        check_level(e, p, nu, sigma, t, closed);
}

// ---- every closed form's levels against the exact walk --------------------

struct params {
    double nu, sigma;
};

// The walks each closed row of the cascade's table is held to, with the
// share of uniform levels it must decide (a tier that never decides would
// pass the bit checks for nothing), its lower tail's depth, and how many
// points of each walk get levels on their sums.
struct closed_walks {
    const char *tier;
    std::vector<params> walks;
    int uniform, decided_at_least; // of `uniform` uniform levels
    double tail_decades;           // 50 levels log-uniform down to 10^-this
    std::size_t start;             // the first points, each with levels on its sum
    int random;                    // points at random, likewise
};

const closed_walks CLOSED_WALKS[] = {
    // nu = 0: s2 from 1/4 (the domain's edge), short and long walks
    // (answers up to about 1.1e5 grid points in), both signs.  The bound
    // is a few k u against terms of about 0.01 g.
    {"rayleigh",
     {{0, 0.5}, {0, 0.75}, {-0.0, 1}, {0, -2.5}, {0, 7.3}, {0, 10}, {0, 31.4}, {0, 100},
      {0, -180}, {0, 250}},
     2000, 1990, 300, 40, 300},
    // |nu| from 39 sigma (the domain's edge) up, walks up to about 4.6e5
    // grid points, both signs, sigma from 1 (the edge); the last three
    // straddle a power of two, where the grid's progression changes its
    // step.  The bound grows with |nu|/sigma (the nodes are rounded at
    // |nu|'s scale), to 6e-6 at 2^30, against terms of about 4e-3.
    {"high_snr",
     {{39, 1}, {40, 1}, {-60, 1.5}, {100, -1}, {300, 7}, {500, 4}, {1000, 20}, {2000, 50},
      {1e4, 100}, {5e4, 3}, {1024, 10}, {0x1p20, 100}, {0x1p30, 1}},
     500, 490, 300, 3, 150},
    // 0 < |nu| < 39 sigma from sigma = 1/2 (the edge): nu tiny and just
    // below 39 sigma (the edges), nu - 12 sigma at 1 and a hair above (the
    // sum from the first point, or from the first past nu - 12 sigma), the
    // bulk across the binade edges 2, 4, 64 and 1024, walks up to 3.8e5
    // grid points, both signs.  The bound is a few 1e-10 of the sum.
    {"middle",
     {{1e-3, 1}, {0.3, 1}, {1, 1}, {-5, 3}, {10, 1}, {2, 0.5},
      {std::nextafter(19.5, 0.0), -0.5}, {0.7, 0.75}, {13, 1}, {0x1.a000000000001p3, 1},
      {std::nextafter(39.0, 0.0), 1}, {300, 10}, {64, -2}, {1024, 30}, {20, 100}, {3000, 100},
      {std::nextafter(3900.0, 0.0), 100}},
     500, 497, 300, 4, 150},
};

// The entries around where the wide rule of the closed forms at high SNR
// and between starts, |nu| - 7.5 sigma, and around its panels' ends, 6
// sigma apart from there (the first panel starts at the first point above
// the start), or from the grid's start where that start is below 1
// (between): the rule's edges, where a level's closed form changes panel
// and where the rule hands over to the narrow one.
std::vector<std::size_t> wide_rule_edges(const exact_walk &e, double nu, double sigma) {
    std::vector<std::size_t> is;
    const double v = std::fabs(nu), sd = std::fabs(sigma);
    const double start = v - 7.5 * sd > 1 ? v - 7.5 * sd : 0.005;
    for (int j = 0; j <= 4; j++) {
        const double x = start + 6 * j * sd;
        const std::size_t i = static_cast<std::size_t>(
            std::lower_bound(e.points.begin(), e.points.end(), x) - e.points.begin());
        for (std::size_t k = (i > 1 ? i - 1 : 0); k <= i + 1 && k < e.sums.size(); k++)
            is.push_back(k);
    }
    return is;
}

// Each closed row of the table, over its walks: uniform levels, the lower
// tail, and p exactly on the exact sums, one ulp either side, within 1e-12
// and 1e-9, at the walk's start, at random points, around every binade
// edge and around the wide rule's edges.
TEST(ClosedForms, LevelsMatchTheExactWalk) {
    std::mt19937_64 gen(20261223);
    std::uniform_real_distribution<double> unit(0, 1);
    for (std::size_t r = 0; r < RICE_TIER_COUNT; r++) {
        const rice_tier &tier = RICE_TIERS[r];
        if (rice_tier_walks(tier))
            continue;
        const closed_walks *w = nullptr;
        for (const closed_walks &c : CLOSED_WALKS)
            if (std::strcmp(c.tier, tier.name) == 0)
                w = &c;
        ASSERT_TRUE(w) << "no walks for the closed form " << tier.name;
        tally all;
        for (const params &q : w->walks) {
            const exact_walk e = walk_to_settle(q.nu, q.sigma);
            tally t;
            for (int i = 0; i < w->uniform; i++)
                check_level(e, unit(gen), q.nu, q.sigma, &t, tier.cross);
            EXPECT_GE(t.decided + t.none, w->decided_at_least)
                << tier.name << ": nu = " << q.nu << ", sigma = " << q.sigma << ", undecided "
                << t.undecided;
            for (int i = 0; i < 50; i++)
                check_level(e, std::pow(10.0, -w->tail_decades * unit(gen)), q.nu, q.sigma, &t,
                            tier.cross);
            for (std::size_t k : walk_sample(e, 0, w->start, w->random, gen))
                check_levels_near(e, k, q.nu, q.sigma, &t, tier.cross);
            for (std::size_t k : wide_rule_edges(e, q.nu, q.sigma))
                check_levels_near(e, k, q.nu, q.sigma, &t, tier.cross);
            all.decided += t.decided;
            all.undecided += t.undecided;
            all.none += t.none;
        }
        std::printf("%s: %zu walks, %ld levels decided, %ld no answer, %ld undecided\n",
                    tier.name, w->walks.size(), all.decided, all.none, all.undecided);
    }
}

// Outside its domain the closed form leaves the level to the next way.
TEST(RiceClosedForm, OutsideItsDomain) {
    struct Case {
        double p, nu, sigma;
    };
    const Case cases[] = {
        {0.5, 1e-300, 10},                     // nu not 0
        {0.5, 0, std::nextafter(0.5, 0.0)},   // s2 below 1/4
        {0.5, 0, 0x1p31},                      // s2 above 2^60
        {0.0, 0, 10},  {-0.5, 0, 10}, {1.0, 0, 10}, {NAN, 0, 10}, {0.5, 0, NAN},
    };
    for (const Case &c : cases) {
        const rice_crossing r = rice_closed_rayleigh(c.p, rice_params_of(c.nu, c.sigma));
        EXPECT_EQ(r.kind, RICE_CROSSING_UNDECIDED) << c.p << " " << c.nu << " " << c.sigma;
        EXPECT_TRUE(r.outside) << c.p << " " << c.nu << " " << c.sigma;
    }
    // At s2 = 1/4 exactly it decides.
    EXPECT_EQ(rice_closed_rayleigh(0.5, rice_params_of(0, 0.5)).kind, RICE_CROSSING_DECIDED);
}

// The closed form walks no point and has no work bound: with a bound one
// point short of the answer's probe the walks give NaN, but the cascade
// gives the closed form's answer, the walk's without a bound.
TEST(RiceClosedForm, WorkBound) {
    const double p = 0.5, sigma = 10;
    const rice_crossing c = rice_closed_rayleigh(p, rice_params_of(0, sigma));
    ASSERT_EQ(c.kind, RICE_CROSSING_DECIDED);
    std::uint64_t points = 0; // from the first point to the probe
    for (double g = RICE_GRID_FIRST; g < c.hi; g = g + RICE_GRID_STEP)
        points++;
    rice_path path;
    EXPECT_TRUE(std::isnan(rice_quantile_exact(p, 0, sigma, points - 1)));
    EXPECT_TRUE(same_bits(rice_quantile_cascade(p, 0, sigma, points - 1, &path),
                          rice_quantile_exact(p, 0, sigma)));
}

// The walks' work bound, which the closed form for nu = 0 keeps as the walk
// does: levels whose answers lie past the bound's last point, L =
// RICE_WALK_MAX, are NaN at once; around L, the levels on the exact sums
// and a hair either side get the walk's answer or are left to the walks
// (past about k = 8.2e7 the closed form's bound is wider than a term, so
// few are decided; the reference still says NaN where the walk stops
// before the probe past its crossing).
TEST(RiceClosedForm, KeepsTheWalksWorkBound) {
    struct Case { double p, sigma; };
    const Case past[] = {{0.5, 8.6e5}, {0.5, 1e6}, {0.9, 1e7}, {1e-3, 3e7}, {0.999, 1e6}};
    for (const Case &c : past) {
        EXPECT_EQ(rice_closed_rayleigh(c.p, rice_params_of(0, c.sigma)).kind, RICE_CROSSING_NONE)
            << c.p << " " << c.sigma;
        EXPECT_TRUE(std::isnan(rice_quantile(c.p, 0, c.sigma))) << c.p << " " << c.sigma;
    }
    // Within it, far out: the answer 4.5e7 points in.
    const rice_crossing far = rice_closed_rayleigh(1e-3, rice_params_of(0, 1e7));
    ASSERT_EQ(far.kind, RICE_CROSSING_DECIDED);

    // One walk of L points at sigma = 1e6 (long: 10^8 densities), keeping
    // the last points' sums: the reference for levels around S_L.
    const double sigma = 1e6;
    const std::uint64_t L = RICE_WALK_MAX;
    const std::uint64_t kept = 3000;
    std::vector<double> sums, points;
    rice_sum w;
    rice_sum_start(&w, 0, sigma, L);
    for (std::uint64_t k = 1; k <= L; k++) {
        const double d = w.d;
        ASSERT_FALSE(rice_sum_step(&w));
        if (k + kept > L) {
            sums.push_back(w.s);
            points.push_back(d);
        }
    }
    EXPECT_TRUE(same_bits(rice_crossing_result(far), rice_quantile_exact(1e-3, 0, 1e7)));
    // The walk's answer for p: its crossing among the kept points, the
    // probe past it within the bound, or NaN.
    auto walk_answer = [&](double p) -> double {
        const std::size_t i = std::lower_bound(sums.begin(), sums.end(), p) - sums.begin();
        if (i == sums.size())
            return NAN; // past L
        const std::uint64_t k = L - kept + 1 + i;
        const double hi = rice_scan_probe_after(points[i]);
        if (rice_scan_points_to_probe(points[i], hi, k) > L)
            return NAN;
        return rice_quantile_bisect(points[i], hi);
    };
    const double s_l = sums.back();
    long decided = 0;
    for (std::size_t i : {std::size_t{0}, kept / 2, kept - 40, kept - 2, kept - 1}) {
        const double s = sums[i];
        for (double p : {s, std::nextafter(s, 0.0), std::nextafter(s, 1.0), s * (1 + 1e-7),
                         s * (1 - 1e-7), s * (1 + 1e-6)}) {
            if (!(p > sums[0]))
                continue; // its crossing may lie before the kept points
            const rice_crossing c = rice_closed_rayleigh(p, rice_params_of(0, sigma));
            if (c.kind == RICE_CROSSING_UNDECIDED)
                continue;
            decided++;
            EXPECT_TRUE(same_bits(rice_crossing_result(c), walk_answer(p)))
                << "p=" << p << " S_L=" << s_l << ": " << rice_crossing_result(c) << " for "
                << walk_answer(p);
        }
    }
    std::printf("around the work bound: %ld levels decided\n", decided);
    EXPECT_GT(decided, 0);
    // Checked once against the exact walk itself: a level just above S_L.
    EXPECT_TRUE(std::isnan(rice_quantile_exact(s_l * (1 + 1e-6), 0, sigma)));
    EXPECT_TRUE(std::isnan(rice_quantile(s_l * (1 + 1e-6), 0, sigma)));
}

// In a rounding mode other than to nearest the closed form stands aside
// (the grid's jump and its bound assume nearest), and the cascade gives
// the exact search's bits in that mode.  Levels from a review where the
// jump, had it run, would have disagreed with the walk.
TEST(RiceClosedForm, StandsAsideUnlessRoundingToNearest) {
    struct Case {
        int mode;
        double p, sigma;
    };
    const Case cases[] = {
        {FE_DOWNWARD, 0x1.d29d85a57326dp-1, 0.5},
        {FE_UPWARD, 0x1.ff727b7f768a8p-1, 0.5},
        {FE_TOWARDZERO, 0.5, 10},
        {FE_UPWARD, 0.5, 100},
    };
    // The closed forms at high SNR and between stand aside too.
    ASSERT_EQ(std::fesetround(FE_DOWNWARD), 0);
    const rice_crossing scaled = rice_closed_high_snr(0.5, rice_params_of(500, 4));
    const rice_crossing middle = rice_closed_middle(0.5, rice_params_of(10, 1));
    std::fesetround(FE_TONEAREST);
    EXPECT_TRUE(scaled.kind == RICE_CROSSING_UNDECIDED && scaled.outside);
    EXPECT_TRUE(middle.kind == RICE_CROSSING_UNDECIDED && middle.outside);
    for (const Case &c : cases) {
        ASSERT_EQ(std::fesetround(c.mode), 0);
        const rice_crossing r = rice_closed_rayleigh(c.p, rice_params_of(0, c.sigma));
        rice_path path;
        const double got = rice_quantile_cascade(c.p, 0, c.sigma, RICE_WALK_MAX, &path);
        const double want = rice_quantile_exact(c.p, 0, c.sigma);
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(r.kind, RICE_CROSSING_UNDECIDED) << c.p << " " << c.sigma;
        EXPECT_TRUE(r.outside);
        EXPECT_TRUE(same_bits(got, want)) << c.p << " " << c.sigma << ": " << got << " for "
                                          << want;
    }
}

// ---- the closed form at high SNR -----------------------------------------

TEST(RiceClosedScaled, OutsideItsDomain) {
    struct Case {
        double p, nu, sigma;
    };
    const Case cases[] = {
        {0.5, std::nextafter(39.0, 0.0), 1}, // |nu| just below 39 sigma
        {0.5, 38, 1},
        {0.5, 100, std::nextafter(1.0, 0.0)}, // s2 below 1
        {0.5, 0x1p40, 1},                     // |nu| + 12 sigma past 2^40
        {0.0, 100, 1},  {1.0, 100, 1}, {NAN, 100, 1}, {0.5, NAN, 1}, {0.5, 100, NAN},
    };
    for (const Case &c : cases) {
        const rice_crossing r = rice_closed_high_snr(c.p, rice_params_of(c.nu, c.sigma));
        EXPECT_EQ(r.kind, RICE_CROSSING_UNDECIDED) << c.p << " " << c.nu << " " << c.sigma;
        EXPECT_TRUE(r.outside) << c.p << " " << c.nu << " " << c.sigma;
    }
    EXPECT_EQ(rice_closed_high_snr(0.5, rice_params_of(39, 1)).kind, RICE_CROSSING_DECIDED);
    EXPECT_EQ(rice_closed_high_snr(0.5, rice_params_of(39, -1)).kind, RICE_CROSSING_DECIDED);
}

// No work bound: nu = 1e6, sigma = 1, the answer 1e8 grid points from 0.01
// and about 3900 from where the terms leave 0; with a bound of 3000 the
// walks give NaN, the cascade the walk's answer without a bound.
TEST(RiceClosedScaled, WorkBound) {
    const rice_crossing c = rice_closed_high_snr(0.5, rice_params_of(1e6, 1));
    ASSERT_EQ(c.kind, RICE_CROSSING_DECIDED);
    const double want = rice_quantile_exact(0.5, 1e6, 1);
    EXPECT_TRUE(same_bits(rice_crossing_result(c), want));
    EXPECT_TRUE(std::isnan(rice_quantile_exact(0.5, 1e6, 1, 3000)));
    rice_path path;
    EXPECT_TRUE(same_bits(rice_quantile_cascade(0.5, 1e6, 1, 3000, &path), want));
}

// The deep rule at high SNR at its edges: levels on the sums around 1e-6,
// below which it is tried, and an ulp either side; around the depth where
// its start is capped (|nu|/sigma of 45 and 70: r (r - t - 1.0625) =
// 1053); and log-uniform levels down to 1e-300, where its local bound
// stops deciding and the walk answers.  Every level it decides is the
// exact walk's.
rice_crossing high_snr_alone(double p, const rice_params &q, std::uint64_t) {
    return rice_closed_high_snr(p, q);
}

TEST(RiceClosedScaled, DeepRuleAtItsEdges) {
    std::mt19937_64 gen(20261225);
    std::uniform_real_distribution<double> unit(0, 1);
    struct pair {
        double nu, sigma;
    };
    tally t;
    for (const pair q : {pair{100, 1}, pair{45, 1}, pair{2800, 40}, pair{1e4, 100}}) {
        const exact_walk e = walk_to_settle(q.nu, q.sigma);
        const double r = q.nu / q.sigma;
        const double t_cap = r - 1.0625 - 1053 / r;
        for (std::size_t k = 1; k < e.sums.size(); k++) {
            const double depth = (q.nu - e.points[k]) / q.sigma;
            const bool near_1e6 = e.sums[k - 1] < 1e-6 && e.sums[k + 1 < e.sums.size() ? k + 1 : k] >= 1e-6;
            const bool near_cap = std::fabs(depth - (t_cap - 1)) < 0.02;
            if (near_1e6 || near_cap)
                check_levels_near(e, k, q.nu, q.sigma, &t, high_snr_alone);
        }
        for (double p : {1e-6, std::nextafter(1e-6, 0.0), std::nextafter(1e-6, 1.0)})
            check_level(e, p, q.nu, q.sigma, &t, high_snr_alone);
        for (int i = 0; i < 200; i++)
            check_level(e, std::pow(10.0, -300 * unit(gen)), q.nu, q.sigma, &t, high_snr_alone);
    }
    std::printf("deep rule's edges: %ld decided, %ld undecided\n", t.decided, t.undecided);
    EXPECT_GT(t.decided, 100); // the test is not vacuous
    // A level 35 sigmas down where a bound short of the panels' part
    // decides a crossing one point off: the walk's answer or none.
    const rice_crossing c = rice_closed_high_snr(1.1717320726319128e-268,
                                                 rice_params_of(622898.21676305053, 2739.35204111443));
    if (c.kind == RICE_CROSSING_DECIDED)
        EXPECT_TRUE(same_bits(rice_crossing_result(c),
                              rice_quantile_exact(1.1717320726319128e-268, 622898.21676305053,
                                                  2739.35204111443)));
}

// The plain loop's last sum within a work bound of L points, counted from
// its first non-zero term.
double plain_sum_within(std::uint64_t L, double nu, double sigma) {
    double s = 0, d = RICE_GRID_FIRST;
    for (std::uint64_t n = 0; n < L; d = d + RICE_GRID_STEP) {
        const double t = RICE_GRID_WEIGHT * rice_pdf(d, nu, sigma);
        if (t != 0 || n > 0)
            n++;
        s = s + t;
    }
    return s;
}

// The cascade under a work bound of L points, at p: the plain loop's bits
// under that bound, or, where a closed form decides (`closed`), the
// unbounded walk's, as a closed form's answer stands past the bound.
void expect_bounded_walk(double p, double nu, double sigma, std::uint64_t L, bool closed) {
    rice_path path;
    EXPECT_TRUE(same_bits(rice_quantile_cascade(p, nu, sigma, L, &path),
                          closed ? rice_quantile_exact(p, nu, sigma)
                                 : rice_quantile_every_point(p, nu, sigma, L)))
        << "p = " << p << " nu = " << nu << " L = " << L;
}

// Deep in the lower tail at high SNR, no sum within the work bound reaches
// p: NaN at once.  With a work bound of L points, the plain loop's sum at
// its last point S_L: levels on it, an ulp and 1e-9 either side give the
// plain every-point walk's bits (or, where the closed form decides them,
// the unbounded walk's: a closed form's answer stands past the bound); the
// certificate never claims a level at or below S_L, and claims those from
// 2 S_L up (from 2^-1040, where the
// subnormal parts of the terms stay below 1 % of p).  At (4e4, 1000) the
// first non-zero terms are subnormal, where the series hands over to the
// scaled form.
TEST(RiceClosedScaled, NoAnswerWithinTheWorkBound) {
    const std::uint64_t L = 20000;
    struct pair {
        double nu, sigma;
    };
    for (const pair q : {pair{1000, 10}, pair{-6000, 30}, pair{4e4, 1000}}) {
        const double s = plain_sum_within(L, q.nu, q.sigma);
        ASSERT_GT(s, 0);
        const rice_params pq = rice_params_of(q.nu, q.sigma);
        for (double p : {s, std::nextafter(s, 0.0), std::nextafter(s, 1.0), s * (1 - 1e-9),
                         s * (1 + 1e-9), 2 * s, 1e10 * s}) {
            expect_bounded_walk(p, q.nu, q.sigma, L,
                                rice_closed_high_snr(p, pq).kind == RICE_CROSSING_DECIDED);
            if (p <= s)
                EXPECT_FALSE(rice_closed_high_snr_none(p, pq, L)) << "p = " << p;
            if (p >= 2 * s && p >= 0x1p-1040)
                EXPECT_TRUE(rice_closed_high_snr_none(p, pq, L)) << "p = " << p;
        }
    }
}

// Between, the same certificate from the closed form's bound at the work
// bound's last point: with a bound of L = 20000 points, the plain loop's
// last sum S_L lies in the lower tail of (300, 10) (within the span, 10
// sigma below nu), below the span of (1000, 50), and near the settled
// level of (20, 5).  Levels on it, an ulp and 1e-9 either side give the
// bounded plain walk's bits (or the unbounded one's where the closed form
// decides); the certificate never claims a level at or below S_L, and
// claims those from 2 S_L up, down to 1e-250 (at (1000, 50), where S_L is
// 2.8e-58, by the deep rule's bound).
TEST(RiceClosedMiddle, NoAnswerWithinTheWorkBound) {
    const std::uint64_t L = 20000;
    struct pair {
        double nu, sigma;
    };
    for (const pair q : {pair{300, 10}, pair{1000, 50}, pair{20, 5}}) {
        const double s = plain_sum_within(L, q.nu, q.sigma);
        ASSERT_GT(s, 0);
        const rice_params pq = rice_params_of(q.nu, q.sigma);
        for (double p : {s, std::nextafter(s, 0.0), std::nextafter(s, 1.0), s * (1 - 1e-9),
                         s * (1 + 1e-9), 2 * s, 0.5 * (s + 1), 1e-20}) {
            if (!(p > 0 && p < 1))
                continue;
            expect_bounded_walk(p, q.nu, q.sigma, L,
                                rice_closed_middle(p, pq).kind == RICE_CROSSING_DECIDED);
            if (p <= s)
                EXPECT_FALSE(rice_closed_middle_none(p, pq, L)) << "p = " << p;
            if (p >= 2 * s && p > 1e-250)
                EXPECT_TRUE(rice_closed_middle_none(p, pq, L)) << "p = " << p << " nu = " << q.nu;
        }
    }
    // Small bounds, on a pair whose terms start at the first point and on
    // one with a zero prefix, where K lands in the span: levels on the
    // bounded plain loop's last sum and either side, never claimed.
    for (const pair q : {pair{1, 1}, pair{389, 10}, pair{19.475, 0.5}})
        for (std::uint64_t l : {1, 2, 3, 60, 2000, 30000}) {
            const double s = plain_sum_within(l, q.nu, q.sigma);
            const rice_params pq = rice_params_of(q.nu, q.sigma);
            for (double p : {s, std::nextafter(s, 0.0), std::nextafter(s, 1.0)}) {
                if (!(p > 0 && p < 1))
                    continue;
                EXPECT_FALSE(rice_closed_middle_none(p, pq, l)) << "p = " << p << " L = " << l;
                expect_bounded_walk(p, q.nu, q.sigma, l,
                                    rice_closed_middle(p, pq).kind == RICE_CROSSING_DECIDED);
            }
        }
    // A bound past every index: every sum is within it.
    const double p = 1.0995782028710262e-06;
    rice_path path;
    EXPECT_TRUE(same_bits(rice_quantile_cascade(p, 389, 10, UINT64_MAX, &path),
                          rice_quantile_exact(p, 389, 10, UINT64_MAX)));
}

// Past 2^40 the grid's steps shrink (2^-7 from 2^45): there the tail bound
// does not hold, and the certificate must not claim a level the walk
// reaches.  At (2^45 + 1000, 1) with a bound of 4430 points the walk's
// sums reach 7.63e-5; levels up to them are answered as the exact walk
// answers them.
TEST(RiceClosedScaled, NoAnswerOnlyBelowTwoToThe40) {
    const double nu = 0x1p45 + 1000, sigma = 1;
    const std::uint64_t L = 4430;
    for (double p : {7.25e-5, 7.4e-5, 7.6e-5, 7.63e-5, 1e-4}) {
        rice_path path;
        EXPECT_TRUE(same_bits(rice_quantile_cascade(p, nu, sigma, L, &path),
                              rice_quantile_exact(p, nu, sigma, L)))
            << "p = " << p;
    }
}

// The same at the real work bound, against the exact walk (long: one walk
// of 10^8 points): 1e-300 at (4e7, 1e6), whose sums stay below 1e-305
// within the bound.
TEST(RiceClosedScaled, NoAnswerWithinTheRealWorkBound) {
    EXPECT_TRUE(rice_closed_high_snr_none(1e-300, rice_params_of(4e7, 1e6), RICE_WALK_MAX));
    EXPECT_TRUE(std::isnan(rice_quantile(1e-300, 4e7, 1e6)));
    EXPECT_TRUE(std::isnan(rice_quantile_exact(1e-300, 4e7, 1e6)));
}

// The deep rule decides only within the walks' work bound: at (4.808e-9,
// 1.18e7, 35117) it could tell the crossing apart 1.1e8 points past where
// the terms leave 0, but the walk gives NaN there, and so does the search
// (long: one walk of 10^8 points).
TEST(RiceClosedScaled, DeepRuleKeepsTheWorkBound) {
    const rice_params q = rice_params_of(1.18e7, 35117);
    EXPECT_NE(rice_closed_high_snr(4.808e-9, q).kind, RICE_CROSSING_DECIDED);
    EXPECT_TRUE(std::isnan(rice_quantile(4.808e-9, 1.18e7, 35117)));
    EXPECT_TRUE(std::isnan(rice_quantile_exact(4.808e-9, 1.18e7, 35117)));
}

// ---- the closed form between nu = 0 and high SNR ---------------------------

// The deep rule between decides only within the walks' work bound: at
// (1.4e-45, 1.87717e6, 61924.7) it could tell the crossing apart, at
// 1004076.3, 1.004e8 points from where the terms leave 0, but the walk
// gives NaN there; the certificate of no answer says so at once, and so
// does the search (long: one walk of 10^8 points).
TEST(RiceClosedMiddle, DeepRuleKeepsTheWorkBound) {
    const rice_params q = rice_params_of(1.87717e6, 61924.7);
    EXPECT_NE(rice_closed_middle(1.4e-45, q).kind, RICE_CROSSING_DECIDED);
    EXPECT_TRUE(rice_closed_middle_none(1.4e-45, q, RICE_WALK_MAX));
    EXPECT_TRUE(std::isnan(rice_quantile(1.4e-45, 1.87717e6, 61924.7)));
    EXPECT_TRUE(std::isnan(rice_quantile_exact(1.4e-45, 1.87717e6, 61924.7)));
}

// The deep rule between at its edges: levels on the sums around 1e-20,
// below which it is tried, and an ulp either side of 1e-20; on the sums
// at the depths 8, 16 and 32 sigma, around which the panels' radius
// halves; on every 11th sum below 1e-20; and log-uniform levels down to
// 1e-300.  The pairs run from |nu| = 12 sigma to just below 39 sigma,
// from sigma = 1/2 (the edge), the sum from past |nu| - t sigma or from
// the grid's first point ((1300, 100), (12.5, 0.5)).  Every level it
// decides is the exact walk's, bit for bit, or none.
rice_crossing middle_alone(double p, const rice_params &q, std::uint64_t) {
    return rice_closed_middle(p, q);
}

TEST(RiceClosedMiddle, DeepRuleAtItsEdges) {
    std::mt19937_64 gen(20261226);
    std::uniform_real_distribution<double> unit(0, 1);
    tally t;
    for (const params q : {params{20, 1}, params{std::nextafter(39.0, 0.0), 1}, params{12.5, 0.5},
                           params{300, 10}, params{-1500, 50}, params{3000, 100},
                           params{1300, 100}}) {
        const exact_walk e = walk_to_settle(q.nu, q.sigma);
        const double v = std::fabs(q.nu), sd = std::fabs(q.sigma);
        for (std::size_t k = e.first_nonzero; k < e.sums.size() && e.sums[k] < 1e-19; k++) {
            const double depth = (v - e.points[k]) / sd;
            const bool near_edge = e.sums[k] >= 1e-21;
            bool near_halving = false;
            for (double h : {8.0, 16.0, 32.0})
                near_halving = near_halving || std::fabs(depth - h) < 0.01;
            if (near_edge || near_halving || (k - e.first_nonzero) % 11 == 0)
                check_levels_near(e, k, q.nu, q.sigma, &t, middle_alone);
        }
        for (double p : {1e-20, std::nextafter(1e-20, 0.0), std::nextafter(1e-20, 1.0)})
            check_level(e, p, q.nu, q.sigma, &t, middle_alone);
        tally spread;
        for (int i = 0; i < 200; i++)
            check_level(e, std::pow(10.0, -20 - 230 * unit(gen)), q.nu, q.sigma, &spread,
                        middle_alone);
        std::printf("between, deep rule at (%g, %g): %ld of 200 levels from 1e-250 decided\n",
                    q.nu, q.sigma, spread.decided);
        t.decided += spread.decided;
        t.undecided += spread.undecided;
    }
    std::printf("between, deep rule: %ld decided, %ld undecided\n", t.decided, t.undecided);
}

// The plain rectangle-rule loop over rice_pdf at every grid point, up to
// |nu| + 13 sigma (past the closed form's span, |nu| + 12 sigma).
exact_walk plain_walk(double nu, double sigma) {
    exact_walk e;
    const double end = std::fabs(nu) + 13 * std::fabs(sigma);
    double s = 0;
    for (double d = RICE_GRID_FIRST; d <= end; d = d + RICE_GRID_STEP) {
        s = s + RICE_GRID_WEIGHT * rice_pdf(d, nu, sigma);
        e.sums.push_back(s);
        e.points.push_back(d);
    }
    return e;
}

// Random (nu, sigma) over the domain, sigma up to 300 and nu up to 39
// sigma, with 100 uniform levels each: 10^4 levels, bit for bit against
// the plain every-point loop (answers up to about 1.5e6 grid points in).
TEST(RiceClosedMiddle, RandomParametersMatchTheExactWalk) {
    std::mt19937_64 gen(424242);
    std::uniform_real_distribution<double> unit(0, 1);
    tally t;
    for (int w = 0; w < 100; w++) {
        const double sigma = 1 + 299 * unit(gen) * unit(gen);
        const double nu = 39 * sigma * unit(gen);
        const exact_walk e = plain_walk(nu, sigma);
        for (int i = 0; i < 100; i++)
            check_level(e, unit(gen), nu, sigma, &t,
                        [](double p, const rice_params &q, std::uint64_t) {
                            return rice_closed_middle(p, q);
                        });
    }
    EXPECT_GE(t.decided, 9990) << "undecided " << t.undecided;
}

// The far upper tail at sigma = 100, where a term is a few times the whole
// sum's bound, and at sigma = 1000, where it is below (at nu = 35 sigma
// the grid's mismatch DELTA takes most of it): levels on the exact
// sums, an ulp either side and within 1e-12 and 1e-9, and midway between
// sums, at the crossings of 1 - 10^-j and the points either side, against
// the walk.  At 1 - 1e-6 and sigma = 100 the closed form decides the
// midway levels, as its node values' bounds allow.
TEST(RiceClosedMiddle, FarUpperTailsMatchTheExactWalk) {
    const params pairs[] = {{100, 100}, {300, 100}, {-3000, 1000}, {35000, 1000}};
    auto closed = [](double p, const rice_params &q, std::uint64_t) {
        return rice_closed_middle(p, q);
    };
    for (const params &q : pairs) {
        const exact_walk e = walk_to_settle(q.nu, q.sigma);
        for (double tail : {1e-5, 1e-6, 1e-7, 1e-8}) {
            const auto at = std::lower_bound(e.sums.begin(), e.sums.end(), 1 - tail);
            ASSERT_TRUE(at != e.sums.end());
            const std::size_t k = static_cast<std::size_t>(at - e.sums.begin());
            tally near, midway;
            for (std::size_t j = k - 2; j <= k + 2; j++) {
                check_levels_near(e, j, q.nu, q.sigma, &near, closed);
                check_level(e, 0.5 * (e.sums[j - 1] + e.sums[j]), q.nu, q.sigma, &midway,
                            closed);
            }
            if (tail == 1e-6 && q.sigma == 100)
                EXPECT_EQ(midway.decided, 5) << "nu = " << q.nu << ", sigma = " << q.sigma;
        }
    }
}

TEST(RiceClosedMiddle, OutsideItsDomain) {
    struct Case {
        double p, nu, sigma;
    };
    const Case cases[] = {
        {0.5, 0, 10},  {0.5, -0.0, 10}, // nu = 0: the Rayleigh closed form's
        {0.5, 39, 1},  {0.5, -390, 10}, // |nu| = 39 sigma: the high-SNR form's
        {0.5, 1, std::nextafter(0.5, 0.0)}, // s2 below 1/4
        {0.5, 1, 0x1.0000000000001p30},     // s2 above 2^60
        {0.0, 1, 1},   {-0.5, 1, 1}, {1.0, 1, 1}, {NAN, 1, 1}, {0.5, NAN, 1}, {0.5, 1, NAN},
        {0.5, INFINITY, 1},
    };
    for (const Case &c : cases) {
        const rice_crossing r = rice_closed_middle(c.p, rice_params_of(c.nu, c.sigma));
        EXPECT_EQ(r.kind, RICE_CROSSING_UNDECIDED) << c.p << " " << c.nu << " " << c.sigma;
        EXPECT_TRUE(r.outside) << c.p << " " << c.nu << " " << c.sigma;
    }
    // At its edges it decides: sigma = 1/2, |nu| just below 39 sigma, tiny nu.
    for (const Case &c : {Case{0.5, 1, 0.5}, Case{0.5, std::nextafter(39.0, 0.0), -1},
                          Case{0.5, 1e-300, 1}, Case{0.5, -1, 1000}})
        EXPECT_EQ(rice_closed_middle(c.p, rice_params_of(c.nu, c.sigma)).kind,
                  RICE_CROSSING_DECIDED)
            << c.p << " " << c.nu << " " << c.sigma;
    // Between the two, no density is evaluated where the level lies past
    // nu + 12 sigma: it is undecided, not outside.
    const rice_crossing top = rice_closed_middle(1 - 0x1p-53, rice_params_of(1, 1));
    EXPECT_EQ(top.kind, RICE_CROSSING_UNDECIDED);
    EXPECT_FALSE(top.outside);
}

// No work bound here either: with a bound one point short of the answer's
// probe the walks give NaN and the cascade the walk's answer without one.
TEST(RiceClosedMiddle, WorkBound) {
    const double p = 0.5, nu = 300, sigma = 10;
    const rice_crossing c = rice_closed_middle(p, rice_params_of(nu, sigma));
    ASSERT_EQ(c.kind, RICE_CROSSING_DECIDED);
    std::uint64_t points = 0;
    for (double g = RICE_GRID_FIRST; g < c.hi; g = g + RICE_GRID_STEP)
        points++;
    EXPECT_TRUE(std::isnan(rice_quantile_exact(p, nu, sigma, points - 1)));
    rice_path path;
    EXPECT_TRUE(same_bits(rice_quantile_cascade(p, nu, sigma, points - 1, &path),
                          rice_quantile_exact(p, nu, sigma)));

    // Past the walks' real bound: at nu = 9.9e5, sigma = 3e4 the levels
    // from 0.7 on lie more than RICE_WALK_MAX points in, where the sum's
    // own rounding (about 1e8 u) is a tenth of its terms; those the closed
    // form decides, rice_quantile answers, within 1e-6 of Boost's quantile
    // (tests/reference.h), and rice_quantiles gives the same bits.
    const double big_nu = 9.9e5, big_sigma = 3e4;
    const double levels[] = {0.7, 0.72, 0.75, 0.8, 0.85};
    int past = 0;
    for (double level : levels) {
        const rice_crossing b = rice_closed_middle(level, rice_params_of(big_nu, big_sigma));
        if (b.kind != RICE_CROSSING_DECIDED)
            continue;
        std::uint64_t steps;
        rice_grid_skip(RICE_GRID_FIRST, RICE_GRID_STEP, b.reached, &steps);
        past += steps + 1 > RICE_WALK_MAX;
        const double got = rice_quantile(level, big_nu, big_sigma);
        EXPECT_TRUE(same_bits(got, rice_crossing_result(b))) << level;
        EXPECT_NEAR(got, ref_quantile(level, big_nu, big_sigma), 1e-6 * got) << level;
    }
    EXPECT_GE(past, 2);
    // rice_quantiles takes the same levels, with two the closed forms
    // cannot decide (p below their bound's floor of 2^-50), walked as one
    // batch (7e7 grid points), and in place.
    const double batch[] = {0.7, 1e-20, 0.72, 0.75, 0.8, 1e-25, 0.85};
    const std::size_t n = sizeof batch / sizeof batch[0];
    double y[n], in_place[n];
    std::copy(batch, batch + n, in_place);
    ASSERT_TRUE(rice_quantiles(batch, n, big_nu, big_sigma, y));
    ASSERT_TRUE(rice_quantiles(in_place, n, big_nu, big_sigma, in_place));
    for (std::size_t k = 0; k < n; k++) {
        const double want = rice_quantile(batch[k], big_nu, big_sigma);
        EXPECT_TRUE(same_bits(y[k], want)) << batch[k];
        EXPECT_TRUE(same_bits(in_place[k], want)) << batch[k];
    }
    EXPECT_FALSE(std::isnan(y[1]));
}

// Through the cascade: the quantile is the exact search's, and the closed
// form is the way it took.
TEST(RiceClosedForm, TheCascadeGivesTheExactSearchBits) {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> unit(0, 1);
    long closed = 0, calls = 0;
    // Walks long against the closed forms' cost (the cascade walks where
    // the answer lies below about sigma: cheaper than the closed form
    // between).
    const params cascade[] = {{0, 0.5}, {0, 1},   {0, 3},   {0, 20},
                              {0, 60},  {45, 1},  {800, 20}, {5, 10}, {300, 10}};
    for (const params &q : cascade) {
        const double nu = q.nu, sigma = q.sigma;
        for (int i = 0; i < 300; i++) {
            const double p = unit(gen);
            rice_path path;
            const double got = rice_quantile_cascade(p, nu, sigma, RICE_WALK_MAX, &path);
            EXPECT_TRUE(same_bits(got, rice_quantile_exact(p, nu, sigma)))
                << p << " " << nu << " " << sigma;
            closed += path == RICE_PATH_CLOSED;
            calls++;
        }
    }
    EXPECT_GE(closed, calls - 5);
}

} // namespace
