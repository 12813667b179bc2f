/*
 * rice_thread_policy.h - how many threads a call of rice_quantiles_each
 * uses (internal to the rice library; rice_thread_policy.cpp): the
 * threads the process may run (rice_cpus.h), capped by
 * TESSARY_NUM_THREADS and RICE_MAX_THREADS, for calls of at least
 * RICE_THREAD_MIN_ELEMENTS elements; one thread below that.
 */
#ifndef TESSARY_RICE_THREAD_POLICY_H
#define TESSARY_RICE_THREAD_POLICY_H

#include <cstddef>

/* Most threads a call uses, the caller's among them. */
constexpr unsigned RICE_MAX_THREADS = 64;

/* Calls with fewer elements than this, or fewer than two groups, run on
 * the caller's thread alone: one group is one thread's work, and below
 * 256 elements (a few milliseconds of walks at most for the common
 * parameters, often a few microseconds) a call is not worth starting and
 * joining threads, some tens of microseconds each. */
constexpr std::size_t RICE_THREAD_MIN_ELEMENTS = 256;

/* The threads a call may use: `available`, those the process may run at
 * once (rice_thread_available), capped by `cap`, the value of
 * TESSARY_NUM_THREADS (NULL where it is not set), and by
 * RICE_MAX_THREADS.  A cap counts only when it is a decimal number of at
 * least 1, digits alone; any other value is ignored. */
unsigned rice_thread_count(const char *cap, unsigned available) noexcept;

#endif
