/*
 * mex_host.h - a small MEX host for tests: it implements the four host
 * calls the gateway imports and calls an entry point the way MATLAB does.
 * Its mexErrMsgTxt records the message and jumps back to host_call, so it
 * never returns to the module.  The same source serves the native tests
 * (entry point linked in) and the Windows test host matlab.exe (entry
 * point found in tessary.dll).
 */
#ifndef TESSARY_MEX_HOST_H
#define TESSARY_MEX_HOST_H

#include "mex.h"

typedef void (*mex_entry)(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]);

/* Output slots the host offers; MATLAB offers at least one. */
#define HOST_MAX_OUTPUTS 4
#define HOST_MAX_INPUTS 8
#define HOST_MESSAGE_MAX 256

struct host_result {
    int failed;                         /* the entry raised an error */
    char message[HOST_MESSAGE_MAX];     /* its message, NUL-terminated */
    int message_length;                 /* strlen of the message as given */
    int arrays_created;                 /* mxCreateDoubleMatrix calls */
    mxArray *outputs[HOST_MAX_OUTPUTS]; /* slots after the call, NULL unless set */
};

/* Calls entry with nlhs output slots and nrhs scalar double inputs.  The
 * arrays it creates stay valid until the next host_call. */
void host_call(mex_entry entry, int nlhs, int nrhs, const double *inputs,
               host_result *result);

/* Shape and first element of an array the host made. */
int host_rows(const mxArray *a);
int host_cols(const mxArray *a);
int host_is_real_double(const mxArray *a);

#endif
