/*
 * rice_thread_count(cap, available): the threads a call may use
 * (rice_thread_policy.h).
 *
 * Method: `available` (at least 1), at most RICE_MAX_THREADS, and at most
 *   the cap where it is a decimal number of at least 1, digits alone.
 *
 * Special cases:
 *   cap NULL or empty        -> the available count
 *   cap not digits alone     -> ignored
 *   cap 0                    -> ignored
 *   cap past RICE_MAX_THREADS -> caps nothing
 */
#include "host/rice_thread_policy.h"

#include <algorithm>

unsigned rice_thread_count(const char *cap, unsigned available) noexcept {
    unsigned n = std::min(std::max(available, 1u), RICE_MAX_THREADS);
    if (!cap || !*cap)
        return n;
    /* Digits alone; a number past RICE_MAX_THREADS caps nothing. */
    unsigned long value = 0;
    for (const char *c = cap; *c; c++) {
        if (*c < '0' || *c > '9')
            return n;
        if (value <= RICE_MAX_THREADS)
            value = value * 10 + static_cast<unsigned long>(*c - '0');
    }
    if (value == 0)
        return n;
    return value < n ? static_cast<unsigned>(value) : n;
}
