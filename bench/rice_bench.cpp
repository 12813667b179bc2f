// Benchmarks of rice_quantile: the one-pass search against the fresh-call
// search (tests/literal.h), against the floor of one density per grid point
// below the answer, and its growth with the answer; the search with its
// zero-prefix skip against the walk that evaluates every grid point; and
// the bounded walk against the exact one-pass walk and against Boost's exact
// non-central chi-squared quantile; the rows of the cost table against
// Boost; and the share of levels each closed form leaves undecided.
#include "literal.h"
#include "rice.h"
#include "crossing/rice_crossing.h"
#include "search/rice_search.h"

#include <benchmark/benchmark.h>
#include <boost/math/distributions/non_central_chi_squared.hpp>

#include <cmath>
#include <cstdint>

namespace {

void set_args(benchmark::State &state, double &p, double &nu, double &sigma) {
    // Arguments are given in thousandths.
    p = state.range(0) / 1000.0;
    nu = state.range(1) / 1000.0;
    sigma = state.range(2) / 1000.0;
}

void BM_quantile(benchmark::State &state) {
    double p, nu, sigma;
    set_args(state, p, nu, sigma);
    for (auto _ : state)
        benchmark::DoNotOptimize(rice_quantile(p, nu, sigma));
}

void BM_literal(benchmark::State &state) {
    double p, nu, sigma;
    set_args(state, p, nu, sigma);
    for (auto _ : state)
        benchmark::DoNotOptimize(literal_quantile(p, nu, sigma));
}

// The densities alone: one per accumulated grid point below the answer.
void BM_floor(benchmark::State &state) {
    double p, nu, sigma;
    set_args(state, p, nu, sigma);
    const double answer = rice_quantile(p, nu, sigma);
    for (auto _ : state) {
        double sum = 0.0;
        for (double d = 0.01; d < answer; d = d + 0.01)
            sum = rice_pdf(d, nu, sigma) * 0.01 + sum;
        benchmark::DoNotOptimize(sum);
    }
    state.counters["densities"] = literal_grid_count(answer);
}

// {p, nu, sigma} in thousandths.
#define CASES(b)                                                              \
    BENCHMARK(b)->Args({500, 1000, 1000})->Args({990, 1000, 1000})            \
        ->Args({900, 2000, 500})->Args({500, 10000, 1000})                    \
        ->Args({500, 0, 1000})->Args({500, 0, 10000})->Args({500, 0, 100000}) \
        ->Unit(benchmark::kMicrosecond)

CASES(BM_quantile);
CASES(BM_floor);
CASES(BM_literal);

// One search of rice_search.h.
void walk_with(benchmark::State &state, double (*search)(double, double, double, std::uint64_t)) {
    double p, nu, sigma;
    set_args(state, p, nu, sigma);
    for (auto _ : state)
        benchmark::DoNotOptimize(search(p, nu, sigma, RICE_WALK_MAX));
}

// Every grid point evaluated: no zero-prefix skip.
void BM_every_point(benchmark::State &state) { walk_with(state, rice_quantile_every_point); }

// The exact one-pass walk the bounded walk falls back on.
void BM_exact(benchmark::State &state) { walk_with(state, rice_quantile_exact); }

// High SNR, where most of the walk below the answer has zero terms.
#define PREFIX_CASES(b)                                                       \
    BENCHMARK(b)->Args({500, 100000, 1000})->Args({500, 2000000, 50000})      \
        ->Args({500, 100000000, 500})->Args({500, 1000000000, 1000})          \
        ->Unit(benchmark::kMicrosecond)->MinTime(0.2)

PREFIX_CASES(BM_quantile);
PREFIX_CASES(BM_every_point);
PREFIX_CASES(BM_exact);

// Boost.Math's quantile of the non-central chi-squared distribution with 2
// degrees of freedom and noncentrality (nu/sigma)^2, in double: the exact
// Rice quantile, sigma sqrt(q).
void BM_boost(benchmark::State &state) {
    double p, nu, sigma;
    set_args(state, p, nu, sigma);
    const boost::math::non_central_chi_squared dist(2, (nu / sigma) * (nu / sigma));
    for (auto _ : state)
        benchmark::DoNotOptimize(sigma * std::sqrt(boost::math::quantile(dist, p)));
}

#define FAST_CASES(b)                                                         \
    BENCHMARK(b)->Args({500, 1000, 1000})->Args({990, 1000, 1000})            \
        ->Args({900, 2000, 500})->Args({500, 10000, 1000})                    \
        ->Unit(benchmark::kMicrosecond)

FAST_CASES(BM_exact);
FAST_CASES(BM_boost);

// rice_quantile against Boost's quantile on the rows of the cost table
// (README), from the short walks to the long walks of MRI's Rician noise.
void BM_row(benchmark::State &state) { BM_quantile(state); }
void BM_row_boost(benchmark::State &state) { BM_boost(state); }

#define ROWS(b)                                                               \
    BENCHMARK(b)->Args({500, 1000, 1000})->Args({990, 1000, 1000})            \
        ->Args({900, 2000, 500})->Args({500, 10000, 1000})                    \
        ->Args({999, 5000, 3000})->Args({500, 100000, 1000})                  \
        ->Args({500, 0, 10000})->Args({500, 0, 100000})                       \
        ->Args({500, 500000, 4000})->Args({10, 300000, 10000})                \
        ->Args({500, 1000000, 20000})->Args({500, 2000000, 50000})            \
        ->Args({500, 10000000, 100000})->Args({500, 10000000000, 10000000})   \
        ->Unit(benchmark::kMicrosecond)

ROWS(BM_row);
ROWS(BM_row_boost);

// The share of `levels` uniform p that a closed form leaves to the walks
// (counter "undecided"); the time is that of the crossings alone.
using crossing_fn = rice_crossing (*)(double, const rice_params &) noexcept;
void undecided_share(benchmark::State &state, crossing_fn closed, double nu, double sigma,
                     int levels) {
    long undecided = 0;
    const rice_params q = rice_params_of(nu, sigma);
    for (auto _ : state) {
        undecided = 0;
        for (int i = 0; i < levels; i++) {
            const double p = (i + 0.5) / levels;
            undecided += closed(p, q).kind == RICE_CROSSING_UNDECIDED;
        }
    }
    state.counters["undecided"] = static_cast<double>(undecided) / levels;
}

// nu = 0, sigma in thousandths, over 10^5 levels.
void BM_closed_undecided(benchmark::State &state) {
    undecided_share(state, rice_closed_rayleigh, 0, state.range(0) / 1000.0, 100000);
}
BENCHMARK(BM_closed_undecided)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(300000)->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// At high SNR, {nu, sigma} in thousandths, over 10^4 levels.
void BM_closed_scaled_undecided(benchmark::State &state) {
    undecided_share(state, rice_closed_high_snr, state.range(0) / 1000.0,
                    state.range(1) / 1000.0, 10000);
}
BENCHMARK(BM_closed_scaled_undecided)->Args({100000, 1000})->Args({500000, 4000})
    ->Args({1000000, 20000})->Args({2000000, 50000})->Args({10000000, 100000})
    ->Unit(benchmark::kMillisecond);

// Between nu = 0 and high SNR, {nu, sigma} in thousandths, over 10^4
// levels: the rows of the cost table it serves, and two of MRI's long walks.
void BM_closed_middle_undecided(benchmark::State &state) {
    undecided_share(state, rice_closed_middle, state.range(0) / 1000.0,
                    state.range(1) / 1000.0, 10000);
}
BENCHMARK(BM_closed_middle_undecided)->Args({1000, 1000})->Args({10000, 1000})
    ->Args({5000, 3000})->Args({300000, 10000})->Args({100000, 30000})
    ->Args({1000000, 100000})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
