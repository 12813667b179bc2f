/*
 * rice_scan.h - the quantile scan's probes and its bisection (internal to
 * the rice library; rice_scan.cpp).  Once the grid point where the exact
 * sum first reaches p is known, the search's result follows from these
 * alone: the scan's first probe past that point, and the bisection of the
 * last step below it.
 */
#ifndef TESSARY_RICE_SCAN_H
#define TESSARY_RICE_SCAN_H

#include "grid/rice_grid.h"

#include <cstdint>

/* The scan's first probe past the grid point d: 0.2, 0.4, ...
 * accumulated, as the search makes them. */
double rice_scan_probe_after(double d) noexcept;

/* The grid points a walk has evaluated once it has summed every point
 * below the probe hi, given that the grid point d is its `points`-th. */
std::uint64_t rice_scan_points_to_probe(double d, double hi, std::uint64_t points) noexcept;

/* The bisection of [hi - 0.2, hi], hi the scan's first probe past the
 * grid point `reached` where the sum first reaches p (-inf for p <= 0). */
double rice_quantile_bisect(double reached, double hi) noexcept;

#endif
