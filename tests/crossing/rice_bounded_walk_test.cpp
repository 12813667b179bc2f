// Tests for the bounded walk: bit identity with the exact walk on random and
// adversarial p, and which of them take the exact path; the bounds that
// give up before walking, against the walk that takes no shortcut.
#include "bits.h"
#include "oracle.h"
#include "fp_mode.h"
#include "rice.h"
#include "grid/rice_sum.h"
#include "grid/rice_reach.h"
#include "grid/rice_scan.h"
#include "crossing/rice_claims.h"
#include "host/rice_fp_mode.h"
#include "search/rice_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

const double Inf = std::numeric_limits<double>::infinity();
constexpr std::uint64_t UNLIMITED = std::numeric_limits<std::uint64_t>::max();

// A random parameter pair: nu in [0, 100] and sigma in [0.02, 10]
// (log-uniform), each sign drawn.
void random_pair(std::mt19937_64 &gen, double *nu, double *sigma) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    *nu = 100 * unit(gen);
    *sigma = 0.02 * std::pow(500.0, unit(gen));
    if (unit(gen) < 0.5)
        *nu = -*nu;
    if (unit(gen) < 0.5)
        *sigma = -*sigma;
}

// 10^5 random (p, nu, sigma) from a fixed seed: 1000 parameter pairs,
// nu in [0, 100] and sigma in [0.02, 10] (log-uniform), each sign drawn;
// 100 p each, log-uniform in p from 1e-14 to 1/2 and in 1 - p from 1/2 to
// 1e-7.  The bounded walk must give the exact walk's bits; almost no p
// should need the exact path (a p lands within E_k of some sum with
// probability about 1e-8 times the sum of the sums).
TEST(RiceBoundedWalk, RandomMatchesExactWalk) {
    std::mt19937_64 gen(20261222);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    long calls = 0, fallbacks = 0, checked_directly = 0;
    for (int pair = 0; pair < 1000; pair++) {
        double nu, sigma;
        random_pair(gen, &nu, &sigma);
        const exact_walk ref = walk_to_settle(nu, sigma, true);
        for (int j = 0; j < 100; j++) {
            const double t = unit(gen);
            const double p = (j % 2 == 0) ? 0.5 * std::pow(2e-14, t) : 1 - 0.5 * std::pow(2e-7, t);
            rice_path path;
            const double got = rice_quantile_cascade(p, nu, sigma, RICE_WALK_MAX, &path);
            const double want = ref.quantile(p);
            calls++;
            fallbacks += (path == RICE_PATH_FALLBACK);
            ASSERT_TRUE(same_bits(got, want))
                << "p=" << p << " nu=" << nu << " sigma=" << sigma << ": " << got << " vs " << want;
            if (j == 0 && pair % 4 == 0) { // the reference against the walk itself
                checked_directly++;
                ASSERT_TRUE(same_bits(rice_quantile_exact(p, nu, sigma), want));
            }
        }
    }
    std::printf("random p: %ld calls, %ld fell back on the exact walk; %ld checked against "
                "the exact walk directly\n", calls, fallbacks, checked_directly);
    RecordProperty("fallbacks", static_cast<int>(fallbacks));
    EXPECT_LT(fallbacks, calls / 200);
}

// p placed where the bounded sums may not decide: exactly on a running sum,
// one ulp either side, within a relative 1e-13 and 1e-10 of it, and at the
// settled level and one ulp either side.  Each must give the exact bits,
// and each that lies within the bounds L_k < p <= U_k at the first point
// where U_k reaches it must have taken the exact walk, after the bounded
// one or without it where the cascade expects the bounded walk to leave
// it undecided (or, for nu = 0, been decided by the closed form before
// the bounded walk).
TEST(RiceBoundedWalk, AdversarialPTakeTheExactPath) {
    struct Params { double nu, sigma; };
    const Params params[] = {{1, 1}, {0, 1}, {2, 0.5}, {10, 1}, {-3, 0.3}, {0.5, 0.05},
                             {20, 3}, {60, 1}, {8.3, 1}, {0, 7}, {30, 20}};
    long cases = 0, within = 0;
    for (const Params &q : params) {
        const exact_walk ref = walk_to_settle(q.nu, q.sigma, true);
        const std::size_t n = ref.sums.size();
        std::vector<double> fp(n + 200), fa(n + 200), fe(n + 200);
        const std::size_t nf = rice_bounded_sums(rice_params_of(q.nu, q.sigma), fp.size(), fp.data(), fa.data(),
                                              fe.data());
        const std::size_t stride = n / 60 + 1;
        std::vector<std::size_t> ks;
        for (std::size_t k = ref.first_nonzero; k < n; k += stride)
            ks.push_back(k);
        ks.insert(ks.end(), {ref.first_nonzero, ref.first_nonzero + 1, n - 1});
        for (std::size_t k : ks) {
            const double s = ref.sums[k];
            const double ps[] = {s, std::nextafter(s, 0.0), std::nextafter(s, Inf),
                                 s * (1 - 1e-13), s * (1 + 1e-13), s * (1 - 1e-10),
                                 s * (1 + 1e-10)};
            for (double p : ps) {
                rice_path path;
                const double got = rice_quantile_cascade(p, q.nu, q.sigma, RICE_WALK_MAX, &path);
                cases++;
                EXPECT_TRUE(same_bits(got, ref.quantile(p)))
                    << "p=" << p << " nu=" << q.nu << " sigma=" << q.sigma << " k=" << k;
                // Undecided: L_j < p <= U_j at a point before L reaches p.
                // Both bounds rise: that is the first j with U_j >= p.
                bool undecided = false;
                const std::size_t j =
                    std::lower_bound(fe.begin() + 1, fe.begin() + nf, p) - fe.begin();
                if (j < nf)
                    undecided = fa[j] < p;
                within += undecided;
                // (For nu = 0 the closed form, ahead of the bounded walk,
                // may decide it.)
                if (undecided)
                    EXPECT_TRUE(path == RICE_PATH_FALLBACK || path == RICE_PATH_EXACT ||
                                (q.nu == 0 && path == RICE_PATH_CLOSED))
                        << "p=" << p << " nu=" << q.nu << " k=" << k;
            }
        }
    }
    std::printf("adversarial p: %ld cases, %ld within the bounds of a sum\n", cases, within);
    EXPECT_GT(within, cases / 2);
}

// Past 2^46 the bounded walk hands over to the exact one, whose grid steps
// are a whole ulp, 2^-6, there: a bound on what the exact walk can reach
// within its work bound must allow for them.  Levels on the exact sums of
// a walk that starts just below 2^46, under a work bound of 200 points.
TEST(RiceBoundedWalk, WorkBoundAcrossTwoToThe46) {
    const double nu = 0x1p46 + 38.2, sigma = 1;
    const std::uint64_t limit = 200;
    rice_sum w;
    rice_sum_start(&w, nu, sigma, UNLIMITED);
    rice_sum_skip_zeros(&w);
    std::vector<double> ps;
    for (int k = 0; k < 260 && !rice_sum_step(&w); k++)
        if (w.s > 0)
            ps.push_back(w.s);
    ASSERT_GT(ps.size(), 200u);
    for (double p : ps) {
        rice_path path;
        const double got = rice_quantile_cascade(p, nu, sigma, limit, &path);
        const double want = rice_quantile_exact(p, nu, sigma, limit);
        EXPECT_TRUE(same_bits(got, want)) << "p=" << p << ": " << got << " vs " << want;
    }
}

// rice_pdf divides by 2 sigma^2, formed as s2 + s2: from sigma^2 = 2^1023
// on that is +inf, and rice_pdf's exp(-(x^2 + nu^2)/(s2 + s2)) is 1
// however large nu^2/(2 sigma^2) is.  With nu near 2^512 the cheap
// density kept the true factor e^-1 and its bounds missed the exact sums,
// so levels came out NaN.  The sigma where s2 + s2 overflows and its
// neighbours, with the exact sums of a 2e5-point walk as levels (and an
// ulp either side) under a work bound of 2e5 points; the sigma just below
// the edge also keeps L_k <= S_k <= U_k all along.
TEST(RiceBoundedWalk, TwiceSigmaSquaredAtOverflow) {
    const double nu = 0x1.ffb3abd82527bp+511; // nu^2 / (2 sigma^2) near 1 at the edge
    const std::uint64_t limit = 200000;
    double edge = std::sqrt(0x1p1023); // the least sigma with sigma^2 >= 2^1023
    while (edge * edge >= 0x1p1023)
        edge = std::nextafter(edge, 0.0);
    while (edge * edge < 0x1p1023)
        edge = std::nextafter(edge, Inf);
    const double inside = std::nextafter(edge, 0.0);
    const double sigmas[] = {inside, edge, std::nextafter(edge, Inf), -edge,
                             0x1.6ac610c15b4bep+511};
    for (double sigma : sigmas) {
        rice_sum w;
        rice_sum_start(&w, nu, sigma, UNLIMITED);
        rice_sum_skip_zeros(&w);
        std::vector<double> sums;
        while (sums.size() < limit && !rice_sum_step(&w))
            if (w.s > 0 || !sums.empty())
                sums.push_back(w.s);
        ASSERT_EQ(sums.size(), limit) << "sigma=" << sigma;

        std::vector<double> fp(limit), lo(limit), hi(limit);
        const std::size_t nf = rice_bounded_sums(rice_params_of(nu, sigma), limit, fp.data(), lo.data(), hi.data());
        if (sigma == inside) {
            ASSERT_EQ(nf, limit);
            for (std::size_t k = 0; k < limit; k++)
                ASSERT_TRUE(lo[k] <= sums[k] && sums[k] <= hi[k])
                    << "k=" << k << " S=" << sums[k] << " in [" << lo[k] << ", " << hi[k] << "]";
        } else {
            EXPECT_EQ(nf, 0u) << "sigma=" << sigma; // the exact walk's
        }

        for (std::size_t k = 0; k < limit; k += limit / 8 - 1) {
            const double s = sums[k];
            for (double p : {std::nextafter(s, 0.0), s, std::nextafter(s, Inf)}) {
                rice_path path;
                const double got = rice_quantile_cascade(p, nu, sigma, limit, &path);
                const double want = rice_quantile_exact(p, nu, sigma, limit);
                EXPECT_TRUE(same_bits(got, want))
                    << "p=" << p << " sigma=" << sigma << ": " << got << " vs " << want;
            }
        }
    }
}

// Where the density is cheap to approximate but the walk is long: high SNR
// past a zero prefix, large sigma, and the work bound's edge, against the
// exact walk.
TEST(RiceBoundedWalk, LongWalksMatchExactWalk) {
    struct Case { double p, nu, sigma; };
    const Case cases[] = {
        {0.5, 100, 1},    {1e-300, 100, 1}, {0.5, 2000, 50}, {0.999, 1e4, 3},
        {0.5, 0, 300},    {1, 0, 300},      {0.5, 400, 300}, {1e-12, 1e3, 0.2},
        {0.5, 1e5, 0.5},  {0.5, 38.6, 1},   {0.9, 70, 1},    {0.1, 1.4, 0.02},
    };
    for (const Case &c : cases) {
        const double want = rice_quantile_exact(c.p, c.nu, c.sigma);
        EXPECT_TRUE(same_bits(rice_quantile(c.p, c.nu, c.sigma), want))
            << c.p << " " << c.nu << " " << c.sigma;
    }
}

// A huge sigma, whose every term is tiny but none zero: the bounded walk
// gives up before walking where p lies above the exact search's bound on
// what the work bound lets the walk gather, as that search does.  Checked
// with small work bounds against the walk that evaluates every grid point
// and takes no shortcut, at the bound, a hair either side, and on the
// largest sum the work bound allows.
TEST(RiceBoundedWalk, OutOfReachOfAHugeSigma) {
    struct Case { double nu, sigma; std::uint64_t limit; };
    const Case cases[] = {{0, 100, 1000}, {-3, 1e3, 20000}, {1, 1e30, 1000}, {0.5, -300, 5000}};
    for (const Case &c : cases) {
        const double bound = rice_reach_bound(c.nu, c.sigma, c.limit);
        double d = 0.01; // the limit-th grid point
        for (std::uint64_t k = 1; k < c.limit; k++)
            d = d + 0.01;
        const double last = rice_cdf_every_point(d + 0.005, c.nu, c.sigma, c.limit);
        ASSERT_TRUE(last > 0 && last < bound) << c.nu << " " << c.sigma;
        for (double p : {std::nextafter(bound, 0.0), bound, std::nextafter(bound, Inf),
                         std::nextafter(last, 0.0), last, std::nextafter(last, Inf)}) {
            // The walks alone: the closed forms, walking no point, have no
            // work bound.
            rice_crossing w = rice_crossing_bounded(p, rice_params_of(c.nu, c.sigma), c.limit);
            if (w.kind == RICE_CROSSING_UNDECIDED)
                w = rice_crossing_exact(p, rice_params_of(c.nu, c.sigma), c.limit);
            const double got = rice_crossing_result(w);
            const double want = rice_quantile_every_point(p, c.nu, c.sigma, c.limit);
            EXPECT_TRUE(same_bits(got, want))
                << "p=" << p << " nu=" << c.nu << " sigma=" << c.sigma << ": " << got << " vs " << want;
        }
    }
}

// ---- host modes other than the IEEE default ---------------------------------

#if defined(TESSARY_TEST_MXCSR)

// Random (p, nu, sigma) as in RandomMatchesExactWalk, `pairs` parameter
// pairs, with the host mode `bits` set for the whole of each call: the
// cascade must give the bits of the walk that evaluates every grid point in
// that same mode, and take the exact path for every positive p.  With
// `deep_tails`, the pairs lie at high SNR (|nu| from 30 to 60 sigma, sigma
// log-uniform in [0.05, 10]), where the default mode skips a zero prefix,
// and p is log-uniform from 1e-300 to 1/2 or a power of two from 2^-1074
// to 2^-1011, down among the sums of a few subnormal terms.
void random_in_mode(unsigned bits, int pairs, const char *what, bool deep_tails = false) {
    std::mt19937_64 gen(20261222);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    long calls = 0, exact = 0, differ_from_default = 0;
    for (int pair = 0; pair < pairs; pair++) {
        double nu, sigma;
        random_pair(gen, &nu, &sigma);
        if (deep_tails) {
            sigma = 0.05 * std::pow(200.0, unit(gen));
            nu = sigma * (30 + 30 * unit(gen));
        }
        for (int j = 0; j < 100; j++) {
            const double t = unit(gen);
            double p = (j % 2 == 0) ? 0.5 * std::pow(2e-14, t) : 1 - 0.5 * std::pow(2e-7, t);
            if (deep_tails)
                p = (j % 2 == 0) ? 0.5 * std::pow(2e-300, t) : std::ldexp(1.0, -1074 + int(64 * t));
            rice_path path;
            double got, want;
            {
                host_mode mode(bits);
                got = rice_quantile_cascade(p, nu, sigma, RICE_WALK_MAX, &path);
                want = rice_quantile_every_point(p, nu, sigma);
            }
            calls++;
            exact += (path == RICE_PATH_EXACT);
            differ_from_default += !same_bits(want, rice_quantile(p, nu, sigma));
            ASSERT_TRUE(same_bits(got, want)) << what << ": p=" << p << " nu=" << nu
                                              << " sigma=" << sigma << ": " << got << " vs " << want;
        }
    }
    std::printf("%s, random p: %ld calls, %ld by the exact path, %ld differ from the default "
                "mode's\n", what, calls, exact, differ_from_default);
    EXPECT_EQ(exact, calls);
}

TEST(RiceBoundedWalkHostMode, ModeIsReadNotChanged) {
    EXPECT_TRUE(rice_fp_mode_default());
    const unsigned before = _mm_getcsr();
    for (unsigned bits : {MXCSR_FTZ_DAZ, 0x8000u, 0x0040u, MXCSR_RC_DOWN, MXCSR_RC_UP, MXCSR_RC_ZERO}) {
        host_mode mode(bits);
        const unsigned set = _mm_getcsr() & ~0x3fu; /* the control bits, not the flags */
        EXPECT_FALSE(rice_fp_mode_default()) << std::hex << bits;
        EXPECT_EQ(rice_fp_mode_rounds_up(), bits == MXCSR_RC_UP) << std::hex << bits;
        EXPECT_EQ(_mm_getcsr() & ~0x3fu, set);
    }
    EXPECT_EQ(_mm_getcsr() & ~0x3fu, before & ~0x3fu);
    EXPECT_TRUE(rice_fp_mode_default());
    EXPECT_FALSE(rice_fp_mode_rounds_up());
}

TEST(RiceBoundedWalkHostMode, RandomFlushToZero) { random_in_mode(MXCSR_FTZ_DAZ, 60, "FTZ|DAZ"); }
// Rounding up, a sum of positive terms never settles (each addition moves it
// by an ulp): every walk runs to its work bound, so one pair only.
TEST(RiceBoundedWalkHostMode, RandomRoundingUp) { random_in_mode(MXCSR_RC_UP, 1, "round up"); }
// Rounding up, no term is zero: the deep lower tails at high SNR, where the
// default mode's walks skip their zero prefix.
TEST(RiceBoundedWalkHostMode, RandomRoundingUpDeepTails) {
    random_in_mode(MXCSR_RC_UP, 20, "round up, deep tails", true);
}
TEST(RiceBoundedWalkHostMode, RandomRoundingDownDeepTails) {
    random_in_mode(MXCSR_RC_DOWN, 20, "round down, deep tails", true);
}
TEST(RiceBoundedWalkHostMode, RandomRoundingDown) { random_in_mode(MXCSR_RC_DOWN, 30, "round down"); }
TEST(RiceBoundedWalkHostMode, RandomRoundingToZero) {
    random_in_mode(MXCSR_RC_ZERO | MXCSR_FTZ_DAZ, 30, "round to zero, FTZ|DAZ");
}

// The adversarial table's levels (on the exact sums of the default mode,
// one ulp either side, within 1e-13 and 1e-10 of them) with FTZ|DAZ set:
// the cascade against the exact walk in that mode.
TEST(RiceBoundedWalkHostMode, AdversarialFlushToZero) {
    struct Params { double nu, sigma; };
    const Params params[] = {{1, 1}, {0, 1}, {2, 0.5}, {10, 1}, {-3, 0.3}, {0.5, 0.05},
                             {20, 3}, {60, 1}, {8.3, 1}, {0, 7}, {30, 20}, {37.6, 1}};
    long cases = 0;
    for (const Params &q : params) {
        const exact_walk ref = walk_to_settle(q.nu, q.sigma, true);
        const std::size_t n = ref.sums.size();
        const std::size_t stride = n / 30 + 1;
        for (std::size_t k = ref.first_nonzero; k < n; k += stride) {
            const double s = ref.sums[k];
            const double ps[] = {s, std::nextafter(s, 0.0), std::nextafter(s, Inf),
                                 s * (1 - 1e-13), s * (1 + 1e-13), s * (1 - 1e-10),
                                 s * (1 + 1e-10)};
            for (double p : ps) {
                host_mode mode(MXCSR_FTZ_DAZ);
                rice_path path;
                const double got = rice_quantile_cascade(p, q.nu, q.sigma, RICE_WALK_MAX, &path);
                const double want = rice_quantile_exact(p, q.nu, q.sigma);
                cases++;
                EXPECT_TRUE(same_bits(got, want))
                    << "p=" << p << " nu=" << q.nu << " sigma=" << q.sigma << " k=" << k;
                EXPECT_EQ(path, RICE_PATH_EXACT);
            }
        }
    }
    std::printf("FTZ|DAZ, adversarial p: %ld cases\n", cases);
}

// The tail levels that broke: p from 1e-300 to 1e-250 at nu = 37.6 sigma,
// where the series branch's exp(-a) is subnormal and FTZ flushes it.  With
// FTZ|DAZ the bounded walk once answered 1.75 at p = 2.35e-282, sigma = 1,
// where the exact walk in that mode gives 1.85.
TEST(RiceBoundedWalkHostMode, TailLevelsFlushToZero) {
    long cases = 0, differ_from_default = 0;
    for (double sigma : {0.05, 0.5, 1.0, 2.0}) {
        const double nu = 37.6 * sigma;
        std::vector<double> ps = {2.3496507746998663e-282};
        for (int k = 0; k <= 200; k++)
            ps.push_back(std::pow(10.0, -300 + 50.0 * k / 200));
        for (double p : ps) {
            double got, want;
            {
                host_mode mode(MXCSR_FTZ_DAZ);
                got = rice_quantile(p, nu, sigma);
                want = rice_quantile_exact(p, nu, sigma);
            }
            cases++;
            differ_from_default += !same_bits(want, rice_quantile(p, nu, sigma));
            EXPECT_TRUE(same_bits(got, want)) << "p=" << p << " nu=" << nu << " sigma=" << sigma
                                              << ": " << got << " vs " << want;
        }
    }
    {
        host_mode mode(MXCSR_FTZ_DAZ);
        EXPECT_TRUE(same_bits(rice_quantile(2.3496507746998663e-282, 37.6, 1),
                              rice_quantile_exact(2.3496507746998663e-282, 37.6, 1)));
    }
    std::printf("FTZ|DAZ, tail levels: %ld cases, %ld of whose answers differ from the default "
                "mode's\n", cases, differ_from_default);
    EXPECT_GT(differ_from_default, 0);
}

#endif

} // namespace
