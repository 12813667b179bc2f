// rice_pdf_bounds against rice_pdf itself: lo <= rice_pdf <= hi wherever
// it answers, over the series' whole range of z, and at the points where
// rice_pdf's series stops one term earlier or later, the bounds' weakest
// place.  Prints how much of its half width the worst point used.
#include "rice.h"
#include "density/rice_pdf_bounds.h"
#include "density/rice_pdf_scaled.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <random>
#include <vector>

namespace {

struct bounds_tally {
    long asked = 0, answered = 0;
    double worst = 0; /* |f - mid| / half width */
};

void check_point(double x, double nu, double sigma, bounds_tally *t) {
    double lo, hi;
    t->asked++;
    if (!rice_pdf_bounds(x, nu, sigma, &lo, &hi))
        return;
    t->answered++;
    const double f = rice_pdf(x, nu, sigma);
    EXPECT_TRUE(lo <= f && f <= hi) << "x=" << x << " nu=" << nu << " sigma=" << sigma
                                    << ": " << lo << " <= " << f << " <= " << hi;
    if (hi > lo && lo > 0x1p-1000) /* the share of a normal value's bounds */
        t->worst = std::fmax(t->worst, std::fabs(f - 0.5 * (lo + hi)) / (0.5 * (hi - lo)));
}

// x/sigma log-uniform in [1e-3, 40], z = |nu| x/s2 uniform in [0, 69):
// every length of the series, with sigma from 1/2 to 1e5.
TEST(RicePdfBounds, BracketRicePdf) {
    std::mt19937_64 gen(20261225);
    std::uniform_real_distribution<double> unit(0, 1);
    bounds_tally t;
    for (int i = 0; i < 200000; i++) {
        const double sigma = 0.5 * std::pow(2e5, unit(gen));
        const double x = sigma * 1e-3 * std::pow(4e4, unit(gen));
        const double z = 69 * unit(gen);
        const double nu = (i % 2 ? 1 : -1) * z * sigma * sigma / x;
        check_point(x, nu, sigma, &t);
    }
    std::printf("random points: %ld of %ld answered, worst share %.3g\n", t.answered, t.asked,
                t.worst);
    EXPECT_GT(t.answered, t.asked * 99 / 100);
    // z log-uniform in [2^-32, 2^-14]: the sum is 1 + m, just above where
    // the bounds take it as exactly 1 (m below 2^-60).
    bounds_tally tiny;
    for (int i = 0; i < 20000; i++) {
        const double z = std::ldexp(1.0, -32 + static_cast<int>(18 * unit(gen))) * (1 + unit(gen));
        const double sigma = 0.5 + 10 * unit(gen), x = 0.01 + 30 * unit(gen);
        check_point(x, z * sigma * sigma / x, sigma, &tiny);
    }
    EXPECT_GT(tiny.answered, tiny.asked * 99 / 100);
    // The scaled form, z from 70 (and a hair either side) to 7e6, x up to
    // 38 sigma either side of |nu|: from z = 70 on, rice_pdf's own value.
    bounds_tally scaled;
    for (int i = 0; i < 100000; i++) {
        const double sigma = 0.5 * std::pow(2e5, unit(gen));
        const double t = (i % 3 ? 12 : 38) * (2 * unit(gen) - 1);
        const double z = i % 5 ? 70 * std::pow(1e5, unit(gen)) : 70 * (1 + (unit(gen) - 0.5) * 1e-12);
        // x = |nu| + t sigma with |nu| x / s2 = z
        const double a = t * sigma, nu = 0.5 * (-a + std::sqrt(a * a + 4 * z * sigma * sigma));
        if (!(nu > 0))
            continue;
        check_point(nu + a, (i % 2 ? 1 : -1) * nu, sigma, &scaled);
    }
    std::printf("scaled form: %ld of %ld answered, worst share %.3g\n", scaled.answered,
                scaled.asked, scaled.worst);
    EXPECT_GT(scaled.answered, scaled.asked / 2);
}

// The z below 70 where rice_pdf's i-th term is 1e-8 exactly (m^i = 1e-8
// (i!)^2), i = 1, 2, ..., 100: where its series stops one term earlier or
// later (the last, near z = 69.2995, where it stops at its 100th term or
// goes on to overflow and the scaled form).
std::vector<double> stop_zs() {
    std::vector<double> zs;
    for (int i = 1; i <= 100; i++) {
        double log_fact = 0;
        for (int j = 2; j <= i; j++)
            log_fact += std::log(static_cast<double>(j));
        const double m = std::exp((std::log(RICE_PDF_SERIES_TOL) + 2 * log_fact) / i);
        const double z = 2 * std::sqrt(m);
        if (!(z < RICE_PDF_SERIES_Z_MAX))
            break;
        zs.push_back(z);
    }
    return zs;
}

// z in [69, 70), where rice_pdf's series either stops at its 100th term
// or overflows at its 101st and rice_pdf takes its scaled form: random
// points over the band, z = 69 and 70 and a hair inside, and both forms
// answered.
TEST(RicePdfBounds, TheBandBelowTheScaledForm) {
    std::mt19937_64 gen(20261226);
    std::uniform_real_distribution<double> unit(0, 1);
    bounds_tally t;
    long series = 0, scaled = 0;
    auto at = [&](double z, double sigma, double x) {
        const double nu = z * sigma * sigma / x;
        const long before = t.answered;
        check_point(x, nu, sigma, &t);
        if (t.answered > before) /* which form rice_pdf took */
            (std::isinf(rice_pdf_series_sum(rice_pdf_z(x, nu, sigma * sigma))) ? scaled : series)++;
    };
    for (int i = 0; i < 50000; i++) {
        const double sigma = 0.5 * std::pow(2e5, unit(gen));
        at(69 + unit(gen), sigma, sigma * (0.5 + 60 * unit(gen)));
    }
    for (double z : {69.0, 69 * (1 + 1e-15), 69 * (1 + 1e-12), 70 * (1 - 1e-15), 70 * (1 - 1e-12)})
        for (double sigma : {1.0, 37.0, 1000.0})
            for (double x : {0.75, 3.0, 20.0})
                at(z, sigma, sigma * x);
    std::printf("z in [69, 70): %ld of %ld answered (%ld series, %ld scaled)\n", t.answered,
                t.asked, series, scaled);
    EXPECT_GT(t.answered, t.asked * 99 / 100);
    EXPECT_GT(series, t.asked / 10);
    EXPECT_GT(scaled, t.asked / 10);
}

// The z where rice_pdf's i-th term is 1e-8 exactly (m^i = 1e-8 (i!)^2),
// and x within a relative 1e-12 either side, in steps of 1e-14, then the
// 32 doubles nearest: where the series ends at i - 1 or i and the bounds
// must tell which, or not answer.
TEST(RicePdfBounds, WhereTheSeriesStopsOneTermLater) {
    bounds_tally t;
    const double sigmas[] = {1, 37, 1000};
    for (double z : stop_zs()) {
        for (double sigma : sigmas) {
            const double nu = 3 * sigma;
            const double x0 = z * sigma * sigma / nu;
            for (int k = -100; k <= 100; k++)
                check_point(x0 * (1 + k * 1e-14), nu, sigma, &t);
            double x = x0;
            for (int k = 0; k < 16; k++)
                x = std::nextafter(x, 0.0);
            for (int k = 0; k < 32; k++, x = std::nextafter(x, INFINITY))
                check_point(x, nu, sigma, &t);
        }
    }
    std::printf("at the series' stops: %ld of %ld answered, worst share %.3g\n", t.answered,
                t.asked, t.worst);
    EXPECT_GT(t.answered, t.asked / 2);
}

// rice_pdf_bounds_block against rice_pdf_bounds point by point, bit for
// bit, both as it runs here (four lanes a value where the CPU has AVX2)
// and two lanes a value (rice_pdf_bounds_block_two): consecutive
// grid-like points from random starts over the series' range, some
// running through z in [69, 70) (the band of step 8) into the scaled form, some in
// it, or starting where the sum is exactly 1; blocks straddling a stop of
// the series, where the lanes leave their shared rounds at different
// points; blocks whose points' m differ by a few percent, so that one
// quad nears the stop rounds before the other; and every size from 1 to 9.
TEST(RicePdfBounds, BlocksAreThePointsBounds) {
    std::mt19937_64 gen(20261226);
    std::uniform_real_distribution<double> unit(0, 1);
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    long compared = 0, answered = 0;
    auto check_block = [&](const double *x, int n, double nu, double sigma) {
        for (auto block : {rice_pdf_bounds_block, rice_pdf_bounds_block_two}) {
            double lo[16], hi[16];
            bool ok[16];
            block(x, n, nu, sigma, lo, hi, ok);
            const char *way = block == rice_pdf_bounds_block ? "as run" : "two lanes";
            for (int k = 0; k < n; k++) {
                double l = 0, h = 0;
                const bool o = rice_pdf_bounds(x[k], nu, sigma, &l, &h);
                compared++;
                answered += o;
                EXPECT_EQ(ok[k], o)
                    << way << ": x=" << x[k] << " nu=" << nu << " sigma=" << sigma;
                if (o && ok[k])
                    EXPECT_TRUE(same(lo[k], l) && same(hi[k], h))
                        << way << ": x=" << x[k] << " nu=" << nu << " sigma=" << sigma;
            }
        }
    };
    for (int i = 0; i < 20000; i++) {
        const double sigma = 0.5 * std::pow(2e5, unit(gen));
        const double x0 = sigma * 1e-3 * std::pow(4e4, unit(gen));
        const double z = i % 10 == 0   ? 68.9 + 1.2 * unit(gen)
                         : i % 10 == 2 ? 70 * std::pow(1e4, unit(gen))
                                       : 69 * unit(gen);
        const double nu = i % 10 == 1 ? 1e-300 : z * sigma * sigma / x0;
        const int n = 1 + i % 9;
        double x[16];
        x[0] = x0;
        for (int k = 1; k < n; k++)
            x[k] = x[k - 1] + (i % 3 ? 0.01 : x0 * 1e-3);
        check_block(x, n, nu, sigma);
    }
    for (double z : stop_zs()) {
        const double sigma = 37, nu = 3 * sigma, x0 = z * sigma * sigma / nu;
        for (double step : {1e-14, 1e-12, 1e-6}) {
            double x[8];
            for (int k = 0; k < 8; k++)
                x[k] = x0 * (1 + (k - 4) * step);
            check_block(x, 8, nu, sigma);
        }
    }
    std::printf("blocks: %ld points compared, %ld with bounds\n", compared, answered);
    EXPECT_GT(answered, compared / 2);
}

// nu = 0 and z below the series' first term: rice_pdf's own value.
TEST(RicePdfBounds, ExactWhereTheSumIsOne) {
    for (const double nu : {0.0, 1e-300, -1e-200})
        for (const double x : {0.01, 1.0, 7.5}) {
            double lo, hi;
            ASSERT_TRUE(rice_pdf_bounds(x, nu, 2, &lo, &hi));
            EXPECT_EQ(lo, rice_pdf(x, nu, 2));
            EXPECT_EQ(hi, rice_pdf(x, nu, 2));
        }
}

} // namespace
