// The tails: one call of rice_quantile at tail levels against Boost.Math's
// exact quantile, and the slow corners.
//
//   table    p in {1e-300, 1e-100, 1e-30, 1e-12, 1e-6, 1 - 1e-4, 1 - 1e-6,
//            1 - 1e-9, 1 - 1e-12}, sigma in {1, 10, 100, 1000}, nu/sigma
//            in {0, 1, 3, 10, 100}: microseconds of each, their ratio, and
//            whether the level is decidable by the sum's own rounding: its
//            gap to the neighbouring exact sums above 16 (k + 100) u S_k,
//            k the crossing's index from the first non-zero term (the walk
//            for that is not timed; rows whose walk exceeds 2e7 points are
//            marked "?")
//   deep     deep lower tails between nu = 0 and high SNR: p in {1e-30,
//            1e-60, 1e-100, 1e-200}, nu/sigma in {15, 25, 35}, sigma in
//            {10, 1000, 1e5}, against Boost, as in the table
//   corners  the slow corners, each timed once
//   sweep    4000 random calls: sigma log-uniform in [1e-3, 1e5], nu/sigma
//            log-uniform in [1e-3, 1e4], p uniform (half), 10^-U(0, 300)
//            (a quarter) or 1 - 10^-U(0, 16) (a quarter); the share of
//            calls slower than Boost's, the ratio's percentiles, and every
//            call over a second
//
//   tails_bench [table|deep|corners|sweep]...   (default: all four)
#include "parts.h"
#include "rice.h"
#include "grid/rice_sum.h"

#include <boost/math/distributions/non_central_chi_squared.hpp>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>
#include <algorithm>

namespace {

using clock_type = std::chrono::steady_clock;

/* Seconds per call of f, repeated while the total stays under 20 ms. */
template <class F> double time_call(F f) {
    int n = 0;
    const auto t0 = clock_type::now();
    double total = 0;
    do {
        volatile double y = f();
        (void)y;
        n++;
        total = std::chrono::duration<double>(clock_type::now() - t0).count();
    } while (total < 0.02 && n < 1000);
    return total / n;
}

double boost_quantile(double p, double nu, double sigma) {
    try {
        const boost::math::non_central_chi_squared dist(2, (nu / sigma) * (nu / sigma));
        return sigma * std::sqrt(boost::math::quantile(dist, p));
    } catch (...) {
        return NAN;
    }
}

/* 1 where p's gap to the exact sums either side of its crossing exceeds
 * 16 (k + 100) u S_k, 0 where not, -1 where the walk is too long. */
int decidable(double p, double nu, double sigma) {
    constexpr std::uint64_t WALK_CAP = 20000000;
    rice_sum w;
    rice_sum_start(&w, nu, sigma, WALK_CAP);
    rice_sum_skip_zeros(&w);
    double before = 0;
    std::uint64_t k = 0;
    while (!(w.s >= p)) {
        before = w.s;
        if (rice_sum_step(&w) && !(w.s >= p))
            return -1; /* the cap, NaN or settled below p */
        if (w.s > 0)
            k++;
    }
    const double gap = std::fmin(p - before, w.s - p);
    return gap > 16 * (static_cast<double>(k) + 100) * 0x1p-53 * w.s ? 1 : 0;
}

/* Each level of ps at each pair of sigmas and ratios (nu/sigma): its
 * time, Boost's, their ratio and whether it is decidable. */
template <std::size_t P, std::size_t S, std::size_t R>
void level_table(const double (&ps)[P], const double (&sigmas)[S], const double (&ratios)[R]) {
    std::printf("| p | nu | sigma | tessary us | Boost us | ratio | decidable |\n|---|---|---|---|---|---|---|\n");
    for (double sigma : sigmas)
        for (double r : ratios)
            for (double p : ps) {
                const double nu = r * sigma;
                const double t = time_call([&] { return rice_quantile(p, nu, sigma); });
                const double b = time_call([&] { return boost_quantile(p, nu, sigma); });
                const int dec = decidable(p, nu, sigma);
                std::printf("| %.12g | %g | %g | %.1f | %.1f | %.2f | %s |\n", p, nu, sigma, t * 1e6,
                            b * 1e6, t / b, dec < 0 ? "?" : (dec ? "yes" : "no"));
                std::fflush(stdout);
            }
}

void table() {
    const double ps[] = {1e-300, 1e-100, 1e-30, 1e-12, 1e-6, 1 - 1e-4, 1 - 1e-6, 1 - 1e-9, 1 - 1e-12};
    const double sigmas[] = {1, 10, 100, 1000};
    const double ratios[] = {0, 1, 3, 10, 100};
    level_table(ps, sigmas, ratios);
}

void deep() {
    const double ps[] = {1e-30, 1e-60, 1e-100, 1e-200};
    const double sigmas[] = {10, 1000, 1e5};
    const double ratios[] = {15, 25, 35};
    level_table(ps, sigmas, ratios);
}

void corners() {
    const double rows[][3] = {
        {1e-12, 1e4, 100},         {1e-30, 1e5, 1000},         {1 - 1e-6, 300, 100},
        {0.9999, 1e5, 1000},       {1 - 2.56e-11, 106823, 40697}, {4.808e-9, 1.18e7, 35117},
        {1e-300, 4e7, 1e6},        {0.5, 0, 1e6},              {1e-300, 3.8e7, 1e6},
        {0.99996889786192067, 142576, 41091}, {0.998, 1e5, 2.7e5}, {0.999999, 1e5, 1e5},
    };
    std::printf("| p | nu | sigma | result | seconds |\n|---|---|---|---|---|\n");
    for (const auto &r : rows) {
        const auto t0 = clock_type::now();
        const double y = rice_quantile(r[0], r[1], r[2]);
        const double s = std::chrono::duration<double>(clock_type::now() - t0).count();
        std::printf("| %.17g | %g | %g | %.17g | %.3g |\n", r[0], r[1], r[2], y, s);
        std::fflush(stdout);
    }
}

void sweep() {
    std::mt19937_64 gen(20261225);
    std::uniform_real_distribution<double> unit(0, 1);
    constexpr int CALLS = 4000;
    std::vector<double> ratios;
    int slower = 0, over_second = 0;
    std::printf("| p | nu | sigma | result | tessary s | Boost s |\n|---|---|---|---|---|---|\n");
    for (int i = 0; i < CALLS; i++) {
        const double sigma = 1e-3 * std::pow(1e8, unit(gen));
        const double nu = sigma * 1e-3 * std::pow(1e7, unit(gen));
        const double kind = unit(gen), w = unit(gen);
        const double p = kind < 0.5 ? w : (kind < 0.75 ? std::pow(10.0, -300 * w)
                                                       : 1 - std::pow(10.0, -16 * w));
        double y = 0;
        const double t = time_call([&] { return y = rice_quantile(p, nu, sigma); });
        const double b = time_call([&] { return boost_quantile(p, nu, sigma); });
        ratios.push_back(t / b);
        slower += t > b;
        if (t > 1) {
            over_second++;
            std::printf("| %.17g | %.17g | %.17g | %.17g | %.3g | %.3g |\n", p, nu, sigma, y, t, b);
            std::fflush(stdout);
        }
    }
    std::sort(ratios.begin(), ratios.end());
    auto at = [&](double q) { return ratios[static_cast<std::size_t>(q * (CALLS - 1))]; };
    std::printf("\n%d calls: %.1f%% slower than Boost's; ratio median %.3g, p90 %.3g, p99 %.3g, "
                "largest %.3g; %d over a second\n",
                CALLS, 100.0 * slower / CALLS, at(0.5), at(0.9), at(0.99), ratios.back(),
                over_second);
}

} // namespace

int main(int argc, char **argv) {
    const bench_part parts[] = {
        {"table", table}, {"deep", deep}, {"corners", corners}, {"sweep", sweep}};
    return run_parts(argc, argv, parts);
}
