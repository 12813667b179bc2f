/*
 * thread_fail.h - the rice library's threads, made to fail on demand.  A
 * test binary linked with thread_fail.cpp and
 *     -Wl,--wrap=rice_thread_start,--wrap=rice_thread_join
 * routes every start and join through here: after thread_fail_after(k)
 * the first k starts succeed and the rest fail, until thread_never_fail().
 * Threads started and joined are counted.
 */
#ifndef TESSARY_TESTS_THREAD_FAIL_H
#define TESSARY_TESTS_THREAD_FAIL_H

void thread_fail_after(int started);
void thread_never_fail();

/* Since the last thread_fail_after or thread_never_fail: starts asked
 * for, threads started, and started threads not yet joined. */
int thread_requests();
int thread_started();
int thread_outstanding();

#endif
