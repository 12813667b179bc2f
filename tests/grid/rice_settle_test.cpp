// Tests for the walk's early settle where a later density is NaN (a tiny
// sigma, where x/sigma^2 or z = |nu| x/sigma^2 overflows further along):
// rice_cdf, rice_quantile and rice_quantiles against the plain loop and
// the fresh-call search of tests/literal.h, which settle nowhere.
#include "bits.h"
#include "fp_mode.h"
#include "literal.h"
#include "rice.h"
#include "grid/rice_scan.h"
#include "search/rice_search.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <cstdint>
#include <random>
#include <vector>

namespace {

const double Inf = std::numeric_limits<double>::infinity();

// Equal bits, or both NaN (the plain loop's 0 * inf has its own sign).
bool same_value(double a, double b) { return same_bits(a, b) || (std::isnan(a) && std::isnan(b)); }

struct cdf_case { double x, nu, sigma; };
struct quantile_case { double p, nu, sigma; };

// Calls where a settle that overlooks a later NaN density gives a finite
// sum for the plain loop's NaN, and
// neighbours on either side of the overflow.
const cdf_case CDF_CASES[] = {
    {0.2, 0.01, 1.8973665961006133e-156},  // a settle blind to the overflow: 2.1e153
    {200, 0, 1e-153},                      // the same: 0, with sigma^2 normal
    {150, 0, 1e-153},                      // below the overflow (x/s2 at 180): 0
    {180, 0, 1e-153},
    {181, 0, 1e-153},
    {0.07, 0.01, 1.8973665961006133e-156}, // the sum below the NaN point
    {0.08, 0.01, 1.8973665961006133e-156},
    {0.2, 0, 1.2713180623067479e-155},
    {0.03, 0, 1.2713180623067479e-155},
    {0.04, 0, 1.2713180623067479e-155},
    {5, 1, 1e-160},                        // z overflows at once
    {5, 2, 1e-150},
    {300, 2, 1e-153},
    {30, 0.5, 1e-155},
    {2, 1e-300, 1e-155},                   // z finite past x/s2's overflow
    {300, 1e-300, 1e-155},
    {300, 5e-324, 1e-156},
    {1, 1, 1},                             // ordinary: settles, final at once
    {100, 1, 1},
};

const quantile_case QUANTILE_CASES[] = {
    {0.5, 0.01, 1.8973665961006133e-156},  // the same: 0.010009765625
    {0, 0, 1.2713180623067479e-155},       // p <= 0: was 0.2/2^12 against NaN
    {-1, 0, 1.2713180623067479e-155},
    {0, 0, 1e-153},                        // NaN only at 180: 0.2/2^12
    {0.5, 0, 1e-153},                      // never reached: NaN
    {1e-300, 0.01, 1.8973665961006133e-156},
    {0, 0.01, 1.8973665961006133e-156},
    {0.5, 1, 1e-160},
    {0, 1, 1e-160},
    {0.5, 1, 1e-152},
    {1e-200, 1, 1e-152},
    {0.5, 1e-300, 1e-155},
    {0, 1e-300, 1e-155},
    {0, 0, 1e-154},
    {0, 0, 0},                             // sigma = 0: NaN
    {0.5, 1, 1},                           // ordinary
    {0, 1, 1},
};

TEST(RiceSettle, CdfMatchesPlainLoop) {
    for (const cdf_case &c : CDF_CASES) {
        const double want = literal_cdf(c.x, c.nu, c.sigma);
        EXPECT_TRUE(same_value(rice_cdf(c.x, c.nu, c.sigma), want))
            << c.x << " " << c.nu << " " << c.sigma << ": " << rice_cdf(c.x, c.nu, c.sigma)
            << " against " << want;
        EXPECT_TRUE(same_value(rice_cdf_every_point(c.x, c.nu, c.sigma), want));
    }
}

TEST(RiceSettle, QuantileMatchesFreshCallSearch) {
    for (const quantile_case &c : QUANTILE_CASES) {
        const double want = literal_quantile(c.p, c.nu, c.sigma);
        const double got = rice_quantile(c.p, c.nu, c.sigma);
        EXPECT_TRUE(same_value(got, want))
            << c.p << " " << c.nu << " " << c.sigma << ": " << got << " against " << want;
        EXPECT_TRUE(same_value(rice_quantile_every_point(c.p, c.nu, c.sigma), want));
        EXPECT_TRUE(same_value(rice_quantile_exact(c.p, c.nu, c.sigma), want));
        double y = 0;
        ASSERT_TRUE(rice_quantiles(&c.p, 1, c.nu, c.sigma, &y));
        EXPECT_TRUE(same_value(y, want)) << "rice_quantiles " << c.p << " " << c.nu << " " << c.sigma;
    }
}

// x/s2 overflows at 1.8e12, where z is about 69.5 (|nu| = 69.5/DBL_MAX):
// the density there goes to the scaled form (the series overflows) and is
// +0, and so is every later one, z overflowing only past the grid's end.
// The walk must not evaluate the 10^12 points of that stretch one by one.
// With z = 60 there (the series finite) the density at the first point
// past 1.8e12 is NaN.
TEST(RiceSettle, StretchesPastTheOverflowOfXOverSigmaSquared) {
    const double sigma = 1e-148, s2 = sigma * sigma;
    const double nan_x = s2 * DBL_MAX;
    const double zero_nu = 69.5 / DBL_MAX, nan_nu = 60 / DBL_MAX;
    EXPECT_TRUE(same_bits(rice_cdf(Inf, zero_nu, sigma), 0.0));
    EXPECT_TRUE(same_bits(rice_cdf(4 * nan_x, zero_nu, sigma), 0.0));
    EXPECT_TRUE(same_bits(rice_quantile(0, zero_nu, sigma), 0.2 / 4096));
    EXPECT_TRUE(std::isnan(rice_quantile(0.5, zero_nu, sigma)));
    EXPECT_TRUE(same_bits(rice_cdf(0.5 * nan_x, nan_nu, sigma), 0.0));
    EXPECT_TRUE(std::isnan(rice_cdf(2 * nan_x, nan_nu, sigma)));
    EXPECT_TRUE(std::isnan(rice_cdf(Inf, nan_nu, sigma)));
    EXPECT_TRUE(same_bits(rice_quantile(0, nan_nu, sigma), 0.2 / 4096));
    // The densities at the stretch's first points, as the walk meets them.
    EXPECT_TRUE(same_bits(rice_pdf(1.0000001 * nan_x, zero_nu, sigma), 0.0));
    EXPECT_TRUE(std::isnan(rice_pdf(1.0000001 * nan_x, nan_nu, sigma)));
}

// Random tiny sigma around the overflow of x/s2 and z below a few hundred,
// and levels from p <= 0 up: each against the plain loop or search, and
// rice_quantiles over all levels at once (table and sorted paths).
TEST(RiceSettle, RandomTinySigma) {
    std::mt19937_64 rng(16);
    std::uniform_real_distribution<double> log_sigma(-160.0, -150.0);
    const double nus[] = {0, 5e-324, 1e-300, 1e-20, 0.01, 0.3, 2, 7};
    const double ps[] = {-1, 0, 1e-300, 1e-10, 0.3, 0.5, 0.999, 1};
    int nan_cdfs = 0, nan_quantiles = 0;
    for (int k = 0; k < 160; k++) {
        const double nu = nus[k % 8];
        const double sigma = std::pow(10.0, log_sigma(rng));
        const double x = std::uniform_real_distribution<double>(0.0, 40.0)(rng);
        const double want = literal_cdf(x, nu, sigma);
        nan_cdfs += std::isnan(want);
        EXPECT_TRUE(same_value(rice_cdf(x, nu, sigma), want)) << x << " " << nu << " " << sigma;
        std::vector<double> y(std::size(ps));
        ASSERT_TRUE(rice_quantiles(ps, std::size(ps), nu, sigma, y.data()));
        for (std::size_t j = 0; j < std::size(ps); j++) {
            const double q = literal_quantile(ps[j], nu, sigma);
            nan_quantiles += std::isnan(q);
            EXPECT_TRUE(same_value(rice_quantile(ps[j], nu, sigma), q))
                << ps[j] << " " << nu << " " << sigma;
            EXPECT_TRUE(same_value(y[j], q)) << "rice_quantiles " << ps[j] << " " << nu << " " << sigma;
        }
    }
    EXPECT_GT(nan_cdfs, 20);
    EXPECT_GT(nan_quantiles, 100);
}

#if defined(TESSARY_TEST_MXCSR)
// Rounding upward a sum of positive terms changes with every term, so the
// settle test s + 2t == s holds only for t = +0 or s = +inf, and neither
// proves the later terms 0: with FTZ the series' exp(-708) is flushed to a
// zero term while the next point's scaled form is positive, and an
// infinite sum (x/s2 overflowing while exp(-a) is 2^-1074, not 0) may turn
// NaN further on.  Rounding upward the walk never settles.  Each call
// here, in its mode, against the plain loop with no settle at all, run in
// the same mode (its values depend on how the compiler built rice_pdf for
// that mode, so they are not written out).
double plain_cdf(double x, double nu, double sigma) {
    double s = 0;
    for (double d = 0.01; d < x; d = d + 0.01)
        s = rice_pdf(d, nu, sigma) * 0.01 + s;
    return s;
}

// The plain search's result: the first grid point below x_max where the
// plain running sum reaches p, and the bisection below the probe past it.
double plain_quantile(double p, double nu, double sigma, double x_max) {
    double s = 0;
    for (double d = 0.01; d < x_max; d = d + 0.01) {
        s = rice_pdf(d, nu, sigma) * 0.01 + s;
        if (s >= p)
            return rice_quantile_bisect(d, rice_scan_probe_after(d));
    }
    return NAN;
}

bool same_or_nan(double a, double b) { return same_bits(a, b) || (std::isnan(a) && std::isnan(b)); }

TEST(RiceSettle, NeverRoundingUpward) {
    const double nu = 0x1.51eb851eb851fp-1, sigma = 0x1.71704cc16ff39p-2;
    for (unsigned bits : {MXCSR_RC_UP | MXCSR_FTZ_DAZ, MXCSR_RC_UP}) {
        host_mode mode(bits);
        const double all = plain_cdf(20, nu, sigma);
        EXPECT_TRUE(same_bits(rice_cdf(20, nu, sigma), all)) << rice_cdf(20, nu, sigma) << " " << all;
        // The level just above where a settle would have stopped.
        const double p = std::nextafter(plain_cdf(13.575, nu, sigma), 1.0);
        EXPECT_TRUE(same_or_nan(rice_quantile(p, nu, sigma), plain_quantile(p, nu, sigma, 20)))
            << rice_quantile(p, nu, sigma) << " " << plain_quantile(p, nu, sigma, 20);
        for (double x : {0.3, 1.0, 5.0})
            EXPECT_TRUE(same_or_nan(rice_cdf(x, 0, 1e-155), plain_cdf(x, 0, 1e-155)))
                << x << ": " << rice_cdf(x, 0, 1e-155) << " " << plain_cdf(x, 0, 1e-155);
    }
}
#endif

} // namespace
