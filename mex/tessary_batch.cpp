/*
 * tessary_batch.cpp - the MEX gateway: Y = tessary_batch(P, NU, SIGMA).
 *
 * Checks, before any work: the argument counts as tessary does; that P,
 * NU and SIGMA, in that order, are each a real, full double array; that
 * those of them that are not scalars (one element) have one size, compared
 * dimension by dimension with trailing singleton dimensions dropped.  Then
 * it returns Y of that size (1-by-1 when all three are scalars) with
 * Y(k) = rice_quantile(P(k), NU(k), SIGMA(k)), a scalar read at every k,
 * from one call of rice_quantiles_each.  Y has every dimension of that
 * size but the trailing singleton ones (at least two), as MATLAB keeps an
 * N-d size, and is made with mxCreateNumericArray before any work.  The
 * same source builds against the R11 layer in r11/ (the Windows DLL and
 * the native test host) and against Octave's mex.h.
 *
 * Memory: where Y or the core's working memory cannot be had, the call
 * fails with MSG_NO_MEMORY before its work.  Octave copies a MEX
 * function's outputs into arrays of its own as the call returns, so
 * there the memory of that copy is asked for too, and given back at
 * once, before Y is made (room_for_result): a result Octave could not
 * hand back is refused at the start, not after the work.
 */
#include "gateway_counts.h"
#include "mex.h"
#include "rice.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

static const char MSG_P_NOT_REAL_DOUBLE[] = "O argumento p deve ser uma matriz real de doubles.";
static const char MSG_NU_NOT_REAL_DOUBLE[] = "O argumento nu deve ser uma matriz real de doubles.";
static const char MSG_SIGMA_NOT_REAL_DOUBLE[] =
    "O argumento sigma deve ser uma matriz real de doubles.";
static const char MSG_SIZES[] = "Os argumentos devem ter o mesmo tamanho ou ser escalares.";
static const char MSG_NO_MEMORY[] = "Memoria insuficiente.";

static bool is_real_double(const mxArray *a) {
    return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a);
}

/* Dimensions of a without its trailing singleton ones (but at least 2). */
static std::size_t significant_dims(const mxArray *a) {
    std::size_t nd = static_cast<std::size_t>(mxGetNumberOfDimensions(a));
    const auto *dims = mxGetDimensions(a);
    while (nd > 2 && dims[nd - 1] == 1)
        nd--;
    return nd;
}

static std::size_t numel(const mxArray *a) {
    const std::size_t nd = static_cast<std::size_t>(mxGetNumberOfDimensions(a));
    const auto *dims = mxGetDimensions(a);
    std::size_t n = 1;
    for (std::size_t d = 0; d < nd; d++)
        n *= static_cast<std::size_t>(dims[d]);
    return n;
}

static bool same_size(const mxArray *a, const mxArray *b) {
    const std::size_t nd = significant_dims(a);
    if (significant_dims(b) != nd)
        return false;
    const auto *da = mxGetDimensions(a);
    const auto *db = mxGetDimensions(b);
    for (std::size_t d = 0; d < nd; d++)
        if (static_cast<std::size_t>(da[d]) != static_cast<std::size_t>(db[d]))
            return false;
    return true;
}

/* Whether a result of n doubles can be made and handed back.  In Octave
 * that takes Y and Octave's copy of it at once: twice Y's memory, asked
 * for and given back at once.  Other hosts take Y itself, which
 * mxCreateNumericArray makes or refuses on its own. */
static bool room_for_result(std::size_t n) {
#if defined(HAVE_OCTAVE)
    if (n == 0)
        return true;
    if (n > SIZE_MAX / (2 * sizeof(double)))
        return false;
    /* volatile: the block is asked for even though it is never used. */
    void *volatile room = std::malloc(2 * n * sizeof(double));
    const bool ok = room != nullptr;
    std::free(room);
    return ok;
#else
    (void)n;
    return true;
#endif
}

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs,
                            const mxArray *prhs[]) {
    if (!gateway_counts_ok(nlhs, nrhs))
        return;
    static const char *const not_real_double[3] = {
        MSG_P_NOT_REAL_DOUBLE, MSG_NU_NOT_REAL_DOUBLE, MSG_SIGMA_NOT_REAL_DOUBLE};
    for (int i = 0; i < 3; i++)
        if (!is_real_double(prhs[i])) {
            mexErrMsgTxt(not_real_double[i]);
            return;
        }
    /* The size of Y: that of the first argument that is not a scalar, which
     * every other such argument must share. */
    const mxArray *shape = nullptr;
    std::size_t step[3];
    for (int i = 0; i < 3; i++) {
        const bool scalar = numel(prhs[i]) == 1;
        step[i] = scalar ? 0 : 1;
        if (scalar)
            continue;
        if (!shape)
            shape = prhs[i];
        else if (!same_size(shape, prhs[i])) {
            mexErrMsgTxt(MSG_SIZES);
            return;
        }
    }
    if (!shape)
        shape = prhs[0];
    /* Y is made before the call so the results go straight into it; on a
     * failure it is never handed out, and the host frees it with the rest
     * of the call's arrays.  Its dimensions are shape's own, the trailing
     * singleton ones left out. */
    if (!room_for_result(numel(shape))) {
        mexErrMsgTxt(MSG_NO_MEMORY);
        return;
    }
    const auto ndims = static_cast<decltype(mxGetNumberOfDimensions(shape))>(
        significant_dims(shape));
    mxArray *y = mxCreateNumericArray(ndims, mxGetDimensions(shape), mxDOUBLE_CLASS, mxREAL);
    if (!rice_quantiles_each(mxGetPr(prhs[0]), step[0], mxGetPr(prhs[1]), step[1],
                             mxGetPr(prhs[2]), step[2], numel(shape), mxGetPr(y))) {
        mexErrMsgTxt(MSG_NO_MEMORY);
        return;
    }
    plhs[0] = y;
}
