/*
 * rice_thread.h - the threads of the rice library (internal).
 *
 * The one place the library starts and joins threads, in a source of its
 * own so that tests can make a start fail (link with
 * -Wl,--wrap=rice_thread_start), as rice_alloc.h does for memory.
 * Natively (and in Octave) a thread is a std::thread; in the Windows DLL
 * it is KERNEL32's CreateThread, so that the module needs no thread
 * library beside matlab.exe, KERNEL32.dll and msvcrt.dll.
 */
#ifndef TESSARY_RICE_THREAD_H
#define TESSARY_RICE_THREAD_H

#if !defined(_WIN32)
#include <thread>
#endif

/* A slot for one thread, owned by the caller (no memory is asked for). */
struct rice_thread {
    void (*fn)(void *);
    void *arg;
#if defined(_WIN32)
    void *handle;
#else
    std::thread thread;
#endif
};

/* Starts fn(arg) on a new thread held in *t; false where no thread can be
 * had (the slot is then empty and must not be joined). */
extern "C" bool rice_thread_start(rice_thread *t, void (*fn)(void *), void *arg) noexcept;

/* Waits for the thread of a started slot to end and releases it. */
extern "C" void rice_thread_join(rice_thread *t) noexcept;

#endif
