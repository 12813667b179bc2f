// Counts density evaluations: the fuzz builds link with
// -Wl,--wrap=_Z8rice_pdfddd, so every call of rice_pdf lands here first.
#include "fuzz_bounds.h"

long fuzz_densities = 0;

extern "C" double __real__Z8rice_pdfddd(double x, double nu, double sigma);

extern "C" double __wrap__Z8rice_pdfddd(double x, double nu, double sigma) {
    fuzz_densities++;
    return __real__Z8rice_pdfddd(x, nu, sigma);
}
