// Tests for rice_quantile: bit-identity with the fresh-call search, the
// documented results, and NaN (quickly) wherever that search has no end.
#include "bits.h"
#include "literal.h"
#include "rice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

struct Params { double nu, sigma; };
void PrintTo(const Params &q, std::ostream *os) { *os << "nu=" << q.nu << " sigma=" << q.sigma; }

class RiceQuantileGrid : public ::testing::TestWithParam<Params> {};

// The one-pass search against the fresh-call search, over p from below 0
// to past the level where the sum settles.  p around that level is taken
// from rice_cdf(+inf), whose value the plain loop reproduces (see the
// cdf tests): at the level the search ends, one ulp above it has no end.
TEST_P(RiceQuantileGrid, MatchesFreshCallSearch) {
    {
        const Params q = GetParam();
        const double level = rice_cdf(Inf, q.nu, q.sigma);
        const double first = rice_pdf(0.01, q.nu, q.sigma) * 0.01;
        std::vector<double> ps = {-Inf, -1, 0, 1e-300, first, std::nextafter(first, 1.0),
                                  1e-6, 0.1, 0.5, 0.9, 0.99, 1 - 1e-4};
        if (std::fabs(q.sigma) <= 4)
            ps.insert(ps.end(), {std::nextafter(level, 0.0), level,
                                 std::nextafter(level, 1.0), 1.0});
        for (double p : ps) {
            const double want = literal_quantile(p, q.nu, q.sigma);
            const double got = rice_quantile(p, q.nu, q.sigma);
            EXPECT_TRUE(same_bits(got, want))
                << "p=" << p << " nu=" << q.nu << " sigma=" << q.sigma
                << " got " << got << " want " << want;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(RiceQuantileExact, RiceQuantileGrid,
    ::testing::Values(Params{0, 1}, Params{1, 1}, Params{-1, 1}, Params{1, -1},
                      Params{2, 0.5}, Params{0.5, 0.05}, Params{3, 0.3},
                      Params{0, 0.1}, Params{10, 1}, Params{5, 4}, Params{8.3, 1},
                      Params{0, 20}, Params{30, 20}));

// Values within 5e-5 of the grid point where the running sum reaches p.
TEST(RiceQuantileExact, KnownResults) {
    struct Case { double p, nu, sigma, about; };
    const Case cases[] = {
        {0.5, 1, 1, 1.48}, {0.1, 0, 1, 0.46}, {0.9, 2, 0.5, 2.69},
        {0.99, 1, 1, 3.58}, {0.5, 10, 1, 10.05},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(rice_quantile(c.p, c.nu, c.sigma), c.about, 6e-5)
            << c.p << " " << c.nu << " " << c.sigma;
}

// p <= 0: every halving lowers hi, leaving half the last bracket.
TEST(RiceQuantileExact, NonPositiveP) {
    for (double p : {0.0, -0.5, -Inf})
        EXPECT_EQ(rice_quantile(p, 1, 1), 0.2 / 4096) << p;
}

// p above 0 but at most the first step: the grid point 0.01.
TEST(RiceQuantileExact, TinyP) {
    for (double p : {1e-300, 1e-9, rice_pdf(0.01, 1, 1) * 0.01})
        EXPECT_NEAR(rice_quantile(p, 1, 1), 0.01, 5e-5) << p;
}

TEST(RiceQuantileExact, SignsDoNotMatter) {
    for (double p : {0.05, 0.5, 0.95}) {
        const double q = rice_quantile(p, 2, 0.8);
        EXPECT_TRUE(same_bits(rice_quantile(p, -2, 0.8), q));
        EXPECT_TRUE(same_bits(rice_quantile(p, 2, -0.8), q));
        EXPECT_TRUE(same_bits(rice_quantile(p, -2, -0.8), q));
    }
}

// High SNR: where the plain series overflows inside the distribution.  Up
// to nu/sigma = 1e4 (nu = 100, sigma = 0.01) the fresh-call search is
// still affordable and the one-pass search must match it.
TEST(RiceQuantileHighSnr, MatchesFreshCallSearch) {
    struct Case { double p, nu, sigma; };
    const Case cases[] = {
        {0.5, 10, 1}, {0.01, 10, 1}, {0.99, 10, 1}, {0.5, 8.3, 1},
        {0.3, 40, 0.5}, {0.5, 100, 0.01}, {0.999, 100, 0.01},
    };
    for (const Case &c : cases) {
        const double want = literal_quantile(c.p, c.nu, c.sigma);
        ASSERT_FALSE(std::isnan(want));
        EXPECT_TRUE(same_bits(rice_quantile(c.p, c.nu, c.sigma), want))
            << c.p << " " << c.nu << " " << c.sigma;
    }
}

// At nu = 1e4, sigma = 1 the median is 1e4 + sigma^2/(2 nu) + O(sigma^4/nu^3)
// = 10000.00005 (series of the Rice median for large nu/sigma); the result
// is the nearest grid point, within 0.01.
TEST(RiceQuantileHighSnr, LargeNuMedian) {
    EXPECT_NEAR(rice_quantile(0.5, 1e4, 1), 10000.00005, 0.01);
}

// Where the fresh-call search never ends, NaN, found without walking on.
TEST(RiceQuantileNoEnd, NaN) {
    struct Case { double p, nu, sigma; };
    const Case cases[] = {
        {NaN, 1, 1}, {Inf, 1, 1}, {1, 1, 1}, {1, 0, 1}, {1 - 1e-6, 0, 1},
        {1 - 7e-4, 0, 0.1}, {2, 3, 1}, {0.5, 1, 0}, {0.5, 0, 0}, {-1, 1, 0},
        {0.5, NaN, 1}, {0.5, 1, NaN}, {0.5, Inf, 1},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(std::isnan(rice_quantile(c.p, c.nu, c.sigma)))
            << c.p << " " << c.nu << " " << c.sigma;
}

} // namespace
