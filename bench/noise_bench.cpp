// Rician noise at the cost of two normals: the inverse transform against
// the two-normal construction hypot(nu + sigma Z1, sigma Z2), Z from
// std::normal_distribution on std::mt19937_64, timed in one run and
// reported as ratios (time per draw over two normals' time per draw).
//
//   field    a level per pixel of a 256x256 smooth phantom-like field
//            (sigma = 20, nu from about 2.5 to 15 outside an ellipse, a
//            faint bias, and up to about 1150 inside: every pixel its own
//            nu), rice_quantiles_each on one thread
//   single   one level at a time, rice_quantile on uniform p, median over
//            400 distinct nu per regime (nu/sigma, sigma)
//   many     1000 uniform levels of one distribution, rice_quantiles
//   volume   the field on 128x128x64 voxels, rice_quantiles_each on every
//            core, against two normals on one thread
//
//   noise_bench [field|single|many|volume]...   (default: all)
#include "parts.h"
#include "rice.h"
#include "search/rice_each.h"
#include "host/rice_cpus.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0) {
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

/* Seconds per draw of two normals at (nu, sigma), the best of 5 runs of n. */
double two_normals(const std::vector<double> &nu, double sigma) {
    std::mt19937_64 engine(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> y(nu.size());
    double best = 1e300;
    for (int r = 0; r < 5; r++) {
        const auto t0 = clock_type::now();
        for (std::size_t k = 0; k < nu.size(); k++)
            y[k] = std::hypot(nu[k] + sigma * normal(engine), sigma * normal(engine));
        best = std::min(best, seconds_since(t0));
        volatile double sink = y[y.size() / 2];
        (void)sink;
    }
    return best / static_cast<double>(nu.size());
}

/* The smooth field: nu on an nx x ny x nz grid, a faint slope outside an
 * ellipsoid, inside a smooth bump with a slow bias, so that every voxel's
 * nu is its own. */
std::vector<double> field(int nx, int ny, int nz) {
    std::vector<double> nu;
    nu.reserve(static_cast<std::size_t>(nx) * ny * nz);
    for (int k = 0; k < nz; k++)
        for (int j = 0; j < ny; j++)
            for (int i = 0; i < nx; i++) {
                const double x = (i + 0.5) / nx * 2 - 1, y = (j + 0.5) / ny * 2 - 1,
                             z = nz > 1 ? (k + 0.5) / nz * 2 - 1 : 0;
                const double r2 = x * x / 0.8 + y * y / 0.6 + z * z / 0.9;
                const double v = r2 < 1 ? 1000 * (1 - 0.6 * r2) * (1 + 0.15 * std::sin(3 * x + 2 * y)) +
                                              150 * std::exp(-8 * ((x - 0.2) * (x - 0.2) + y * y))
                                        : 5 * (1.5 + 0.6 * x + 0.3 * y + 0.1 * z);
                nu.push_back(v);
            }
    return nu;
}

std::vector<double> uniforms(std::size_t n, unsigned seed) {
    std::mt19937_64 engine(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> p(n);
    for (double &x : p)
        x = u(engine);
    return p;
}

/* Seconds per element of rice_quantiles_each on `threads` threads. */
double each(const std::vector<double> &p, const std::vector<double> &nu, double sigma,
            unsigned threads, int runs) {
    std::vector<double> y(p.size());
    double best = 1e300;
    for (int r = 0; r < runs; r++) {
        const auto t0 = clock_type::now();
        rice_quantiles_each_on(p.data(), 1, nu.data(), 1, &sigma, 0, p.size(), y.data(),
                               threads);
        best = std::min(best, seconds_since(t0));
    }
    return best / static_cast<double>(p.size());
}

void bench_field() {
    const std::vector<double> nu = field(256, 256, 1);
    const std::vector<double> p = uniforms(nu.size(), 1);
    const double t = each(p, nu, 20, 1, 2), n = two_normals(nu, 20);
    std::printf("field   256x256 sigma 20, one thread: %8.3f us per pixel, %7.1f x two normals\n",
                t * 1e6, t / n);
}

void bench_single() {
    const double ratios[] = {0.5, 2, 10, 30, 60};
    const double sigmas[] = {1, 20, 300};
    for (double sigma : sigmas)
        for (double r : ratios) {
            std::vector<double> nu(400), times(400);
            const std::vector<double> p = uniforms(400, 3);
            for (int i = 0; i < 400; i++)
                nu[i] = r * sigma * (1 + 0.001 * i);
            for (int i = 0; i < 400; i++) {
                const auto t0 = clock_type::now();
                volatile double y = rice_quantile(p[i], nu[i], sigma);
                (void)y;
                times[i] = seconds_since(t0);
            }
            std::nth_element(times.begin(), times.begin() + 200, times.end());
            const double t = times[200];
            std::vector<double> nus(100000, r * sigma);
            const double n = two_normals(nus, sigma);
            std::printf("single  nu/sigma %4g sigma %4g: %8.3f us median, %7.1f x two normals\n",
                        r, sigma, t * 1e6, t / n);
        }
}

void bench_many() {
    const double pairs[][2] = {{1000, 20}, {1e4, 100}, {100, 10}, {300, 10}};
    for (const auto &pr : pairs) {
        const std::vector<double> p = uniforms(1000, 5);
        std::vector<double> y(1000);
        double best = 1e300;
        for (int r = 0; r < 3; r++) {
            const auto t0 = clock_type::now();
            rice_quantiles(p.data(), p.size(), pr[0], pr[1], y.data());
            best = std::min(best, seconds_since(t0));
        }
        const double t = best / 1000;
        std::vector<double> nus(100000, pr[0]);
        const double n = two_normals(nus, pr[1]);
        std::printf("many    1000 levels at (%g, %g): %8.3f us per level, %7.1f x two normals\n",
                    pr[0], pr[1], t * 1e6, t / n);
    }
}

void bench_volume() {
    const std::vector<double> nu = field(128, 128, 64);
    const std::vector<double> p = uniforms(nu.size(), 9);
    const unsigned cores = rice_thread_available();
    const double t = each(p, nu, 20, cores, 3), n = two_normals(nu, 20);
    std::printf("volume  128x128x64 sigma 20, %u threads: %8.3f us per voxel, %7.2f x two "
                "normals on one thread\n",
                cores, t * 1e6, t / n);
}

} // namespace

int main(int argc, char **argv) {
    const bench_part parts[] = {{"field", bench_field}, {"single", bench_single}, {"many", bench_many},
                                {"volume", bench_volume}};
    return run_parts(argc, argv, parts);
}
