/*
 * rice_thread_start, rice_thread_join: the library's threads (rice_thread.h).
 */
#include "host/rice_thread.h"

#if defined(_WIN32)
#include <windows.h>

namespace {

// Gives fn the signature CreateThread needs. It reads fn and arg through the slot, so the slot
// must stay in place until then.
DWORD WINAPI trampoline(LPVOID slot) {
    rice_thread *t = static_cast<rice_thread *>(slot);
    t->fn(t->arg);
    return 0;
}

} // namespace

extern "C" bool rice_thread_start(rice_thread *t, void (*fn)(void *), void *arg) noexcept {
    // Both fields are set before CreateThread, since the new thread may read them at once.
    t->fn = fn;
    t->arg = arg;
    t->handle = CreateThread(nullptr, 0, trampoline, t, 0, nullptr);
    return t->handle != nullptr;
}

extern "C" void rice_thread_join(rice_thread *t) noexcept {
    // The wait comes first because closing a handle does not wait for its thread.
    WaitForSingleObject(static_cast<HANDLE>(t->handle), INFINITE);
    CloseHandle(static_cast<HANDLE>(t->handle));
    t->handle = nullptr;
}

#else
#include <system_error>

extern "C" bool rice_thread_start(rice_thread *t, void (*fn)(void *), void *arg) noexcept {
    t->fn = fn;
    t->arg = arg;
    try {
        // The slot must not hold an unjoined thread: assigning over one calls std::terminate,
        // which no catch stops.
        t->thread = std::thread(fn, arg);
    } catch (...) { /* std::system_error, or no memory for its state */
        return false;
    }
    return true;
}

extern "C" void rice_thread_join(rice_thread *t) noexcept {
    try {
        t->thread.join();
    } catch (...) { /* only for a slot that holds no thread */
    }
}

#endif
