/*
 * Wrapped starts pass through a countdown that can refuse them, and wrapped joins lower the
 * outstanding count. Tests set the countdown, run the code, then read the counters. One mutex
 * guards this shared state.
 */
#include "thread_fail.h"

#include "host/rice_thread.h"

#include <mutex>

extern "C" bool __real_rice_thread_start(rice_thread *t, void (*fn)(void *), void *arg) noexcept;
extern "C" void __real_rice_thread_join(rice_thread *t) noexcept;

namespace {

std::mutex lock;
int started_left = -1; // -1: no limit
int requests = 0;
int started = 0;
int outstanding = 0;

} // namespace

extern "C" bool __wrap_rice_thread_start(rice_thread *t, void (*fn)(void *), void *arg) noexcept {
    std::lock_guard<std::mutex> hold(lock);
    requests++;
    // After thread_fail_after(2), a third start stops here, leaving requests at 3 and started at
    // 2.
    if (started_left == 0)
        return false;
    if (started_left > 0)
        started_left--;
    const bool ok = __real_rice_thread_start(t, fn, arg);
    started += ok;
    outstanding += ok;
    return ok;
}

extern "C" void __wrap_rice_thread_join(rice_thread *t) noexcept {
    // Joins before locking, so a long wait does not block other starts or the counters.
    __real_rice_thread_join(t);
    std::lock_guard<std::mutex> hold(lock);
    outstanding--;
}

void thread_fail_after(int k) {
    std::lock_guard<std::mutex> hold(lock);
    // outstanding is not reset, because threads started earlier may still be joined.
    started_left = k;
    requests = 0;
    started = 0;
}

void thread_never_fail() { thread_fail_after(-1); }

int thread_requests() {
    std::lock_guard<std::mutex> hold(lock);
    return requests;
}

int thread_started() {
    std::lock_guard<std::mutex> hold(lock);
    return started;
}

int thread_outstanding() {
    std::lock_guard<std::mutex> hold(lock);
    return outstanding;
}
