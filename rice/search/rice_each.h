/*
 * rice_each.h - rice_quantiles_each with its thread count exposed
 * (internal to the rice library), for the tests: the public function is
 * rice_quantiles_each_on with rice_each_threads(TESSARY_NUM_THREADS,
 * rice_thread_available()), read for calls of at least
 * RICE_THREAD_MIN_ELEMENTS elements, and one thread below that.
 */
#ifndef TESSARY_RICE_EACH_H
#define TESSARY_RICE_EACH_H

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
unsigned rice_each_threads(const char *cap, unsigned available) noexcept;

/* rice_quantiles_each on at most `threads` threads (the caller's among
 * them); the same results for any count. */
bool rice_quantiles_each_on(const double *p, std::size_t p_step, const double *nu,
                            std::size_t nu_step, const double *sigma, std::size_t sigma_step,
                            std::size_t n, double *y, unsigned threads) noexcept;

#endif
