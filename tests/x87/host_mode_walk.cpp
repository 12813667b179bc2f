/*
 * host_mode_walk.cpp - the core as the Windows modules build it, called in
 * host floating-point modes other than the default (a Windows check, run
 * under Wine).
 *
 *   host_mode_walk 53|64
 *
 * Sets the x87 precision control to 53 or 64 bits, then rounds upward as a
 * host does with _controlfp(_RC_UP, _MCW_RC) (msvcrt sets the x87 and the
 * SSE rounding both; the program checks that MXCSR rounds up too), and
 * compares, in that mode, rice_quantile, rice_quantiles, rice_quantiles_each
 * and rice_cdf with the walk that evaluates every grid point, in the same
 * mode: at the rows an adversarial review found (one of them walks 10^8
 * points twice), at the first sums of walks whose default-mode zero prefix
 * is long, an ulp either side, and at deep tail levels of random high-SNR
 * pairs.  Then, rounding to nearest, the same at levels of long walks in
 * the series' range, where the walks take most terms from bounds that rest
 * on this build's pow (one across z in [69, 70)).  Then, rounding upward, downward and toward zero,
 * and to nearest with flush-to-zero and denormals-are-zero, a call of
 * rice_quantiles_each on threads (600 elements in six groups), each
 * element against rice_quantile in the same mode: each thread must start
 * in the caller's mode.  Prints each difference and a summary; exits 1 on any difference.
 * Built with the modules' flags and static runtime, so its pow, exp and
 * arithmetic are the modules'.  The reference is this build's own
 * every-point walk, not the native one: rounding upward the two C
 * libraries differ (mingw-w64's exp(-800) is +0, glibc's 2^-1074), and so
 * do the plain walks' results.
 */
#include "rice.h"
#include "search/rice_search.h"
#include "x87_control.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>
#include <xmmintrin.h>

namespace {

constexpr unsigned MXCSR_RC = 0x6000, MXCSR_RC_UP = 0x4000;

bool same(double a, double b) {
    unsigned long long x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

long g_calls = 0, g_differ = 0;

void check(const char *what, double p, double nu, double sigma, double got, double want) {
    g_calls++;
    if (!same(got, want)) {
        g_differ++;
        std::printf("%s p=%a nu=%a sigma=%a: %.17g, every-point walk %.17g\n", what, p, nu,
                    sigma, got, want);
    }
}

/* Every quantile function at every level of one pair, against the
 * every-point walk. */
void check_levels(double nu, double sigma, const std::vector<double> &ps) {
    std::vector<double> y(ps.size()), each(ps.size());
    const bool ok = rice_quantiles(ps.data(), ps.size(), nu, sigma, y.data()) &&
                    rice_quantiles_each(ps.data(), 1, &nu, 0, &sigma, 0, ps.size(), each.data());
    if (!ok) {
        std::printf("no memory at nu=%a sigma=%a\n", nu, sigma);
        g_differ++;
        return;
    }
    for (std::size_t k = 0; k < ps.size(); k++) {
        const double want = rice_quantile_every_point(ps[k], nu, sigma);
        check("rice_quantile", ps[k], nu, sigma, rice_quantile(ps[k], nu, sigma), want);
        check("rice_quantiles", ps[k], nu, sigma, y[k], want);
        check("rice_quantiles_each", ps[k], nu, sigma, each[k], want);
    }
}

/* The first sums of the every-point walk, an ulp either side, and tail
 * levels. */
std::vector<double> first_sums(double nu, double sigma) {
    std::vector<double> ps = {0x1p-1074, 1e-320, 1e-300, 1e-100, 0.5};
    double d = 0.01, s = 0;
    for (int k = 0; k < 3; k++, d = d + 0.01) {
        s = rice_pdf(d, nu, sigma) * 0.01 + s;
        ps.insert(ps.end(), {std::nextafter(s, 0.0), s, std::nextafter(s, 1.0)});
    }
    return ps;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2 || (std::strcmp(argv[1], "53") != 0 && std::strcmp(argv[1], "64") != 0)) {
        std::fprintf(stderr, "usage: host_mode_walk 53|64\n");
        return 2;
    }
    x87_set_precision(std::atoi(argv[1]));
    _controlfp(_RC_UP, _MCW_RC);
    std::printf("x87 control word %04x, MXCSR %08x\n", x87_control_word(), _mm_getcsr());
    if ((_mm_getcsr() & MXCSR_RC) != MXCSR_RC_UP || (x87_control_word() & 0x0C00) != 0x0800) {
        std::printf("the rounding is not upward in both units\n");
        return 1;
    }

    /* The review's rows. */
    const double nu1 = -20.402619808248928, sigma1 = 0.36145648715453288;
    check_levels(nu1, sigma1, {0x1p-1074, 1.0966671936269307e-307});
    check("rice_cdf", 0.015, nu1, sigma1, rice_cdf(0.015, nu1, sigma1),
          rice_cdf_every_point(0.015, nu1, sigma1));
    check_levels(1602.3396651911241, 26.898359823592322, {0x1.018f19d2ca051p-1022});
    check("rice_quantile", 0.5, 1000001.5, 1000, rice_quantile(0.5, 1000001.5, 1000),
          rice_quantile_every_point(0.5, 1000001.5, 1000));

    /* Long default-mode prefixes, in the series and the scaled form. */
    const double pairs[][2] = {{100, 1}, {2000, 50}, {40, 1}, {38.7, 1}, {70, 1}, {400, 10}};
    for (const auto &q : pairs) {
        check_levels(q[0], q[1], first_sums(q[0], q[1]));
        for (double x : {q[0] - 30 * q[1], q[0] - 10 * q[1]})
            check("rice_cdf", x, q[0], q[1], rice_cdf(x, q[0], q[1]),
                  rice_cdf_every_point(x, q[0], q[1]));
    }

    /* Random high-SNR pairs, deep tail levels. */
    std::mt19937_64 gen(20261225);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int pair = 0; pair < 10; pair++) {
        const double sigma = 0.05 * std::pow(200.0, unit(gen));
        const double nu = sigma * (30 + 30 * unit(gen));
        std::vector<double> ps;
        for (int j = 0; j < 20; j++) {
            const double t = unit(gen);
            ps.push_back(j % 2 == 0 ? 0.5 * std::pow(2e-300, t)
                                    : std::ldexp(1.0, -1074 + int(64 * t)));
        }
        check_levels(nu, sigma, ps);
    }

    _controlfp(_RC_NEAR, _MCW_RC);
    std::printf("%ld calls compared rounding upward at %s-bit x87 precision, %ld differ\n",
                g_calls, argv[1], g_differ);

    /* Rounding to nearest, the default mode, where the walks take most
     * terms from their bounds, which rest on this build's pow: levels of
     * walks in the series' range, into the upper tail, and (80, 10)
     * across z in [69, 70), where the series stops at its 100th term or
     * pow overflows into the scaled form. */
    const long up_calls = g_calls, up_differ = g_differ;
    const double series_pairs[][2] = {{300, 100}, {1, 200}, {30, 10}, {3000, 1000}, {80, 10}};
    for (const auto &q : series_pairs)
        check_levels(q[0], q[1], {0.3, 0.9, 0.999, 1 - 1e-6, 1 - 1e-9});
    std::printf("%ld calls compared rounding to nearest at %s-bit x87 precision, %ld differ\n",
                g_calls - up_calls, argv[1], g_differ - up_differ);

    /* Threads in each mode: six groups of 100 elements. */
    const long before = g_differ;
    const std::size_t n = 600;
    std::vector<double> ps(n), nus(n), sigmas(n), y(n);
    const double group_nu[] = {5, 3, 40, 0, 38.6, 100}, group_sigma[] = {1, 1, 1, 2, 1, 1};
    for (std::size_t k = 0; k < n; k++) {
        ps[k] = k % 3 == 0 ? std::ldexp(1.0, -1074 + int(k % 60)) : unit(gen);
        nus[k] = group_nu[k % 6];
        sigmas[k] = group_sigma[k % 6];
    }
    struct mode_case { const char *what; unsigned rc; bool flush; };
    const mode_case modes[] = {{"up", _RC_UP, false}, {"down", _RC_DOWN, false},
                               {"toward zero", _RC_CHOP, false}, {"FTZ|DAZ", _RC_NEAR, true}};
    for (const mode_case &m : modes) {
        _controlfp(m.rc, _MCW_RC);
        const unsigned saved = _mm_getcsr();
        if (m.flush)
            _mm_setcsr(saved | 0x8040); /* FZ, DAZ */
        const bool ok = rice_quantiles_each(ps.data(), 1, nus.data(), 1, sigmas.data(), 1, n,
                                            y.data());
        long differ = ok ? 0 : 1;
        for (std::size_t k = 0; k < n; k++)
            differ += !same(y[k], rice_quantile(ps[k], nus[k], sigmas[k]));
        _mm_setcsr(saved);
        _controlfp(_RC_NEAR, _MCW_RC);
        std::printf("threads, %s: %zu elements, %ld differ from rice_quantile\n", m.what, n,
                    differ);
        g_differ += differ;
    }
    std::printf("%ld differences in all (%ld on threads)\n", g_differ, g_differ - before);
    return g_differ == 0 ? 0 : 1;
}
