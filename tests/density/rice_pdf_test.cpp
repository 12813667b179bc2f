// Tests for rice_pdf: bit-identity with the plain series wherever that is
// finite, the scaled branch against Boost.Math, and the special cases.
#include "bits.h"
#include "literal.h"
#include "reference.h"
#include "rice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Wherever the plain series stays finite, the density is the same double.
TEST(RicePdfSeries, BitIdenticalToPlainSeriesOverGrid) {
    const double xs[] = {1e-300, 0.01, 0.1, 0.37, 1, 2, 3.3, 6.92, 10, 25, 80};
    const double nus[] = {0, 0.2, 1, -1, 3, 10, 40, 200};
    const double sigmas[] = {0.05, 0.3, 1, -1, 2.5, 20, 1e3};
    int finite = 0;
    for (double x : xs)
        for (double nu : nus)
            for (double sigma : sigmas) {
                const double want = literal_pdf(x, nu, sigma);
                if (std::isnan(want))
                    continue;
                finite++;
                EXPECT_TRUE(same_bits(rice_pdf(x, nu, sigma), want))
                    << "x=" << x << " nu=" << nu << " sigma=" << sigma;
            }
    EXPECT_GT(finite, 300); // the grid really exercises the series branch
}

// nu = 0: the series is exactly 1 and the result the Rayleigh density,
// here computed as (x/sigma^2) exp(-(x/sigma)^2/2).
TEST(RicePdfSeries, RayleighWhenNuIsZero) {
    for (double sigma : {0.1, 1.0, 7.0})
        for (double x : {0.01, 0.5, 1.0, 3.0, 12.0}) {
            const double t = x / sigma;
            const double rayleigh = x / (sigma * sigma) * std::exp(-0.5 * t * t);
            // exp() of an argument a carries a relative error of about a ulps
            const double tol = 4e-16 * (1 + t * t) * rayleigh;
            EXPECT_NEAR(rice_pdf(x, 0.0, sigma), rayleigh, tol)
                << "x=" << x << " sigma=" << sigma;
        }
}

// The series' edge: with nu = 10, sigma = 1 it ends at i = 100 for
// x = 6.92 (z = 69.2) and overflows for x = 6.93 (z = 69.3).
TEST(RicePdfSeries, OverflowBoundary) {
    EXPECT_TRUE(same_bits(rice_pdf(6.92, 10, 1), literal_pdf(6.92, 10, 1)));
    EXPECT_TRUE(std::isfinite(literal_pdf(6.92, 10, 1)));
    EXPECT_TRUE(std::isnan(literal_pdf(6.93, 10, 1)));
    const double got = rice_pdf(6.93, 10, 1), want = ref_pdf(6.93, 10, 1);
    EXPECT_NEAR(got, want, 1e-12 * want);
    // The two branches meet smoothly: neighbouring densities differ by the
    // density's own slope, not by a jump.
    const double below = rice_pdf(6.92, 10, 1);
    EXPECT_NEAR(got / below, ref_pdf(6.93, 10, 1) / ref_pdf(6.92, 10, 1), 1e-12);
}

// From z = 70 on the plain series always overflows, which is what lets
// the density go straight to the scaled form there.
TEST(RicePdfSeries, PlainSeriesOverflowsFromZ70) {
    for (double z : {70.0, 70.5, 75.0, 100.0, 1e3, 1e6})
        EXPECT_TRUE(std::isnan(literal_pdf(z / 10, 10, 1))) << "z=" << z;
}

// Scaled branch against Boost.Math cyl_bessel_i in 50 digits; relative
// tolerance 1e-12.  Cases {x, nu, sigma}, z = |nu| x / sigma^2 from 69.3
// to 1e8, including negative nu and sigma.
TEST(RicePdfScaled, MatchesBoostReference) {
    struct Case { double x, nu, sigma; };
    const Case cases[] = {
        {6.93, 10, 1},   {8.0, 10, 1},     {10.0, 10, 1},   {12.5, 10, 1},
        {14.0, 10, -1},  {10.05, -10, 1},  {50.0, 50, 2},   {43.0, 50, 2},
        {100.0, 100, 0.01}, {100.003, 100, 0.01}, {99.97, 100, 0.01},
        {1e4, 1e4, 1},   {10003.5, 1e4, 1}, {9990.0, 1e4, 1},
        {3.0, 30, 1},    {350.0, 300, 20},  {20.0, 40, 1},
    };
    for (const Case &c : cases) {
        const double want = ref_pdf(c.x, c.nu, c.sigma);
        ASSERT_GT(want, 1e-290) << "case outside the useful range: " << c.x;
        const double got = rice_pdf(c.x, c.nu, c.sigma);
        EXPECT_NEAR(got, want, 1e-12 * want)
            << "x=" << c.x << " nu=" << c.nu << " sigma=" << c.sigma;
        EXPECT_TRUE(std::isnan(literal_pdf(c.x, c.nu, c.sigma)));
    }
}

// The series at z = 2 ends after the term for i = 8 and then differs from
// I0(2) (Boost.Math) by less than 1e-11 in the series sum.
TEST(RicePdfSeries, TruncationAtZ2) {
    const double got = rice_pdf(2, 1, 1), want = ref_pdf(2, 1, 1);
    const double scale = 2 * std::exp(-2.5); // x/s2 * exp(-a)
    EXPECT_LT(std::fabs(got - want) / scale, 1e-11);
    EXPECT_GT(std::fabs(got - want) / scale, 1e-13); // the truncation shows
}

TEST(RicePdfSpecial, Cases) {
    struct Case { double x, nu, sigma, want; };
    const Case cases[] = {
        {0, 1, 1, 0},       {0, 0, 1, 0},
        {0, 1, 0, NaN},     {0.5, 1, 0, NaN},    {3, 0, 0, NaN},
        {NaN, 1, 1, NaN},   {1, NaN, 1, NaN},    {1, 1, NaN, NaN},
        {1, Inf, 1, NaN},   {Inf, 1, 1, NaN},
    };
    for (const Case &c : cases) {
        const double got = rice_pdf(c.x, c.nu, c.sigma);
        if (std::isnan(c.want))
            EXPECT_TRUE(std::isnan(got)) << c.x << " " << c.nu << " " << c.sigma;
        else
            EXPECT_EQ(got, c.want) << c.x << " " << c.nu << " " << c.sigma;
    }
}

// Found by fuzzing: with sigma^2 subnormal, x/sigma^2 alone overflows at
// x = nu although the density there is 1/(sigma sqrt(2 pi)) (the leading
// term of I0's expansion; z = x^2/sigma^2 is about 1e298 here).  The
// subnormal sigma^2 keeps only a few digits, hence the loose tolerance.
TEST(RicePdfSpecial, TinySigmaStaysFinite) {
    const double x = -0x1.dbdbdbdbdbdbdp-36, sigma = 0x1.840bdbdbdbdbdp-532;
    const double got = rice_pdf(x, x, sigma);
    const double want = 1 / (sigma * std::sqrt(2 * M_PI));
    EXPECT_TRUE(std::isfinite(got));
    EXPECT_NEAR(-got, want, 1e-3 * want);
    EXPECT_EQ(rice_pdf(1.0, 0.5, 1e-100), 0.0); // far out in the tail
}

TEST(RicePdfSpecial, SignSymmetry) {
    for (double x : {0.3, 2.0, 6.95, 30.0}) {
        const double f = rice_pdf(x, 10, 1.5);
        EXPECT_TRUE(same_bits(rice_pdf(-x, 10, 1.5), -f)) << x;
        EXPECT_TRUE(same_bits(rice_pdf(x, -10, 1.5), f)) << x;
        EXPECT_TRUE(same_bits(rice_pdf(x, 10, -1.5), f)) << x;
    }
}

} // namespace
