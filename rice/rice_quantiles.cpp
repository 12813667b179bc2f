/*
 * rice_quantiles(p, n, nu, sigma, y)
 *
 * Method: one rice_quantile per element (a first version; the shared walk
 *   replaces it).
 */
#include "rice.h"
#include "rice_alloc.h"

#include <cstddef>

bool rice_quantiles(const double *p, std::size_t n, double nu, double sigma,
                    double *y) noexcept {
    if (n == 0)
        return true;
    void *scratch = rice_scratch_alloc(n * sizeof(double));
    if (!scratch)
        return false;
    for (std::size_t k = 0; k < n; k++)
        y[k] = rice_quantile(p[k], nu, sigma);
    rice_scratch_free(scratch);
    return true;
}
