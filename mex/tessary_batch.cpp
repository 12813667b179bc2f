/*
 * tessary_batch.cpp - the MEX gateway: Y = tessary_batch(P, nu, sigma).
 *
 * Checks the argument counts as tessary does, then that P is a real, full
 * double matrix, reads nu and sigma as doubles, and returns Y, of the size
 * of P, with Y(k) = rice_quantile(P(k), nu, sigma) from one call of
 * rice_quantiles.  An N-d P is taken as M-by-(N2*N3*...), as mxGetN gives
 * it.  The same source builds against the R11 layer in r11/ (the Windows
 * DLL and the native test host) and against Octave's mex.h.
 */
#include "gateway_counts.h"
#include "mex.h"
#include "rice.h"

#include <cstddef>

static const char MSG_NOT_REAL_DOUBLE[] = "O argumento p deve ser uma matriz real de doubles.";
static const char MSG_NO_MEMORY[] = "Memoria insuficiente.";

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs,
                            const mxArray *prhs[]) {
    if (!gateway_counts_ok(nlhs, nrhs))
        return;
    const mxArray *p = prhs[0];
    if (!mxIsDouble(p) || mxIsComplex(p) || mxIsSparse(p)) {
        mexErrMsgTxt(MSG_NOT_REAL_DOUBLE);
        return;
    }
    const double nu = mxGetScalar(prhs[1]);
    const double sigma = mxGetScalar(prhs[2]);
    /* Y is made before the call so the results go straight into it; on a
     * failure it is never handed out, and the host frees it with the rest
     * of the call's arrays. */
    mxArray *y = mxCreateDoubleMatrix(mxGetM(p), mxGetN(p), mxREAL);
    const std::size_t n = static_cast<std::size_t>(mxGetM(p)) *
                          static_cast<std::size_t>(mxGetN(p));
    if (!rice_quantiles(mxGetPr(p), n, nu, sigma, mxGetPr(y))) {
        mexErrMsgTxt(MSG_NO_MEMORY);
        return;
    }
    plhs[0] = y;
}
