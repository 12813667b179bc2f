/*
 * mex_host.cpp - the test host's arrays and its four MEX calls.
 *
 * Arrays are fixed-size: a 1-by-1 scalar for each input, and a pool of up
 * to HOST_MAX_OUTPUTS matrices of at most one element for the outputs
 * (the gateway only asks for 1-by-1).  No heap, so an error's jump out of
 * the module leaks nothing.
 */
#include "mex_host.h"

#include <csetjmp>
#include <cstring>

#if defined(_WIN32)
#define HOST_EXPORT extern "C" __declspec(dllexport)
#else
#define HOST_EXPORT extern "C"
#endif

struct mxArray_tag {
    int rows, cols;
    int complex_flag;
    double real[1];
};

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
    return pa->real[0];
}

HOST_EXPORT mxArray *mxCreateDoubleMatrix(int m, int n, mxComplexity flag) {
    host_result *r = current_;
    if (r->arrays_created >= HOST_MAX_OUTPUTS || m * n > 1)
        mexErrMsgTxt("test host: array too large");
    mxArray *a = &created_[r->arrays_created++];
    a->rows = m;
    a->cols = n;
    a->complex_flag = flag;
    a->real[0] = 0.0;
    return a;
}

HOST_EXPORT double *mxGetPr(const mxArray *pa) {
    return const_cast<double *>(pa->real);
}

void host_call(mex_entry entry, int nlhs, int nrhs, const double *inputs,
               host_result *result) {
    std::memset(result, 0, sizeof *result);
    const mxArray *prhs[HOST_MAX_INPUTS];
    for (int i = 0; i < nrhs && i < HOST_MAX_INPUTS; i++) {
        inputs_[i].rows = inputs_[i].cols = 1;
        inputs_[i].complex_flag = mxREAL;
        inputs_[i].real[0] = inputs[i];
        prhs[i] = &inputs_[i];
    }
    current_ = result;
    if (setjmp(on_error_) == 0)
        entry(nlhs, result->outputs, nrhs, prhs);
    current_ = nullptr;
}

int host_rows(const mxArray *a) { return a->rows; }
int host_cols(const mxArray *a) { return a->cols; }
int host_is_real_double(const mxArray *a) { return a->complex_flag == mxREAL; }
