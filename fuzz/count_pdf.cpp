// Counts density evaluations, one a grid point: the fuzz builds link with
// -Wl,--wrap=_Z8rice_pdfddd,--wrap=_Z15rice_pdf_boundsdddPdS_, so every
// call of rice_pdf and of its bounds lands here first.  A point whose
// bounds could not fix the sum takes rice_pdf next, at the same x: one
// point, counted once.
#include "fuzz_bounds.h"

long fuzz_densities = 0;

namespace {
double bounds_x = NAN; /* the point of the last call of the bounds */
}

extern "C" double __real__Z8rice_pdfddd(double x, double nu, double sigma);
extern "C" bool __real__Z15rice_pdf_boundsdddPdS_(double x, double nu, double sigma, double *lo,
                                                   double *hi);

extern "C" double __wrap__Z8rice_pdfddd(double x, double nu, double sigma) {
    if (!(x == bounds_x))
        fuzz_densities++;
    bounds_x = NAN;
    return __real__Z8rice_pdfddd(x, nu, sigma);
}

extern "C" bool __wrap__Z15rice_pdf_boundsdddPdS_(double x, double nu, double sigma, double *lo,
                                                  double *hi) {
    fuzz_densities++;
    bounds_x = x;
    return __real__Z15rice_pdf_boundsdddPdS_(x, nu, sigma, lo, hi);
}
