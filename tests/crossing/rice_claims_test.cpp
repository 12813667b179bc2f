// The bounds the ways' proofs claim, checked directly against the exact
// sums: |S_k - A_k| <= E_k for each closed form, L_k <= S_k <= U_k for the
// bounded walk, and |f_e - f~| <= rho f~ + D for the cheap density.  A
// wrong constant shows here before it flips a result bit.  Each test
// prints the largest share of its bound that it met: how far a bound could
// shrink before the test fails.
#include "oracle.h"
#include "reference.h"
#include "rice.h"
#include "crossing/rice_claims.h"
#include "crossing/rice_crossing.h"
#include "density/rice_cheap_pdf.h"
#include "grid/rice_sum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <vector>

namespace {

struct pair {
    double nu, sigma;
};

// One closed form's claim at entry i of the walk: the largest |S - A| / E
// so far, and how many entries had a bound.
struct claim_tally {
    double worst = 0;
    long checked = 0;
};

void check_claim(const exact_walk &e, std::size_t i, const rice_closed_sum &c, const pair &q,
                 claim_tally *t) {
    const double s = e.sums[i];
    const double err = std::fabs(s - c.a);
    t->checked++;
    t->worst = std::fmax(t->worst, err / c.e);
    EXPECT_LE(err, c.e) << "nu=" << q.nu << " sigma=" << q.sigma << " k=" << e.index(i)
                        << ": S=" << s << " A=" << c.a << " E=" << c.e;
}

// nu = 0: every k of whole walks, from s2 = 1/4 (the domain's edge) to
// walks of 2e5 points.
TEST(ClosedFormClaim, RayleighSumWithinItsBound) {
    const pair walks[] = {{0, 0.5}, {0, 1}, {0, -2.5}, {0, 7.3}, {0, 100}, {0, 250}};
    claim_tally t;
    for (const pair &q : walks) {
        const exact_walk e = walk_to_settle(q.nu, q.sigma);
        const rice_params pq = rice_params_of(q.nu, q.sigma);
        for (std::size_t i = 0; i < e.sums.size() && e.points[i] <= 30 * std::fabs(q.sigma); i++)
            check_claim(e, i, rice_closed_rayleigh_sum(e.index(i), pq), q, &t);
    }
    std::printf("nu = 0: %ld sums, largest |S - A| / E = %.3g\n", t.checked, t.worst);
    EXPECT_GT(t.checked, 250000);
}

// The entries within two points of the ends of panels `panel` sigmas
// wide from |nu| - from sigma (or from the grid's start, where that is
// below 1) up to |nu| + 12 sigma: where a sum's integral changes panel.
std::vector<std::size_t> panel_ends(const exact_walk &e, const pair &q, double from,
                                    double panel) {
    std::vector<std::size_t> is;
    const double v = std::fabs(q.nu), sd = std::fabs(q.sigma);
    const double start = v - from * sd > 1 ? v - from * sd : 0.005;
    for (double x = start; x <= v + 12 * sd; x += panel * sd) {
        const std::size_t i = static_cast<std::size_t>(
            std::lower_bound(e.points.begin(), e.points.end(), x) - e.points.begin());
        for (std::size_t k = (i > 2 ? i - 2 : 0); k <= i + 2 && k < e.sums.size(); k++)
            is.push_back(k);
    }
    return is;
}

// The claim of a closed form that models the span from |nu| - from
// sigma to |nu| + 12 sigma in panels `panel` sigmas wide, at sampled
// points of it of each walk whose sums lie below level_max, and around
// its panels' ends: sum_at(level S_k, pair, k, &sum).
template <class SumAt>
void check_span(const char *what, std::initializer_list<pair> walks, double from,
                double panel, std::uint64_t seed, SumAt sum_at, double level_max = 1) {
    std::mt19937_64 gen(seed);
    claim_tally t;
    long asked = 0;
    for (const pair &q : walks) {
        const exact_walk e = walk_to_settle(q.nu, q.sigma);
        const rice_params pq = rice_params_of(q.nu, q.sigma);
        const double v = std::fabs(q.nu), sd = std::fabs(q.sigma);
        std::vector<std::size_t> entries = walk_sample(e, e.first_nonzero, 20, 400, gen);
        for (std::size_t i : panel_ends(e, q, from, panel))
            if (i >= e.first_nonzero)
                entries.push_back(i);
        for (std::size_t i : entries) {
            const double s = e.sums[i];
            if (!(s > 0 && s < level_max && e.points[i] >= v - from * sd &&
                  e.points[i] <= v + 12 * sd))
                continue;
            asked++;
            rice_closed_sum c;
            if (sum_at(s, pq, e.index(i), &c))
                check_claim(e, i, c, q, &t);
        }
    }
    std::printf("%s: %ld of %ld sums, largest |S - A| / E = %.3g\n", what, t.checked, asked,
                t.worst);
    EXPECT_GT(t.checked, asked * 9 / 10);
}

// High SNR, from |nu| = 39 sigma (the edge) up, across binade edges: the
// closed form marched to the level S_k, at k, by each rule (the wide one
// from |nu| - 7.5 sigma).
TEST(ClosedFormClaim, HighSnrSumWithinItsBound) {
    for (int rule = 0; rule < 2; rule++)
        check_span(rule == 0 ? "high SNR, wide" : "high SNR, narrow",
                   {{39, 1}, {100, -1}, {300, 7}, {1000, 20}, {1024, 10}, {5e4, 3},
                    {0x1p20, 100}},
                   rule == 0 ? 7.5 : 12, rule == 0 ? 6 : 1, 20261225,
                   [rule](double p, const rice_params &q, std::uint64_t k, rice_closed_sum *c) {
                       return rice_closed_high_snr_sum(p, q, k, rule, c);
                   });
}

// The deep rule at high SNR: levels below 1e-6 down to where the terms
// leave 0 (subnormal sums among them), where the pair leaves it room to
// start there (|nu|/sigma from 70 up; the binade edges of 2^10 and 2^20).
TEST(ClosedFormClaim, HighSnrDeepSumWithinItsBound) {
    check_span("high SNR, deep",
               {{100, -1}, {1024, 10}, {5e4, 3}, {0x1p20, 100}, {4000, 40}, {7000, 100}},
               38.7, 1, 20261226,
               [](double p, const rice_params &q, std::uint64_t k, rice_closed_sum *c) {
                   return rice_closed_high_snr_sum(p, q, k, 2, c);
               },
               1e-6);
    // 33 to 37 sigmas down at sigma = 100, where the panels' bounds are
    // the tightest part (levels 1e-285 to 1e-250), every 97th sum.
    const pair q{7000, 100};
    const exact_walk e = walk_to_settle(q.nu, q.sigma);
    const rice_params pq = rice_params_of(q.nu, q.sigma);
    claim_tally t;
    for (std::size_t i = e.first_nonzero; i < e.sums.size(); i += 97) {
        const double s = e.sums[i];
        rice_closed_sum c;
        if (s >= 1e-285 && s <= 1e-250 && rice_closed_high_snr_sum(s, pq, e.index(i), 2, &c))
            check_claim(e, i, c, q, &t);
    }
    // and around one crossing there, marched to its level
    for (std::size_t i = 0; i < e.sums.size(); i++)
        if (e.index(i) + 8 >= 350847 && e.index(i) <= 350847 + 8) {
            rice_closed_sum c;
            if (rice_closed_high_snr_sum(4.5234184096752517e-259, pq, e.index(i), 2, &c))
                check_claim(e, i, c, q, &t);
        }
    std::printf("high SNR, deep, 33 to 37 sigmas down: %ld sums, largest |S - A| / E = %.3g\n",
                t.checked, t.worst);
    EXPECT_GT(t.checked, 100);
}

// Between: tiny nu and nu just below 39 sigma (the edges), sigma = 1/2
// (the edge), the sum from the first point or from nu - 12 sigma, across
// binade edges.
TEST(ClosedFormClaim, MiddleSumWithinItsBound) {
    for (bool wide : {true, false})
        check_span(wide ? "between, wide" : "between, narrow",
                   {{1e-3, 1}, {2, 0.5}, {10, 1}, {std::nextafter(39.0, 0.0), 1}, {300, 10},
                    {64, -2}, {20, 100}, {1024, 30}},
                   wide ? 7.5 : 12, wide ? 6 : 1, 424243,
                   [wide](double p, const rice_params &q, std::uint64_t k, rice_closed_sum *c) {
                       return rice_closed_middle_sum(p, q, k, wide ? 0 : 1, c);
                   });
}

// Between, the deep rule: every sum below 1e-20 (its levels) of walks
// from |nu| = 12 sigma to just below 39 sigma, from sigma = 1/2 (the
// edge) to 100, its first point past |nu| - t sigma or the grid's own
// (at (1300, 100) and (12.5, 0.5) for most levels), across the binade
// edges 1024 and 2048 and the depths where the panels' radius halves;
// each marched to its own level, every 7th sum and the first 30.  Then
// the sums within 20 points of one crossing each walk's level 1e-100
// (or its smallest sum) passes, marched to that level.
TEST(ClosedFormClaim, MiddleDeepSumWithinItsBound) {
    const pair walks[] = {{20, 1},   {std::nextafter(39.0, 0.0), 1}, {12.5, 0.5}, {300, 10},
                          {-1500, 50}, {2000, 100}, {3000, 100},    {1300, 100}};
    claim_tally t;
    long asked = 0;
    for (const pair &q : walks) {
        const exact_walk e = walk_to_settle(q.nu, q.sigma);
        const rice_params pq = rice_params_of(q.nu, q.sigma);
        auto ask = [&](double p, std::size_t i) {
            asked++;
            rice_closed_sum c;
            if (rice_closed_middle_sum(p, pq, e.index(i), 2, &c))
                check_claim(e, i, c, q, &t);
        };
        std::size_t cross = e.first_nonzero;
        for (std::size_t i = e.first_nonzero; i < e.sums.size() && e.sums[i] < 1e-20; i++) {
            if ((i - e.first_nonzero) % 7 == 0 || i < e.first_nonzero + 30)
                ask(e.sums[i], i);
            if (e.sums[i] < 1e-100)
                cross = i + 1;
        }
        const double level = e.sums[cross];
        for (std::size_t i = cross > 20 ? cross - 20 : 0; i <= cross + 20 && i < e.sums.size(); i++)
            if (i >= e.first_nonzero)
                ask(level, i);
    }
    std::printf("between, deep: %ld of %ld sums, largest |S - A| / E = %.3g\n", t.checked, asked,
                t.worst);
    EXPECT_GT(t.checked, asked * 9 / 10);
}

// Between: the node values against the true density (Boost's I0 in 50
// digits, tests/reference.h), within the bound th the panel's values
// claim, th g + 2^-929 and the reference's own rounding.  The reference
// takes sigma^2 exactly, not rounded as the bound's g does: at most some
// 2e-14 apart, far inside th >= 1e-12.  Panels of the
// series, of the scaled form from z = 15 up, straddling z = 15 and the
// sliver just below it where the cheap density takes its scaled form,
// series nodes whose e^-a is subnormal, and random panels of random pairs.
TEST(ClosedFormClaim, MiddleNodeValuesWithinTheirBound) {
    struct panel_case {
        double nu, sigma, a, b;
    };
    std::vector<panel_case> cases = {
        {100, 100, 300, 400},  {100, 100, 0.25, 100},  {300, 100, 0, 100},
        {300, 100, 450, 550},  {20, 1, 0.75, 1.75},    {20, 1, 2, 3},
        {38, 1, 0.05, 0.39},   {38, 1, 0.3, 0.5},      {1e-3, 1, 0, 12},
        {10, 0.5, 0.5, 1.0},   {1024, 30, 900, 930},   {1024, 30, 1200, 1380},
    };
    for (const pair &q : {pair{300, 100}, pair{20, 1}, pair{1024, 30}}) {
        const double x15 = 15 * q.sigma * q.sigma / q.nu; // z = 15
        for (double w : {4e-12, 1e-9, 1e-3})
            for (double off : {-0.5, -0.1, 0.0, 0.4})
                cases.push_back({q.nu, q.sigma, x15 * (1 + (off - 0.5) * w),
                                 x15 * (1 + (off + 0.5) * w)});
    }
    std::mt19937_64 gen(20261226);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int r = 0; r < 300; r++) {
        const double sigma = 0.5 * std::pow(2000.0, unit(gen));
        const double nu = sigma * 39 * unit(gen);
        const double x0 = std::fmax(0.0, nu - 12 * sigma) + 24 * sigma * unit(gen);
        cases.push_back({nu, sigma, x0, x0 + sigma * (unit(gen) < 0.5 ? 1 : 6) * unit(gen)});
    }
    double worst = 0;
    long checked = 0;
    for (const panel_case &c : cases) {
        double xs[RICE_GL_NODES], v[RICE_GL_NODES], th;
        if (!rice_closed_middle_nodes(rice_params_of(c.nu, c.sigma), c.a, c.b, xs, v, &th))
            continue;
        for (int i = 0; i < RICE_GL_NODES; i++) {
            const double g = ref_pdf(xs[i], c.nu, c.sigma);
            const double err = std::fabs(v[i] - g);
            const double bound = th * g + 0x1p-929 + 0x1p-53 * g;
            worst = std::fmax(worst, err / bound);
            checked++;
            EXPECT_LE(err, bound) << "nu=" << c.nu << " sigma=" << c.sigma << " x=" << xs[i]
                                  << " value=" << v[i] << " g=" << g << " th=" << th;
        }
    }
    std::printf("between, node values: %ld nodes, largest |g~ - g| / bound = %.3g\n", checked,
                worst);
    EXPECT_GT(checked, 4000);
}

// The neighbours' step (closed/closed.h), where it is weakest: from the
// exact sum itself with no bound but the comparison's margin, so that
// only the step's own share is left, up and down over 32 points, with the
// walk's exact terms (high SNR) and with the bound on them between.  The
// check is the claim |S - A| <= E at each point reached.
TEST(ClosedFormClaim, NeighbourStepsWithinTheirBound) {
    const pair walks[] = {{1000, 20}, {60, 1}, {10, 1}, {300, 10}, {20, 100}, {1024, 30}};
    std::mt19937_64 gen(20261225);
    claim_tally t;
    for (const pair &q : walks) {
        const exact_walk e = walk_to_settle(q.nu, q.sigma);
        const rice_params pq = rice_params_of(q.nu, q.sigma);
        const bool between = rice_closed_middle_domain(pq);
        // The bound on the term at entry i: the walk's own term at high
        // SNR, the closed form's bound on it between.
        auto term = [&](std::size_t i, rice_closed_term *out) {
            if (between)
                return rice_closed_middle_term(pq, e.index(i), out);
            *out = {rice_sum_term(e.points[i], q.nu, q.sigma), 0.0};
            return true;
        };
        for (std::size_t i : walk_sample(e, e.first_nonzero + 40, 20, 40, gen)) {
            if (!(i >= e.first_nonzero + 40 && i + 40 < e.sums.size() && e.points[i] > 1))
                continue;
            for (bool up : {true, false}) {
                rice_closed_sum c = {e.sums[i], RICE_CLOSED_COMPARE};
                for (std::size_t n = 1; n <= 32; n++) {
                    const std::size_t j = up ? i + n : i - n;
                    rice_closed_term tj;
                    if (!term(up ? j : j + 1, &tj))
                        break;
                    c = rice_closed_step(c, tj, up);
                    check_claim(e, j, c, q, &t);
                }
            }
        }
    }
    std::printf("neighbours: %ld sums, largest |S - A| / E = %.3g\n", t.checked, t.worst);
    EXPECT_GT(t.checked, 10000);
}

// The bounded walk: L_k <= S_k <= U_k at every point of whole walks, over
// random pairs (nu in [0, 100], sigma log-uniform in [0.02, 10], signs
// drawn) and a few at high SNR and large sigma.
TEST(BoundedWalkClaim, SumsWithinTheirBounds) {
    std::vector<pair> walks = {{0, 1}, {38.6, 1}, {60, 1}, {400, 10}, {2000, 50}, {5, 300}};
    std::mt19937_64 gen(20261222);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int j = 0; j < 120; j++) {
        const double nu = 100 * unit(gen), sigma = 0.02 * std::pow(500.0, unit(gen));
        walks.push_back({unit(gen) < 0.5 ? -nu : nu, unit(gen) < 0.5 ? -sigma : sigma});
    }
    long checked = 0, on_a_bound = 0;
    for (const pair &q : walks) {
        const exact_walk e = walk_to_settle(q.nu, q.sigma);
        const std::size_t n = e.sums.size() - e.first_nonzero;
        std::vector<double> points(n), lo(n), hi(n);
        const std::size_t got =
            rice_bounded_sums(rice_params_of(q.nu, q.sigma), n, points.data(), lo.data(), hi.data());
        for (std::size_t k = 0; k < got; k++) {
            const std::size_t i = e.first_nonzero + k;
            ASSERT_EQ(points[k], e.points[i]) << "nu=" << q.nu << " sigma=" << q.sigma;
            const double s = e.sums[i];
            checked++;
            on_a_bound += k > 0 && (s == lo[k] || s == hi[k]);
            ASSERT_TRUE(lo[k] <= s && s <= hi[k])
                << "nu=" << q.nu << " sigma=" << q.sigma << " d=" << e.points[i] << ": S=" << s
                << " outside [" << lo[k] << ", " << hi[k] << "]";
        }
    }
    std::printf("bounded walk: %ld sums, %ld of them equal to L_k or U_k past the first\n",
                checked, on_a_bound);
    EXPECT_GT(checked, 500000);
}

// The cheap density, pointwise, where it is weakest: a hair either side
// of its bands' edges (z = 2, 4, 8 and 15, where the series' degree or the
// form changes, and 70, where it becomes rice_pdf's own), and where the
// densities are subnormal (series and scaled forms).
TEST(CheapDensityClaim, WithinItsBoundAtTheEdges) {
    struct edge_case {
        double nu, sigma, z; // x where z = |nu| x / sigma^2 is at the edge
    };
    const edge_case edges[] = {
        {1, 1, 2},   {1, 1, 4},    {3, 1, 8},    {5, 1, 15},    {20, 1, 15},
        {20, 1, 70}, {0.5, 0.5, 15}, {60, 2, 15}, {60, 2, 70},  {300, 10, 15},
    };
    std::vector<pair> pairs;
    std::vector<double> xs;
    for (const edge_case &c : edges) {
        const double x0 = c.z * c.sigma * c.sigma / c.nu;
        for (int j = -64; j <= 64; j++) {
            pairs.push_back({c.nu, c.sigma});
            xs.push_back(x0 * (1 + j * 0x1p-50));
        }
        for (double r : {1e-12, -1e-12, 1e-9, -1e-9}) {
            pairs.push_back({c.nu, c.sigma});
            xs.push_back(x0 * (1 + r));
        }
    }
    // Subnormal densities: nu = 0 at sigma = 0.1 near x = 3.8; nu = 38.6
    // sigma (z from 11 to 46) and nu = 40 sigma (z from 56 to 96) in the
    // deep lower tail.
    const pair tails[] = {{0, 0.1}, {38.6, 1}, {40, 1}, {20, 0.5}};
    const double from[] = {3.7, 0.25, 1.3, 0.6}, to[] = {3.9, 1.25, 2.5, 1.25};
    for (int t = 0; t < 4; t++)
        for (int j = 0; j <= 400; j++) {
            pairs.push_back(tails[t]);
            xs.push_back(from[t] + (to[t] - from[t]) * j / 400);
        }
    double worst = 0;
    long subnormal = 0;
    for (std::size_t k = 0; k < xs.size(); k++) {
        const pair &q = pairs[k];
        const double x = xs[k];
        const rice_cheap_point f = rice_cheap_pdf(x, rice_cheap_setup(q.nu, q.sigma));
        const double fe = rice_pdf(x, q.nu, q.sigma);
        subnormal += fe > 0 && fe < 0x1p-1022;
        const long double err = std::fabs(static_cast<long double>(fe) - f.pdf);
        const long double bound = static_cast<long double>(f.rho) * f.pdf + f.d;
        if (bound > 0)
            worst = std::fmax(worst, static_cast<double>(err / bound));
        EXPECT_TRUE(err <= bound) << "nu=" << q.nu << " sigma=" << q.sigma << " x=" << x
                                  << ": f_e=" << fe << " f~=" << f.pdf << " rho=" << f.rho
                                  << " D=" << f.d;
    }
    std::printf("cheap density: %zu points (%ld subnormal), largest |f_e - f~| / bound = %.3g\n",
                xs.size(), subnormal, worst);
    EXPECT_GT(subnormal, 100);

    // The series a block at a time (rice_cheap_series_values), the block's
    // highest degree for all of its points: within the bound rice_cheap_pdf
    // gives at each.  Blocks of 16 straddle the bands' edges (z = 2, 4, 8)
    // and end below z = 15; at z = 15 the block is refused.
    long blocks = 0, refused = 0;
    double worst_block = 0;
    for (std::size_t k = 0; k + 16 <= xs.size(); k += 16) {
        const pair &q = pairs[k];
        if (pairs[k + 15].nu != q.nu || pairs[k + 15].sigma != q.sigma)
            continue;
        const rice_cheap_params cq = rice_cheap_setup(q.nu, q.sigma);
        double v[16];
        if (!rice_cheap_series_values(cq, &xs[k], 16, v)) {
            refused++;
            continue;
        }
        blocks++;
        for (int j = 0; j < 16; j++) {
            const double x = xs[k + j];
            const rice_cheap_point f = rice_cheap_pdf(x, cq);
            const long double err = std::fabs(static_cast<long double>(rice_pdf(x, q.nu, q.sigma)) - v[j]);
            const long double bound = static_cast<long double>(f.rho) * v[j] + f.d;
            if (bound > 0)
                worst_block = std::fmax(worst_block, static_cast<double>(err / bound));
            EXPECT_TRUE(err <= bound) << "block: nu=" << q.nu << " sigma=" << q.sigma << " x=" << x;
        }
    }
    std::printf("cheap series by blocks: %ld blocks (%ld refused), largest |f_e - f~| / bound = %.3g\n",
                blocks, refused, worst_block);
    EXPECT_GT(blocks, 20);
    EXPECT_GT(refused, 0);
}

} // namespace
