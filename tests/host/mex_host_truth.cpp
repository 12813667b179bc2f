/*
 * mex_host_truth.cpp - the host's three truth-valued calls, mxIsDouble,
 * mxIsComplex and mxIsSparse.
 *
 * The module reads their answers as a one-byte bool.  A real host may
 * return that byte in a wider register without clearing the rest, so these
 * are deliberately defined as returning a 32-bit unsigned (this source
 * does not see mex.h's bool declarations; the symbols are C, so only the
 * register contents meet).  With host_dirty_truths set, the bits above the
 * low byte are garbage, and a module that read the whole register would
 * take every answer for true.
 */
#include "host_array.h"

namespace {

unsigned truth(bool b) {
    const unsigned garbage = host_dirty_truths ? 0x5A5A5A00u : 0u;
    return garbage | (b ? 1u : 0u);
}

} // namespace

HOST_EXPORT unsigned mxIsDouble(const mxArray_tag *pa) { return truth(pa->cls == HOST_DOUBLE); }

HOST_EXPORT unsigned mxIsComplex(const mxArray_tag *pa) { return truth(pa->complex); }

HOST_EXPORT unsigned mxIsSparse(const mxArray_tag *pa) { return truth(pa->sparse); }
