/*
 * rice_alloc.h - working memory of the rice library (internal).
 *
 * The one place the library asks for memory, in a source of its own so
 * that tests can make it fail (link with -Wl,--wrap=rice_scratch_alloc).
 */
#ifndef TESSARY_RICE_ALLOC_H
#define TESSARY_RICE_ALLOC_H

#include <cstddef>

/* size bytes, or NULL when they cannot be had; release with
 * rice_scratch_free. */
extern "C" void *rice_scratch_alloc(std::size_t size) noexcept;
extern "C" void rice_scratch_free(void *block) noexcept;

#endif
