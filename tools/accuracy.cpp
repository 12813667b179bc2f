// Prints how far rice_quantile lies from the exact Rice quantile of the
// continuous distribution (Boost.Math's non-central chi-squared quantile):
//   1. over a grid of p, nu and sigma: maximum and median absolute error by
//      region, and how many points have no answer (NaN: p above the level
//      the rule's sum reaches);
//   2. over a random scan of 20,000 cases with p > 0.99 (sigma log-uniform
//      on [0.05, 100], nu uniform on [0, 100], 1 - p log-uniform on
//      [1e-7, 1e-2], a fixed seed), as they are and with sigma < 1 scaled
//      up (nu and sigma times k, the result divided by k);
//   3. the sum's ceiling, the level above which every p has no answer,
//      against 0.01^2 exp(-nu^2/(2 sigma^2)) / (12 sigma^2): the share of
//      uniform draws that give NaN;
//   4. the reference itself against Boost.Math in 50 digits on a sample.
//
// The reference for p > 1/2 is taken from the complement 1 - p (exact in
// double there), so that it keeps its digits up to p = 1 - 1e-7.
#include "reference.h"
#include "rice.h"

#include <boost/math/distributions/non_central_chi_squared.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

struct Region {
    const char *name;
    bool (*holds)(double p, double nu, double sigma);
    std::vector<double> errors;
    int no_answer = 0;
};

double snr(double nu, double sigma) { return std::fabs(nu / sigma); }

// The exact quantile at the upper tail probability q = 1 - p, in double.
double exact_upper_quantile(double q, double nu, double sigma) {
    const double s = std::fabs(sigma);
    const double lambda = (nu / s) * (nu / s);
    if (lambda == 0)
        return s * std::sqrt(-2 * std::log(q));
    const boost::math::non_central_chi_squared dist(2, lambda);
    return s * std::sqrt(boost::math::quantile(boost::math::complement(dist, q)));
}

// The exact quantile, in double.
double exact_quantile(double p, double nu, double sigma) {
    return p <= 0.5 ? ref_quantile(p, nu, sigma) : exact_upper_quantile(1 - p, nu, sigma);
}

// The mass the rule's sum misses, 0.01^2 g'(0) / 12: the sum's ceiling is
// about 1 - missing_mass, and near p = 1 the result is about the exact
// quantile at p + missing_mass.
double missing_mass(double nu, double sigma) {
    const double s2 = sigma * sigma;
    return 1e-4 * std::exp(-nu * nu / (2 * s2)) / (12 * s2);
}

// The same in 50 digits, for the check of the reference.
double exact_quantile_50(double p, double nu, double sigma) {
    const ref_real s = std::fabs(sigma), n = nu;
    const ref_real lambda = (n / s) * (n / s);
    const ref_real q = ref_real(1) - ref_real(p);
    if (lambda == 0)
        return static_cast<double>(s * sqrt(-2 * log(q)));
    const boost::math::non_central_chi_squared_distribution<ref_real> dist(2, lambda);
    return static_cast<double>(s * sqrt(boost::math::quantile(boost::math::complement(dist, q))));
}

void print_header() {
    std::printf("%-58s %6s %10s %10s %10s %8s\n", "region", "points", "max |err|", "99th pct",
                "median", "no answer");
}

void print_row(const char *name, std::vector<double> e, int no_answer) {
    std::sort(e.begin(), e.end());
    const double max = e.empty() ? NAN : e.back();
    const double p99 = e.empty() ? NAN : e[e.size() * 99 / 100];
    const double median = e.empty() ? NAN : e[e.size() / 2];
    std::printf("%-58s %6zu %10.2e %10.2e %10.2e %8d\n", name, e.size() + no_answer, max, p99,
                median, no_answer);
}

struct Case {
    double p, nu, sigma, exact;
};

struct Scan {
    const char *name;
    double scale_to; // 0: as they are; else sigma < scale_to scaled up to it
    bool (*holds)(const Case &c);
    std::vector<double> errors, shifted; // against the exact quantile at p, at p + missing mass
    int no_answer = 0, no_answer_below_ceiling = 0;
    Case worst{};
    double worst_result = 0, worst_error = -1;
};

} // namespace

int main() {
    // 1. The grid.
    const double ps[] = {1e-4, 1e-3, 0.01, 0.05, 0.1,    0.25,        0.5,        0.75,
                         0.9,  0.95, 0.99, 0.999, 0.9999, 1 - 1e-5, 1 - 1e-6};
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
         [](double p, double, double s) { return p > 0.999 && p < 0.99995 && s >= 0.1; }},
        {"p = 1 - 1e-5, sigma >= 0.1",
         [](double p, double, double s) { return p > 0.99995 && p < 0.999995 && s >= 0.1; }},
        {"p = 1 - 1e-6, sigma >= 0.1",
         [](double p, double, double s) { return p > 0.999995 && s >= 0.1; }},
        {"sigma = 0.05 (small against the grid), every p",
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
                        r.errors.push_back(std::fabs(q - exact_quantile(p, nu, sigma)));
                }
            }
    std::printf("Grid: p in {1e-4 ... 0.9999, 1 - 1e-5, 1 - 1e-6}, nu in {0, 0.5, 1, 2, 5, 10, "
                "30, 100}, sigma in {0.05, 0.1, 0.3, 1, 3, 10}\n");
    print_header();
    for (Region &r : regions)
        print_row(r.name, r.errors, r.no_answer);

    // 2. The random scan.
    std::mt19937_64 engine(20000);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Case> cases;
    for (int i = 0; i < 20000; i++) {
        Case c;
        c.sigma = 0.05 * std::pow(2000.0, u(engine));
        c.nu = 100 * u(engine);
        c.p = 1 - std::pow(10.0, -(2 + 5 * u(engine)));
        c.exact = exact_quantile(c.p, c.nu, c.sigma);
        cases.push_back(c);
    }
    Scan scans[] = {
        {"scan, every case", 0, [](const Case &) { return true; }},
        {"scan, sigma >= 1", 0, [](const Case &c) { return c.sigma >= 1; }},
        {"scan, sigma < 1", 0, [](const Case &c) { return c.sigma < 1; }},
        {"scan, sigma < 1 scaled to sigma = 1", 1, [](const Case &c) { return c.sigma < 1; }},
        {"scan, sigma < 10 scaled to sigma = 10", 10, [](const Case &c) { return c.sigma < 10; }},
    };
    for (const Case &c : cases)
        for (Scan &s : scans) {
            if (!s.holds(c))
                continue;
            const double k = s.scale_to > 0 && c.sigma < s.scale_to ? s.scale_to / c.sigma : 1;
            const double q = rice_quantile(c.p, c.nu * k, c.sigma * k) / k;
            if (std::isnan(q)) {
                s.no_answer++;
                s.no_answer_below_ceiling += c.p <= rice_cdf(INFINITY, c.nu * k, c.sigma * k);
                continue;
            }
            const double e = std::fabs(q - c.exact);
            s.errors.push_back(e);
            const double tail = (1 - c.p) - missing_mass(c.nu * k, c.sigma * k);
            if (tail > 0)
                s.shifted.push_back(
                    std::fabs(q - exact_upper_quantile(tail, c.nu * k, c.sigma * k) / k));
            if (e > s.worst_error) {
                s.worst_error = e;
                s.worst = c;
                s.worst_result = q;
            }
        }
    std::printf("\nRandom scan: 20000 cases, sigma log-uniform on [0.05, 100], nu uniform on "
                "[0, 100], 1 - p log-uniform on [1e-7, 1e-2]\n");
    print_header();
    for (Scan &s : scans)
        print_row(s.name, s.errors, s.no_answer);
    for (Scan &s : scans) {
        const long over = std::count_if(s.errors.begin(), s.errors.end(),
                                        [](double e) { return e > 0.01; });
        std::printf("%s: %ld answers off by more than 0.01; %d NaN with p at or below the "
                    "sum's ceiling; worst p = %.8f nu = %.4f sigma = %.4f: %.4f against %.4f\n",
                    s.name, over, s.no_answer_below_ceiling, s.worst.p, s.worst.nu,
                    s.worst.sigma, s.worst_result, s.worst.exact);
        std::sort(s.shifted.begin(), s.shifted.end());
        std::printf("  against the exact quantile at p + the missing mass (%zu answers): max %.2e, "
                    "99th pct %.2e\n", s.shifted.size(), s.shifted.empty() ? NAN : s.shifted.back(),
                    s.shifted.empty() ? NAN : s.shifted[s.shifted.size() * 99 / 100]);
    }

    // 3. The sum's ceiling: p above it has no answer.
    std::printf("\nThe sum's ceiling C = rice_cdf(inf): uniform draws above it give NaN\n");
    std::printf("%8s %8s %12s %12s %10s %s\n", "nu", "sigma", "1 - C", "formula", "ratio",
                "quantile at C, just above C");
    const double ceiling_cases[][2] = {{0, 0.02}, {0, 0.05}, {0, 0.1},  {0, 0.2}, {0, 0.5},
                                       {0, 1},    {0, 2},    {0, 10},   {0.05, 0.05},
                                       {0.1, 0.05}, {1, 1},  {2, 1}};
    for (const auto &nc : ceiling_cases) {
        const double nu = nc[0], sigma = nc[1];
        const double c = rice_cdf(INFINITY, nu, sigma);
        const double formula = missing_mass(nu, sigma);
        std::printf("%8g %8g %12.3e %12.3e %10.4f %g, %g\n", nu, sigma, 1 - c, formula,
                    (1 - c) / formula, rice_quantile(c, nu, sigma),
                    rice_quantile(std::nextafter(c, 2.0), nu, sigma));
    }

    // 4. The reference against 50 digits: every 40th case of the scan and
    //    the grid's p >= 0.9999.
    double worst = 0;
    int checked = 0;
    for (std::size_t i = 0; i < cases.size(); i += 40, checked++) {
        const Case &c = cases[i];
        worst = std::max(worst, std::fabs(c.exact / exact_quantile_50(c.p, c.nu, c.sigma) - 1));
    }
    for (double p : {0.9999, 1 - 1e-5, 1 - 1e-6})
        for (double nu : nus)
            for (double sigma : sigmas) {
                const double e = exact_quantile(p, nu, sigma);
                worst = std::max(worst, std::fabs(e / exact_quantile_50(p, nu, sigma) - 1));
                checked++;
            }
    std::printf("\nReference (double) against Boost.Math in 50 digits: %d cases, largest "
                "relative difference %.2e\n", checked, worst);
    return 0;
}
