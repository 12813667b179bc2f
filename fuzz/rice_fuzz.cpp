// libFuzzer harness for rice_pdf, rice_cdf and rice_quantile: arbitrary
// doubles (NaN, infinities, subnormals, huge and tiny sigma, p outside
// [0, 1]).  Checks that nothing crashes or reads out of bounds (ASan,
// UBSan), that every call ends within its budget of density evaluations,
// and the basic shape of each result.  A fourth case draws parameters
// inside the closed forms' domains (nu = 0, or |nu| >= 39 sigma) and p
// uniform or on an exact sum, and checks the quantile bit for bit against
// the exact walk alone.
#include "fuzz_bounds.h"
#include "rice.h"
#include "search/rice_search.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void fail(const char *what, double a, double b, double c, double r) {
    std::fprintf(stderr, "%s: (%a, %a, %a) -> %a after %ld densities\n", what, a, b, c, r,
                 fuzz_densities);
    std::abort();
}

/* A fraction in [0, 1) from eight bytes. */
double fraction(const uint8_t *p) {
    std::uint64_t bits;
    std::memcpy(&bits, p, sizeof bits);
    return static_cast<double>(bits >> 11) * 0x1p-53;
}

/* Parameters in a closed form's domain, with a walk short enough to check
 * against (sigma up to 20), and p uniform, tiny, or on an exact sum. */
void closed_against_exact(const uint8_t *data) {
    const double f1 = fraction(data + 1), f2 = fraction(data + 9), f3 = fraction(data + 17);
    double sigma = 0.5 + 19.5 * f2;
    double nu = (data[0] & 4) ? 0.0 : sigma * 100 * f3; /* 0 < |nu| < 39 sigma, or above */
    if (data[0] & 8)
        sigma = -sigma;
    if (data[0] & 16)
        nu = -nu;
    double p = f1;
    if (data[0] & 32) /* an exact sum at x, and perhaps an ulp off it */
        p = rice_cdf(std::fabs(nu) + std::fabs(sigma) * (12 * f1 - 6), nu, sigma);
    if (data[0] & 64)
        p = std::nextafter(p, (data[0] & 128) ? 0.0 : 2.0);
    if ((data[0] & 96) == 64)
        p = std::pow(10.0, -40 * f1);
    const double got = rice_quantile(p, nu, sigma);
    const double want = rice_quantile_exact(p, nu, sigma);
    if (std::memcmp(&got, &want, sizeof got) != 0)
        fail("quantile not the exact walk's", p, nu, sigma, got);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 25)
        return 0;
    const double a = fuzz_double(data + 1), nu = fuzz_double(data + 9),
                 sigma = fuzz_double(data + 17);
    fuzz_count_reset();
    switch (data[0] % 4) {
    case 0: {
        const double f = rice_pdf(a, nu, sigma);
        if (std::isinf(f))
            fail("infinite density", a, nu, sigma, f);
        if (a > 0 && f < 0)
            fail("negative density", a, nu, sigma, f);
        break;
    }
    case 1: {
        const double c = rice_cdf_exact(a, nu, sigma, FUZZ_CDF_LIMIT);
        if (fuzz_densities > fuzz_budget(a, nu, sigma, FUZZ_CDF_LIMIT))
            fail("cdf over budget", a, nu, sigma, c);
        if (c < 0 || std::isinf(c))
            fail("cdf out of range", a, nu, sigma, c);
        break;
    }
    case 3:
        closed_against_exact(data);
        break;
    default: {
        const double q = rice_quantile(a, nu, sigma);
        const double end = std::isnan(q) ? INFINITY : q;
        if (fuzz_densities > fuzz_budget(end, nu, sigma, RICE_WALK_MAX))
            fail("quantile over budget", a, nu, sigma, q);
        if (!std::isnan(q) && !(q > 0 && q < fuzz_reach(nu, sigma) + 0.25))
            fail("quantile out of range", a, nu, sigma, q);
        break;
    }
    }
    return 0;
}
