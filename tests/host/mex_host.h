/*
 * mex_host.h - a small MEX host for tests: it implements the host calls
 * the gateways import and calls an entry point the way MATLAB does.
 * Its mexErrMsgTxt records the message and jumps back to host_call, so it
 * never returns to the module.  The same source serves the native tests
 * (entry point linked in) and the Windows test host matlab.exe (entry
 * point found in tessary.dll or tessary_batch.dll).
 */
#ifndef TESSARY_MEX_HOST_H
#define TESSARY_MEX_HOST_H

#include "host_array.h"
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
    int arrays_created;                 /* arrays made (mxCreate... calls) */
    mxArray *outputs[HOST_MAX_OUTPUTS]; /* slots after the call, NULL unless set */
};

/* One input: class, complex and sparse flags, dimensions, and the numel
 * real parts (NULL when there are none). */
struct host_input {
    host_class cls;
    bool complex, sparse;
    int ndims;
    int dims[HOST_MAX_DIMS];
    const double *values;
};

/* Calls entry with nlhs output slots and nrhs inputs.  The arrays it
 * creates stay valid until the next call. */
void host_call_arrays(mex_entry entry, int nlhs, int nrhs, const host_input *inputs,
                      host_result *result);

/* The same with nrhs 1-by-1 real double inputs. */
void host_call(mex_entry entry, int nlhs, int nrhs, const double *inputs,
               host_result *result);

/* With on set, the truth-valued calls return their byte with garbage in
 * the bits above it (see mex_host_truth.cpp). */
void host_set_dirty_truths(bool on);

/* Shape of an array the host made: rows, the product of the other
 * dimensions, and all its dimensions as made; and whether it is a real,
 * full double. */
int host_rows(const mxArray *a);
int host_cols(const mxArray *a);
std::vector<int> host_dims(const mxArray *a);
int host_is_real_double(const mxArray *a);

#endif
