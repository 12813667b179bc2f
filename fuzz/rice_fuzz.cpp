// libFuzzer harness for rice_pdf, rice_cdf and rice_quantile: arbitrary
// doubles (NaN, infinities, subnormals, huge and tiny sigma, p outside
// [0, 1]).  Checks that nothing crashes or reads out of bounds (ASan,
// UBSan), that every call ends within its budget of density evaluations,
// and the basic shape of each result.
#include "fuzz_bounds.h"
#include "rice.h"
#include "search/rice_search.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char *what, double a, double b, double c, double r) {
    std::fprintf(stderr, "%s: (%a, %a, %a) -> %a after %ld densities\n", what, a, b, c, r,
                 fuzz_densities);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 25)
        return 0;
    const double a = fuzz_double(data + 1), nu = fuzz_double(data + 9),
                 sigma = fuzz_double(data + 17);
    fuzz_densities = 0;
    switch (data[0] % 3) {
    case 0: {
        const double f = rice_pdf(a, nu, sigma);
        if (std::isinf(f))
            fail("infinite density", a, nu, sigma, f);
        if (a > 0 && f < 0)
            fail("negative density", a, nu, sigma, f);
        break;
    }
    case 1: {
        const double c = rice_cdf_walk(a, nu, sigma, {true, false, FUZZ_CDF_LIMIT});
        if (fuzz_densities > fuzz_budget(a, nu, sigma, FUZZ_CDF_LIMIT))
            fail("cdf over budget", a, nu, sigma, c);
        if (c < 0 || std::isinf(c))
            fail("cdf out of range", a, nu, sigma, c);
        break;
    }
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
