/*
 * rice_cpus.h - how many threads the process may run at once (internal
 * to the rice library; rice_cpus.cpp): the machine's, the CPU set the
 * process is confined to, its cgroup's CPU quota.
 */
#ifndef TESSARY_RICE_CPUS_H
#define TESSARY_RICE_CPUS_H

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
