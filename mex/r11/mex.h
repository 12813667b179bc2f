/*
 * mex.h - the part of the MATLAB R11 MEX interface that the tessary
 * gateways use, written from what they need of their host: an opaque array
 * type, the complexity flag, the host calls and the entry point.  Sizes are
 * int, as in R11.  The Octave build uses Octave's own mex.h instead.
 */
#ifndef TESSARY_R11_MEX_H
#define TESSARY_R11_MEX_H

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

typedef struct mxArray_tag mxArray;

typedef enum { mxREAL = 0 } mxComplexity;

/* The class of a new numeric array, in the host's numbering; the gateways
 * make double arrays only. */
typedef enum { mxDOUBLE_CLASS = 6 } mxClassID;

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

/* A new array of ndim dimensions, dims[0] by dims[1] by ..., of the given
 * class, its elements zero, owned by the host. */
mxArray *mxCreateNumericArray(int ndim, const int *dims, mxClassID classid, mxComplexity flag);

/* The number of dimensions of an array, at least 2, and the dimensions
 * themselves, that many of them, owned by the array. */
int mxGetNumberOfDimensions(const mxArray *pa);
const int *mxGetDimensions(const mxArray *pa);

/* Class and storage tests.  The host returns the answer in the low byte of
 * the return register and need not clear the bits above it, so these are
 * read as a one-byte bool, never as an int.  A complex or sparse double
 * array is still double. */
bool mxIsDouble(const mxArray *pa);
bool mxIsComplex(const mxArray *pa);
bool mxIsSparse(const mxArray *pa);

/* The entry point the host calls: nlhs outputs wanted, written to plhs;
 * nrhs inputs in prhs. */
void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

#ifdef __cplusplus
}
#endif

#endif
