// Prints how far rice_quantile lies from the exact Rice quantile (Boost.Math's
// non-central chi-squared quantile, tests/reference.h) over a grid of p, nu
// and sigma: maximum and median absolute error by region, and how many
// points have no answer (NaN: p above the level the rule's sum reaches).
#include "reference.h"
#include "rice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Region {
    const char *name;
    bool (*holds)(double p, double nu, double sigma);
    std::vector<double> errors;
    int no_answer = 0;
};

double snr(double nu, double sigma) { return std::fabs(nu / sigma); }

} // namespace

int main() {
    const double ps[] = {1e-4, 1e-3, 0.01, 0.05, 0.1, 0.25, 0.5, 0.75, 0.9, 0.95, 0.99, 0.999, 0.9999};
    const double nus[] = {0, 0.5, 1, 2, 5, 10, 30, 100};
    const double sigmas[] = {0.05, 0.1, 0.3, 1, 3, 10};
    Region regions[] = {
        {"0.01 <= p <= 0.99, sigma >= 0.1, nu/sigma <= 10",
         [](double p, double nu, double s) { return p >= 0.01 && p <= 0.99 && s >= 0.1 && snr(nu, s) <= 10; }},
        {"0.01 <= p <= 0.99, sigma >= 0.1, nu/sigma > 10",
         [](double p, double nu, double s) { return p >= 0.01 && p <= 0.99 && s >= 0.1 && snr(nu, s) > 10; }},
        {"p < 0.01, sigma >= 0.1",
         [](double p, double, double s) { return p < 0.01 && s >= 0.1; }},
        {"0.99 < p <= 0.999, sigma >= 0.1",
         [](double p, double, double s) { return p > 0.99 && p <= 0.999 && s >= 0.1; }},
        {"p = 0.9999, sigma >= 0.1",
         [](double p, double, double s) { return p > 0.999 && s >= 0.1; }},
        {"sigma = 0.05 (small against the grid)",
         [](double, double, double s) { return s < 0.1; }},
    };
    for (double p : ps)
        for (double nu : nus)
            for (double sigma : sigmas) {
                const double q = rice_quantile(p, nu, sigma);
                for (Region &r : regions) {
                    if (!r.holds(p, nu, sigma))
                        continue;
                    if (std::isnan(q))
                        r.no_answer++;
                    else
                        r.errors.push_back(std::fabs(q - ref_quantile(p, nu, sigma)));
                }
            }
    std::printf("%-50s %6s %10s %10s %8s\n", "region", "points", "max |err|", "median", "no answer");
    for (Region &r : regions) {
        std::vector<double> &e = r.errors;
        std::sort(e.begin(), e.end());
        const double max = e.empty() ? NAN : e.back();
        const double median = e.empty() ? NAN : e[e.size() / 2];
        std::printf("%-50s %6zu %10.2e %10.2e %8d\n", r.name, e.size() + r.no_answer, max, median,
                    r.no_answer);
    }
    return 0;
}
