// Counts density evaluations, one a grid point: the fuzz builds link with
// -Wl,--wrap=_Z8rice_pdfddd,--wrap=_Z15rice_pdf_boundsdddPdS_, so every
// call of rice_pdf and of its bounds lands here first.  A point whose
// bounds could not fix the sum takes rice_pdf next, with the same
// arguments: one point, counted once.  fuzz_count_reset starts a count.
#include "fuzz_bounds.h"

long fuzz_densities = 0;

namespace {
/* The arguments of the last call of the bounds, until a density call. */
thread_local bool pending = false;
thread_local double pending_x, pending_nu, pending_sigma;
}

void fuzz_count_reset() {
    fuzz_densities = 0;
    pending = false;
}

/* The same argument, NaN being the same as NaN. */
static bool same_arg(double a, double b) { return a == b || (a != a && b != b); }

extern "C" double __real__Z8rice_pdfddd(double x, double nu, double sigma);
extern "C" bool __real__Z15rice_pdf_boundsdddPdS_(double x, double nu, double sigma, double *lo,
                                                   double *hi);

extern "C" double __wrap__Z8rice_pdfddd(double x, double nu, double sigma) {
    if (!(pending && same_arg(x, pending_x) && same_arg(nu, pending_nu) &&
          same_arg(sigma, pending_sigma)))
        fuzz_densities++;
    pending = false;
    return __real__Z8rice_pdfddd(x, nu, sigma);
}

extern "C" bool __wrap__Z15rice_pdf_boundsdddPdS_(double x, double nu, double sigma, double *lo,
                                                  double *hi) {
    fuzz_densities++;
    pending = true;
    pending_x = x;
    pending_nu = nu;
    pending_sigma = sigma;
    return __real__Z15rice_pdf_boundsdddPdS_(x, nu, sigma, lo, hi);
}
