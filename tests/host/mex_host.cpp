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

HOST_EXPORT mxArray *mxCreateDoubleMatrix(int m, int n, mxComplexity flag) {
    host_result *r = current_;
    if (r->arrays_created >= HOST_MAX_OUTPUTS || m < 0 || n < 0)
        mexErrMsgTxt("test host: cannot make that array");
    mxArray *a = &created_[r->arrays_created++];
    a->cls = HOST_DOUBLE;
    a->complex = flag != mxREAL;
    a->sparse = false;
    a->ndims = 2;
    a->dims[0] = m;
    a->dims[1] = n;
    a->real.assign(static_cast<std::size_t>(m) * static_cast<std::size_t>(n), 0.0);
    return a;
}

HOST_EXPORT double *mxGetPr(const mxArray *pa) {
    return const_cast<double *>(pa->real.data());
}

HOST_EXPORT int mxGetM(const mxArray *pa) { return pa->dims[0]; }

HOST_EXPORT int mxGetN(const mxArray *pa) {
    int n = 1;
    for (int i = 1; i < pa->ndims; i++)
        n *= pa->dims[i];
    return n;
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

int host_rows(const mxArray *a) { return mxGetM(a); }
int host_cols(const mxArray *a) { return mxGetN(a); }
int host_is_real_double(const mxArray *a) {
    return a->cls == HOST_DOUBLE && !a->complex && !a->sparse;
}
