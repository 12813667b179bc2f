/*
 * tessary.cpp - the MEX gateway: y = tessary(p, nu, sigma).
 *
 * Checks the argument counts, reads the three inputs as doubles, and
 * returns rice_quantile(p, nu, sigma) as a new 1-by-1 real double.  The
 * same source builds against the R11 layer in r11/ (the Windows DLL and
 * the native test host) and against Octave's mex.h.
 */
#include "gateway_counts.h"
#include "mex.h"
#include "rice.h"

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs,
                            const mxArray *prhs[]) {
    if (!gateway_counts_ok(nlhs, nrhs))
        return;
    const double p = mxGetScalar(prhs[0]);
    const double nu = mxGetScalar(prhs[1]);
    const double sigma = mxGetScalar(prhs[2]);
    const double q = rice_quantile(p, nu, sigma);
    plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
    *mxGetPr(plhs[0]) = q;
}
