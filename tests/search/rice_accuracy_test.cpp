// rice_quantile against the exact Rice quantile (Boost.Math's non-central
// chi-squared quantile, tests/reference.h): the accuracy the README
// documents, asserted on a fixed sample of tools/accuracy's grid.
#include "reference.h"
#include "rice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Region {
    const char *name;
    std::vector<double> ps, nus, sigmas;
    double bound; // largest |rice_quantile - exact| allowed
};

TEST(RiceAccuracy, WithinDocumentedBounds) {
    const Region regions[] = {
        {"central", {0.01, 0.1, 0.5, 0.9, 0.99}, {0, 1, 5, 30}, {0.1, 1, 3}, 0.007},
        {"lower tail", {1e-4, 1e-3}, {0, 2, 10}, {0.1, 1, 10}, 0.009},
        {"upper tail", {0.999}, {0, 1, 10}, {0.3, 1, 3}, 0.05},
        {"sigma small against the grid", {0.01, 0.5, 0.99}, {0, 0.5, 2}, {0.05}, 0.0095},
    };
    for (const Region &r : regions)
        for (double p : r.ps)
            for (double nu : r.nus)
                for (double sigma : r.sigmas) {
                    const double q = rice_quantile(p, nu, sigma);
                    EXPECT_LE(std::fabs(q - ref_quantile(p, nu, sigma)), r.bound)
                        << r.name << ": p=" << p << " nu=" << nu << " sigma=" << sigma;
                }
}

// Above the level the rule's sum reaches there is no answer: with sigma =
// 0.05 the sum stops about 3.3e-3 short of 1.
TEST(RiceAccuracy, NoAnswerAboveTheLevel) {
    EXPECT_TRUE(std::isnan(rice_quantile(0.999, 0, 0.05)));
    EXPECT_FALSE(std::isnan(rice_quantile(0.99, 0, 0.05)));
}

} // namespace
