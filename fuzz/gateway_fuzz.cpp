// libFuzzer harness for the MEX gateway through the native test host:
// random argument counts and values.  Checks the message for every wrong
// count, that a failed call makes no output, and that a good call returns
// one 1-by-1 double equal to rice_quantile of its inputs.
#include "fuzz_bounds.h"
#include "mex_host.h"
#include "rice.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char MSG_INPUTS[] = "Sao necessarias 3 variaves de entrada.";
const char MSG_OUTPUTS[] = "\xC9 necessario 1 variavel de saida.";

[[noreturn]] void fail(const char *what, int nlhs, int nrhs) {
    std::fprintf(stderr, "%s: nlhs %d nrhs %d\n", what, nlhs, nrhs);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const int nlhs = data[0] % (HOST_MAX_OUTPUTS + 1);
    const int nrhs = data[1] % (HOST_MAX_INPUTS + 1);
    double in[HOST_MAX_INPUTS] = {0};
    for (int i = 0; i < nrhs && 2 + 8 * (i + 1) <= static_cast<int>(size); i++)
        in[i] = fuzz_double(data + 2 + 8 * i);
    const bool good = nrhs == 3 && nlhs == 1;

    host_result r;
    host_call(mexFunction, nlhs, nrhs, in, &r);
    if (!good) {
        const char *want = nrhs != 3 ? MSG_INPUTS : MSG_OUTPUTS;
        if (!r.failed || std::strcmp(r.message, want) != 0)
            fail("wrong message", nlhs, nrhs);
        if (r.arrays_created != 0 || r.outputs[0] != nullptr)
            fail("output made after a failed check", nlhs, nrhs);
        return 0;
    }
    if (r.failed || r.arrays_created != 1 || !r.outputs[0] || host_rows(r.outputs[0]) != 1 ||
        host_cols(r.outputs[0]) != 1 || !host_is_real_double(r.outputs[0]))
        fail("bad output", nlhs, nrhs);
    const double got = *mxGetPr(r.outputs[0]);
    const double want = rice_quantile(in[0], in[1], in[2]);
    if (std::memcmp(&got, &want, sizeof got) != 0)
        fail("result differs from rice_quantile", nlhs, nrhs);
    return 0;
}
