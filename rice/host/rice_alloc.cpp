/*
 * Serves scratch memory straight from the C heap.
 */
#include "host/rice_alloc.h"

#include <cstdlib>

extern "C" void *rice_scratch_alloc(std::size_t size) noexcept { return std::malloc(size); }

// A null block does nothing.
extern "C" void rice_scratch_free(void *block) noexcept { std::free(block); }
