/*
 * bits.h - doubles compared bit for bit, for the tests of exact results:
 * +0 and -0 differ, and a NaN equals only a NaN of the same payload.
 */
#ifndef TESSARY_TESTS_BITS_H
#define TESSARY_TESTS_BITS_H

#include <cstring>

inline bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

#endif
