#include "scratch_fail.h"

#include <cstddef>
#include <mutex>

extern "C" void *__real_rice_scratch_alloc(std::size_t size) noexcept;
extern "C" void __real_rice_scratch_free(void *block) noexcept;

namespace {

/* The counts, under one lock: rice_quantiles_each asks from several
 * threads at once. */
std::mutex lock;
int granted_left = -1; // -1: no limit
int requests = 0;
int outstanding = 0;

} // namespace

extern "C" void *__wrap_rice_scratch_alloc(std::size_t size) noexcept {
    std::lock_guard<std::mutex> hold(lock);
    requests++;
    if (granted_left == 0)
        return nullptr;
    if (granted_left > 0)
        granted_left--;
    void *block = __real_rice_scratch_alloc(size);
    if (block)
        outstanding++;
    return block;
}

extern "C" void __wrap_rice_scratch_free(void *block) noexcept {
    std::lock_guard<std::mutex> hold(lock);
    if (block)
        outstanding--;
    __real_rice_scratch_free(block);
}

void scratch_fail_after(int granted) {
    std::lock_guard<std::mutex> hold(lock);
    granted_left = granted;
    requests = 0;
}

void scratch_never_fail() { scratch_fail_after(-1); }

int scratch_requests() {
    std::lock_guard<std::mutex> hold(lock);
    return requests;
}

int scratch_outstanding() {
    std::lock_guard<std::mutex> hold(lock);
    return outstanding;
}
