// Drawing n = 10^6 values of Rice(2, 1): the inverse transform with
// rice_quantiles on uniforms from std::mt19937_64, against the two-normal
// construction hypot(2 + N1, N2) on the same engine, and against a loop of
// rice_quantile (on fewer draws: it is timed per draw).
#include "rice.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace {

constexpr double NU = 2, SIGMA = 1;

void BM_rice_quantiles(benchmark::State &state) {
    const std::size_t n = state.range(0);
    std::mt19937_64 engine(1);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> p(n), y(n);
    for (auto _ : state) {
        for (double &u : p)
            u = uniform(engine);
        benchmark::DoNotOptimize(rice_quantiles(p.data(), n, NU, SIGMA, y.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_two_normals(benchmark::State &state) {
    const std::size_t n = state.range(0);
    std::mt19937_64 engine(1);
    std::normal_distribution<double> normal(0.0, SIGMA);
    std::vector<double> y(n);
    for (auto _ : state) {
        for (double &r : y)
            r = std::hypot(NU + normal(engine), normal(engine));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_rice_quantile_loop(benchmark::State &state) {
    const std::size_t n = state.range(0);
    std::mt19937_64 engine(1);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    std::vector<double> y(n);
    for (auto _ : state) {
        for (double &r : y)
            r = rice_quantile(uniform(engine), NU, SIGMA);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_rice_quantiles)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_two_normals)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rice_quantile_loop)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
