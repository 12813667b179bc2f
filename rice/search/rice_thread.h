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

/* Hardware threads of the machine, at least 1. */
unsigned rice_thread_hardware() noexcept;

/* Threads the process may run at once, at least 1.  On Linux the CPUs of
 * the calling thread's affinity mask (sched_getaffinity), read at each
 * call, and at most the cgroup CPU quota where one is set
 * (rice_thread_cgroup_cpus), read at the first call; on Windows the
 * processors of the process affinity mask (GetProcessAffinityMask), read
 * at each call.  The hardware's count where the mask cannot be read. */
unsigned rice_thread_available() noexcept;

/* Linux: the CPU quota of the process's cgroups as whole CPUs, rounded
 * up: quota / period of cgroup v2's cpu.max, or of v1's cpu.cfs_quota_us
 * and cpu.cfs_period_us, the least over the process's own cgroup and
 * every one above it within the mount.  The files are read below `root`
 * ("" for the system's own): ROOT/proc/self/cgroup, which names the
 * cgroups, ROOT/proc/self/mountinfo, which says where their file systems
 * are mounted, and the cgroup files below ROOT/MOUNT_POINT.  0 where no
 * quota is set or nothing can be read; always 0 elsewhere. */
unsigned rice_thread_cgroup_cpus(const char *root) noexcept;

#endif
