// Tests for rice_cdf: the accumulated grid, bit-identity with the plain
// loop, the early end once the sum has settled, and the special cases.
#include "bits.h"
#include "literal.h"
#include "rice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Sum of 0.01 * rice_pdf over the first n accumulated grid points.
double prefix_sum(int n, double nu, double sigma) {
    double sum = 0.0, d = 0.01;
    for (int k = 0; k < n; k++, d = d + 0.01)
        sum = rice_pdf(d, nu, sigma) * 0.01 + sum;
    return sum;
}

// The accumulated points drift from k * 0.01: x = 0.1 sums 10 points where
// the exact multiples would give 9, x = 1.01 sums 100 because the hundredth
// accumulated point lies just above 1.0.
TEST(RiceCdfGrid, AccumulatedPointCounts) {
    struct Case { double x; int points; };
    const Case cases[] = {
        {0.1, 10}, {0.5, 49}, {1.0, 99}, {1.01, 100},
        {2.0, 199}, {3.0, 300}, {10.0, 1000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(literal_grid_count(c.x), c.points) << c.x;
        const double got = rice_cdf(c.x, 5, 2);
        EXPECT_TRUE(same_bits(got, prefix_sum(c.points, 5, 2))) << c.x;
        EXPECT_NE(got, prefix_sum(c.points - 1, 5, 2)) << c.x;
        EXPECT_NE(got, prefix_sum(c.points + 1, 5, 2)) << c.x;
    }
}

TEST(RiceCdfGrid, BitIdenticalToPlainLoop) {
    const double xs[] = {0.015, 0.2, 0.73, 1.6, 4.4, 9.99, 23.1, 40};
    const double nus[] = {0, 1, -2, 3, 8.3, 10};
    const double sigmas[] = {0.05, 0.5, 1, -1, 3};
    for (double x : xs)
        for (double nu : nus)
            for (double sigma : sigmas)
                EXPECT_TRUE(same_bits(rice_cdf(x, nu, sigma), literal_cdf(x, nu, sigma)))
                    << "x=" << x << " nu=" << nu << " sigma=" << sigma;
}

// Above 0.01 and up to 0.02 only the first point counts.
TEST(RiceCdfGrid, FirstStep) {
    const double first = rice_pdf(0.01, 2, 0.7) * 0.01;
    for (double x : {std::nextafter(0.01, 1.0), 0.015, 0.02})
        EXPECT_TRUE(same_bits(rice_cdf(x, 2, 0.7), first)) << x;
    EXPECT_NE(rice_cdf(std::nextafter(0.02, 1.0), 2, 0.7), first);
}

// Once the sum has settled, the walk ends early with the value the plain
// loop reaches at any x beyond; at x = +inf it returns that level.
TEST(RiceCdfSettled, LevelMatchesPlainLoopFarOut) {
    struct Case { double nu, sigma, far; };
    const Case cases[] = {{0, 1, 20}, {1, 1, 20}, {3, 1, 30}, {0, 0.1, 5}, {10, 2, 50}};
    for (const Case &c : cases) {
        const double level = rice_cdf(Inf, c.nu, c.sigma);
        EXPECT_TRUE(same_bits(level, literal_cdf(c.far, c.nu, c.sigma))) << c.nu << " " << c.sigma;
        EXPECT_TRUE(same_bits(rice_cdf(1e6, c.nu, c.sigma), level));
        EXPECT_LT(level, 1.0);
    }
}

// The rule's total mass falls short of 1 by about
// 0.01^2 exp(-nu^2/(2 sigma^2)) / (12 sigma^2).
TEST(RiceCdfSettled, ShortfallOfTheRule) {
    struct Case { double nu, sigma, shortfall; };
    const Case cases[] = {{0, 1, 8.33e-6}, {1, 1, 5.05e-6}, {0, 0.1, 8.33e-4}};
    for (const Case &c : cases)
        EXPECT_NEAR(1 - rice_cdf(Inf, c.nu, c.sigma), c.shortfall, 0.05 * c.shortfall)
            << c.nu << " " << c.sigma;
}

// Past |nu| x / sigma^2 = 69.3 the plain series would turn the sum NaN
// (nu = 3, sigma = 1: from x = 23.1 on); the scaled density keeps it.
TEST(RiceCdfSettled, NoNaNPastTheSeriesOverflow) {
    double plain = 0.0, d = 0.01;
    while (d < 30) {
        plain = literal_pdf(d, 3, 1) * 0.01 + plain;
        d = d + 0.01;
    }
    EXPECT_TRUE(std::isnan(plain));
    EXPECT_TRUE(same_bits(rice_cdf(30, 3, 1), rice_cdf(23, 3, 1)));
    EXPECT_NEAR(rice_cdf(30, 3, 1), 1.0, 1e-4);
}

TEST(RiceCdfSpecial, Cases) {
    struct Case { double x, nu, sigma, want; };
    const Case cases[] = {
        {0.01, 1, 1, 0},   {0, 1, 1, 0},   {-3, 1, 1, 0},  {-Inf, 1, 1, 0},
        {0.01, 1, 0, 0},   {0.5, 1, 0, NaN}, {Inf, 1, 0, NaN}, {2, 0, 0, NaN},
        {NaN, 1, 1, NaN},  {Inf, NaN, 1, NaN}, {Inf, 1, NaN, NaN}, {Inf, Inf, 1, NaN},
    };
    for (const Case &c : cases) {
        const double got = rice_cdf(c.x, c.nu, c.sigma);
        if (std::isnan(c.want))
            EXPECT_TRUE(std::isnan(got)) << c.x << " " << c.nu << " " << c.sigma;
        else
            EXPECT_TRUE(same_bits(got, c.want)) << c.x << " " << c.nu << " " << c.sigma;
    }
}

} // namespace
