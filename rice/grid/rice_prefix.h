/*
 * rice_prefix.h - the zero prefix of the grid (internal to the rice
 * library): the grid points whose terms are provably +0, which a walk
 * moves past without evaluating them (rice_prefix.cpp).
 */
#ifndef TESSARY_RICE_PREFIX_H
#define TESSARY_RICE_PREFIX_H

/* Every grid point <= first has a zero term (first = -inf where none is
 * proved); if the grid points in (first, gap_end] have zero terms too, so
 * has every point <= second. */
struct rice_prefix {
    double first, gap_end, second;
};

rice_prefix rice_zero_prefix(double nu, double sigma) noexcept;

#endif
