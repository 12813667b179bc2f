// Counts density evaluations, one a grid point: the fuzz builds link with
// -Wl,--wrap for rice_pdf, its bounds and their block (TESSARY_WRAP_PDF in
// cmake/TessaryTest.cmake), so every call of each lands here first.  A point
// whose bounds could not fix the sum takes rice_pdf next, with the same
// arguments: one point, counted once.  A block counts each point it is
// asked for, as the walk forms their bounds whether or not it reaches
// them.  fuzz_count_reset starts a count.
#include "fuzz_bounds.h"

#include "density/rice_pdf_bounds.h"

long fuzz_densities = 0;

namespace {
/* The points of the last call of the bounds, one or a block, whose
 * density is not yet asked for. */
thread_local int pending = 0;
thread_local double pending_x[RICE_PDF_BOUNDS_BLOCK], pending_nu, pending_sigma;
}

void fuzz_count_reset() {
    fuzz_densities = 0;
    pending = 0;
}

/* The same argument, NaN being the same as NaN. */
static bool same_arg(double a, double b) { return a == b || (a != a && b != b); }

/* Whether x is a pending point of the same parameters; it is then taken. */
static bool take_pending(double x, double nu, double sigma) {
    if (!(same_arg(nu, pending_nu) && same_arg(sigma, pending_sigma)))
        return false;
    for (int k = 0; k < pending; k++)
        if (same_arg(x, pending_x[k])) {
            pending_x[k] = pending_x[--pending];
            return true;
        }
    return false;
}

static void set_pending(const double *x, int n, double nu, double sigma) {
    pending = n < RICE_PDF_BOUNDS_BLOCK ? n : RICE_PDF_BOUNDS_BLOCK;
    for (int k = 0; k < pending; k++)
        pending_x[k] = x[k];
    pending_nu = nu;
    pending_sigma = sigma;
}

extern "C" double __real__Z8rice_pdfddd(double x, double nu, double sigma);
extern "C" bool __real__Z15rice_pdf_boundsdddPdS_(double x, double nu, double sigma, double *lo,
                                                   double *hi);
extern "C" void __real__Z21rice_pdf_bounds_blockPKdiddPdS1_Pb(const double *x, int n, double nu,
                                                              double sigma, double *lo,
                                                              double *hi, bool *ok);

extern "C" double __wrap__Z8rice_pdfddd(double x, double nu, double sigma) {
    if (!take_pending(x, nu, sigma))
        fuzz_densities++;
    return __real__Z8rice_pdfddd(x, nu, sigma);
}

extern "C" bool __wrap__Z15rice_pdf_boundsdddPdS_(double x, double nu, double sigma, double *lo,
                                                  double *hi) {
    fuzz_densities++;
    set_pending(&x, 1, nu, sigma);
    return __real__Z15rice_pdf_boundsdddPdS_(x, nu, sigma, lo, hi);
}

extern "C" void __wrap__Z21rice_pdf_bounds_blockPKdiddPdS1_Pb(const double *x, int n, double nu,
                                                              double sigma, double *lo,
                                                              double *hi, bool *ok) {
    fuzz_densities += n;
    set_pending(x, n, nu, sigma);
    __real__Z21rice_pdf_bounds_blockPKdiddPdS1_Pb(x, n, nu, sigma, lo, hi, ok);
}
