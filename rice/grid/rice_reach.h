/*
 * rice_reach.h - what a walk can reach within its work bound (internal
 * to the rice library; rice_reach.cpp).
 */
#ifndef TESSARY_RICE_REACH_H
#define TESSARY_RICE_REACH_H

#include <cstdint>

/* Bound on every sum a walk whose first term is non-zero can reach within
 * `limit` points, or +inf where none is proved. */
double rice_reach_bound(double nu, double sigma, std::uint64_t limit) noexcept;

#endif
