// rice_exp_neg against glibc's expl in 64-bit precision (within about
// 1e-19, far below the claim): within 1.5e-15 relative on [0, 700], at
// random arguments and where the reduction is weakest (a/ln 2 a hair
// either side of a half-integer, where k may round either way, and the
// ends 0 and 700); each lane bit for bit the double form; std::exp beyond
// 700.  Prints the worst relative error.
#include "density/rice_exp_neg.h"
#include "host/rice_lanes.h"

#include "bits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

std::vector<double> arguments() {
    std::vector<double> a = {0.0, 0x1p-1074, 1e-300, 1e-17, 0.5, 1.0, 700.0,
                             std::nextafter(700.0, 0.0)};
    const double ln2 = 0.693147180559945309417232121458;
    for (int j = 0; j <= 1010; j += 7)
        for (double hair : {-1e-13, -0x1p-52, 0.0, 0x1p-52, 1e-13}) {
            const double x = (j + 0.5) * ln2 * (1 + hair);
            if (x <= 700)
                a.push_back(x);
        }
    std::mt19937_64 engine(11);
    std::uniform_real_distribution<double> u(0.0, 700.0), small(0.0, 1.0);
    for (int i = 0; i < 20000; i++)
        a.push_back(i % 4 ? u(engine) : std::ldexp(small(engine), -(i % 60)));
    return a;
}

TEST(RiceExpNeg, WithinItsBoundOfExpl) {
    double worst = 0;
    for (double a : arguments()) {
        const long double want = std::exp(-static_cast<long double>(a));
        const double got = rice_exp_neg(a);
        const double rel = static_cast<double>(std::fabs(got - want) / want);
        worst = std::fmax(worst, rel);
        EXPECT_LE(rel, 1.5e-15) << "a=" << a << ": " << got;
    }
    std::printf("rice_exp_neg: largest relative error %.3g (claim 1.5e-15)\n", worst);
}

TEST(RiceExpNeg, LanesAreTheDoubleForm) {
    const std::vector<double> a = arguments();
    for (std::size_t i = 0; i + RICE_LANES <= a.size(); i += RICE_LANES) {
        double out[RICE_LANES];
        rice_lanes_store(out, rice_exp_neg(rice_lanes_load(&a[i])));
        for (int j = 0; j < RICE_LANES; j++)
            EXPECT_TRUE(same_bits(out[j], rice_exp_neg(a[i + j]))) << "a=" << a[i + j];
    }
}

TEST(RiceExpNeg, BeyondSevenHundredIsExp) {
    for (double a : {std::nextafter(700.0, 800.0), 708.0, 745.0, 746.0, 800.0, 1e300})
        EXPECT_TRUE(same_bits(rice_exp_neg(a), std::exp(-a))) << "a=" << a;
}

} // namespace
