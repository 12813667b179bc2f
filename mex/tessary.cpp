/*
 * tessary.cpp - the MEX gateway: y = tessary(p, nu, sigma).
 *
 * Checks the argument counts, reads the three inputs as doubles, and
 * returns rice_quantile(p, nu, sigma) as a new 1-by-1 real double.  The
 * same source builds against the R11 layer in r11/ (the Windows DLL and
 * the native test host) and against Octave's mex.h.
 */
#include "mex.h"
#include "rice.h"

/* Messages, NUL-terminated.  The Windows host reads Windows-1252, where
 * 0xC9 is the capital E acute; Octave's strings are UTF-8. */
static const char MSG_INPUTS[] = "Sao necessarias 3 variaves de entrada.";
#ifdef TESSARY_UTF8_MESSAGES
static const char MSG_OUTPUTS[] = "\xC3\x89 necessario 1 variavel de saida.";
#else
static const char MSG_OUTPUTS[] = "\xC9 necessario 1 variavel de saida.";
#endif

extern "C" void mexFunction(int nlhs, mxArray *plhs[], int nrhs,
                            const mxArray *prhs[]) {
    /* mexErrMsgTxt does not return; the returns only make that plain. */
    if (nrhs != 3) {
        mexErrMsgTxt(MSG_INPUTS);
        return;
    }
    if (nlhs != 1) {
        mexErrMsgTxt(MSG_OUTPUTS);
        return;
    }
    const double p = mxGetScalar(prhs[0]);
    const double nu = mxGetScalar(prhs[1]);
    const double sigma = mxGetScalar(prhs[2]);
    const double q = rice_quantile(p, nu, sigma);
    plhs[0] = mxCreateDoubleMatrix(1, 1, mxREAL);
    *mxGetPr(plhs[0]) = q;
}
