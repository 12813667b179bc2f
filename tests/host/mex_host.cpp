/*
 * mex_host.cpp - the test host's arrays and its MEX calls (the truth-valued
 * ones are in mex_host_truth.cpp).
 *
 * Arrays of any size and of the classes in host_array.h.  Their storage
 * belongs to the host: inputs in one slot each, outputs in a pool of
 * HOST_MAX_OUTPUTS, all reused from call to call, so an error's jump out
 * of the module leaks nothing.
 */
#include "mex_host.h"

#include <csetjmp>
#include <cstring>

bool host_dirty_truths = false;

namespace {

mxArray inputs_[HOST_MAX_INPUTS];
mxArray created_[HOST_MAX_OUTPUTS];
host_result *current_;
std::jmp_buf on_error_;

} // namespace

HOST_EXPORT void mexErrMsgTxt(const char *error_msg) {
    host_result *r = current_;
    r->failed = 1;
    r->message_length = static_cast<int>(std::strlen(error_msg));
    std::strncpy(r->message, error_msg, HOST_MESSAGE_MAX - 1);
    r->message[HOST_MESSAGE_MAX - 1] = '\0';
    std::longjmp(on_error_, 1);
}

HOST_EXPORT double mxGetScalar(const mxArray *pa) {
    return pa->real.empty() ? 0.0 : pa->real[0];
}

namespace {

/* The next of the call's output arrays, a real double of the given
 * dimensions, its elements zero; an error in the host where no more can
 * be made or the dimensions are not ones it holds. */
mxArray *create_double(int ndim, const int *dims) {
    host_result *r = current_;
    bool good = r->arrays_created < HOST_MAX_OUTPUTS && ndim >= 2 && ndim <= HOST_MAX_DIMS;
    for (int d = 0; good && d < ndim; d++)
        good = dims[d] >= 0;
    if (!good)
        mexErrMsgTxt("test host: cannot make that array");
    mxArray *a = &created_[r->arrays_created++];
    a->cls = HOST_DOUBLE;
    a->complex = false;
    a->sparse = false;
    a->ndims = ndim;
    std::size_t numel = 1;
    for (int d = 0; d < ndim; d++) {
        a->dims[d] = dims[d];
        numel *= static_cast<std::size_t>(dims[d]);
    }
    a->real.assign(numel, 0.0);
    return a;
}

} // namespace

HOST_EXPORT mxArray *mxCreateDoubleMatrix(int m, int n, mxComplexity flag) {
    if (flag != mxREAL)
        mexErrMsgTxt("test host: cannot make that array");
    const int dims[2] = {m, n};
    return create_double(2, dims);
}

/* Double arrays only, of 2 to HOST_MAX_DIMS dimensions, kept as given:
 * trailing singleton dimensions stay, so a test sees what the module asked
 * for. */
HOST_EXPORT mxArray *mxCreateNumericArray(int ndim, const int *dims, mxClassID classid,
                                          mxComplexity flag) {
    if (classid != mxDOUBLE_CLASS || flag != mxREAL)
        mexErrMsgTxt("test host: cannot make that array");
    return create_double(ndim, dims);
}

HOST_EXPORT double *mxGetPr(const mxArray *pa) {
    return const_cast<double *>(pa->real.data());
}

HOST_EXPORT int mxGetNumberOfDimensions(const mxArray *pa) { return pa->ndims; }

HOST_EXPORT const int *mxGetDimensions(const mxArray *pa) { return pa->dims; }

void host_call_arrays(mex_entry entry, int nlhs, int nrhs, const host_input *inputs,
                      host_result *result) {
    std::memset(result, 0, sizeof *result);
    const mxArray *prhs[HOST_MAX_INPUTS];
    for (int i = 0; i < nrhs && i < HOST_MAX_INPUTS; i++) {
        const host_input &in = inputs[i];
        mxArray &a = inputs_[i];
        a.cls = in.cls;
        a.complex = in.complex;
        a.sparse = in.sparse;
        a.ndims = in.ndims;
        std::size_t numel = 1;
        for (int d = 0; d < in.ndims; d++) {
            a.dims[d] = in.dims[d];
            numel *= static_cast<std::size_t>(in.dims[d]);
        }
        a.real.assign(in.values, in.values + (in.values ? numel : 0));
        prhs[i] = &a;
    }
    current_ = result;
    if (setjmp(on_error_) == 0)
        entry(nlhs, result->outputs, nrhs, prhs);
    current_ = nullptr;
}

void host_call(mex_entry entry, int nlhs, int nrhs, const double *inputs,
               host_result *result) {
    host_input in[HOST_MAX_INPUTS];
    for (int i = 0; i < nrhs && i < HOST_MAX_INPUTS; i++)
        in[i] = host_input{HOST_DOUBLE, false, false, 2, {1, 1}, &inputs[i]};
    host_call_arrays(entry, nlhs, nrhs, in, result);
}

void host_set_dirty_truths(bool on) { host_dirty_truths = on; }

int host_rows(const mxArray *a) { return a->dims[0]; }
int host_cols(const mxArray *a) {
    int n = 1;
    for (int i = 1; i < a->ndims; i++)
        n *= a->dims[i];
    return n;
}
std::vector<int> host_dims(const mxArray *a) {
    return std::vector<int>(a->dims, a->dims + a->ndims);
}
int host_is_real_double(const mxArray *a) {
    return a->cls == HOST_DOUBLE && !a->complex && !a->sparse;
}
