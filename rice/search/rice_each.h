/*
 * rice_each.h - rice_quantiles_each with its thread count exposed
 * (internal to the rice library), for the tests: the public function is
 * rice_quantiles_each_on with the count the thread policy gives
 * (host/rice_thread_policy.h).
 */
#ifndef TESSARY_RICE_EACH_H
#define TESSARY_RICE_EACH_H

#include "host/rice_thread_policy.h"

#include <cstddef>

/* rice_quantiles_each on at most `threads` threads (the caller's among
 * them); the same results for any count. */
bool rice_quantiles_each_on(const double *p, std::size_t p_step, const double *nu,
                            std::size_t nu_step, const double *sigma, std::size_t sigma_step,
                            std::size_t n, double *y, unsigned threads) noexcept;

#endif
