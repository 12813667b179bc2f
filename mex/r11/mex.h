/*
 * mex.h - the part of the MATLAB R11 MEX interface that tessary uses,
 * written from what the gateway needs of its host: an opaque array type,
 * the complexity flag, the four host calls and the entry point.  The
 * Octave build uses Octave's own mex.h instead.
 */
#ifndef TESSARY_R11_MEX_H
#define TESSARY_R11_MEX_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;

typedef enum { mxREAL = 0 } mxComplexity;

/* Raises an error in the host with the given message; never returns. */
#if defined(__GNUC__)
__attribute__((noreturn))
#endif
void mexErrMsgTxt(const char *error_msg);

/* The first real element of an array, as a double. */
double mxGetScalar(const mxArray *pa);

/* A new m-by-n double matrix, owned by the host. */
mxArray *mxCreateDoubleMatrix(int m, int n, mxComplexity flag);

/* The real data of a double matrix. */
double *mxGetPr(const mxArray *pa);

/* The entry point the host calls: nlhs outputs wanted, written to plhs;
 * nrhs inputs in prhs. */
void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

#ifdef __cplusplus
}
#endif

#endif
