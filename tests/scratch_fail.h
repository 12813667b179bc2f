/*
 * scratch_fail.h - the rice library's working memory, made to fail on
 * demand.  A test binary linked with scratch_fail.cpp and
 *     -Wl,--wrap=rice_scratch_alloc,--wrap=rice_scratch_free
 * routes every request through here: the first `granted` requests after
 * scratch_fail_after(granted) succeed and the rest return NULL, until
 * scratch_never_fail().  Blocks handed out and not yet freed are counted.
 */
#ifndef TESSARY_TESTS_SCRATCH_FAIL_H
#define TESSARY_TESTS_SCRATCH_FAIL_H

void scratch_fail_after(int granted);
void scratch_never_fail();

/* Requests made since the last scratch_fail_after or scratch_never_fail. */
int scratch_requests();

/* Blocks handed out and not freed. */
int scratch_outstanding();

#endif
