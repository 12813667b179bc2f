// Per-element parameters: n levels, each with a nu of its own (sigma 1),
// through rice_quantiles_each on one thread, on 2 and on every hardware
// thread, against a loop of Boost.Math's exact quantile over the same
// elements: (R/sigma)^2 is non-central chi-squared with 2 degrees of
// freedom and noncentrality (nu/sigma)^2.  The per-thread-count timings
// give the speedup of all cores over one (a benchmark, not a test).
//
//   each_bench [--benchmark_filter=...]
#include "rice.h"
#include "search/rice_each.h"
#include "host/rice_cpus.h"
#include "host/rice_thread.h"

#include <benchmark/benchmark.h>
#include <boost/math/distributions/non_central_chi_squared.hpp>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace {

constexpr double SIGMA = 1;

// Levels uniform in (0, 1) and nu spread over [0, 10): every element its
// own walk.
struct Elements {
    std::vector<double> p, nu;
    explicit Elements(std::size_t n) {
        std::mt19937_64 engine(20261223);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (std::size_t k = 0; k < n; k++) {
            p.push_back(u(engine));
            nu.push_back(10 * u(engine));
        }
    }
};

void BM_each(benchmark::State &state) {
    const std::size_t n = state.range(0);
    const unsigned threads =
        state.range(1) > 0 ? static_cast<unsigned>(state.range(1)) : rice_thread_hardware();
    const Elements e(n);
    std::vector<double> y(n);
    const double sigma = SIGMA;
    for (auto _ : state) {
        benchmark::DoNotOptimize(rice_quantiles_each_on(e.p.data(), 1, e.nu.data(), 1, &sigma, 0,
                                                        n, y.data(), threads));
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = threads;
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_boost_loop(benchmark::State &state) {
    const std::size_t n = state.range(0);
    const Elements e(n);
    std::vector<double> y(n);
    for (auto _ : state) {
        for (std::size_t k = 0; k < n; k++) {
            const double lambda = (e.nu[k] / SIGMA) * (e.nu[k] / SIGMA);
            const boost::math::non_central_chi_squared dist(2, lambda);
            y[k] = SIGMA * std::sqrt(boost::math::quantile(dist, e.p[k]));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Arguments: elements, threads (0: every hardware thread).
BENCHMARK(BM_each)->Args({20000, 1})->Args({20000, 2})->Args({20000, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_boost_loop)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
