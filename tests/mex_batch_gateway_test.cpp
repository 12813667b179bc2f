// Tests for the tessary_batch gateway through the in-process test host:
// argument counts and their messages, P, NU and SIGMA each refused for each
// class it must not be, sizes that do not agree, the size and elements of
// Y for every combination of scalar and array arguments, the same results
// under each TESSARY_NUM_THREADS, and a failure of the core's working
// memory.  The class checks run with the host's truth-valued calls both
// clean and with garbage above their low byte.
#include "bits.h"
#include "mex_host.h"
#include "rice.h"
#include "scratch_fail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

const std::string MSG_INPUTS = "Sao necessarias 3 variaves de entrada.";
const std::string MSG_OUTPUTS = "\xC9 necessario 1 variavel de saida.";
const std::string MSG_NOT_REAL_DOUBLE = "O argumento p deve ser uma matriz real de doubles.";
const std::string MSG_NU = "O argumento nu deve ser uma matriz real de doubles.";
const std::string MSG_SIGMA = "O argumento sigma deve ser uma matriz real de doubles.";
const std::string MSG_SIZES = "Os argumentos devem ter o mesmo tamanho ou ser escalares.";
const std::string MSG_NO_MEMORY = "Memoria insuficiente.";

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// A P argument: class, flags, dimensions, and its elements 0.05, 0.1, ...
// (or the values given).
struct Array {
    host_class cls;
    bool complex, sparse;
    std::vector<int> dims;
    std::vector<double> values;

    Array(host_class c, std::vector<int> d, bool cx = false, bool sp = false)
        : cls(c), complex(cx), sparse(sp), dims(d) {
        std::size_t n = 1;
        for (int k : dims)
            n *= static_cast<std::size_t>(k);
        for (std::size_t k = 0; k < n; k++)
            values.push_back(0.05 * static_cast<double>(k % 19 + 1));
    }
    Array(std::vector<int> d, std::vector<double> v) : Array(HOST_DOUBLE, d) { values = v; }

    host_input input() const {
        host_input in{cls, complex, sparse, static_cast<int>(dims.size()), {0}, values.data()};
        for (std::size_t k = 0; k < dims.size(); k++)
            in.dims[k] = dims[k];
        return in;
    }
};

const Array GOOD_P(HOST_DOUBLE, {2, 3});

host_result call(int nlhs, int nrhs, const Array &p, double nu = 2, double sigma = 1) {
    const double scalars[HOST_MAX_INPUTS] = {0, nu, sigma, 4, 5, 6, 7, 8};
    host_input in[HOST_MAX_INPUTS];
    in[0] = p.input();
    for (int i = 1; i < HOST_MAX_INPUTS; i++)
        in[i] = host_input{HOST_DOUBLE, false, false, 2, {1, 1}, &scalars[i]};
    host_result r;
    host_call_arrays(mexFunction, nlhs, nrhs, in, &r);
    return r;
}

// A call with three arrays.
host_result call3(const Array &p, const Array &nu, const Array &sigma, int nlhs = 1) {
    const host_input in[3] = {p.input(), nu.input(), sigma.input()};
    host_result r;
    host_call_arrays(mexFunction, nlhs, 3, in, &r);
    return r;
}

const Array SCALAR(HOST_DOUBLE, {1, 1});

std::string message(const host_result &r) { return std::string(r.message, r.message_length); }

std::string dims_text(const std::vector<int> &dims) {
    std::string s;
    for (std::size_t d = 0; d < dims.size(); d++)
        s += (d > 0 ? "x" : "") + std::to_string(dims[d]);
    return s;
}

// Y has the dimensions dims, as made, and rice_quantile of each element
// of P, bit for bit.
void expect_quantiles(const host_result &r, const Array &p, const std::vector<int> &dims,
                      double nu, double sigma) {
    ASSERT_FALSE(r.failed) << message(r);
    ASSERT_NE(r.outputs[0], nullptr);
    EXPECT_EQ(r.arrays_created, 1);
    EXPECT_EQ(dims_text(host_dims(r.outputs[0])), dims_text(dims));
    EXPECT_TRUE(host_is_real_double(r.outputs[0]));
    const double *y = mxGetPr(r.outputs[0]);
    for (std::size_t k = 0; k < p.values.size(); k++)
        EXPECT_TRUE(same_bits(y[k], rice_quantile(p.values[k], nu, sigma)))
            << "element " << k << ": p " << p.values[k] << " y " << y[k];
}

class BatchGateway : public ::testing::Test {
  protected:
    void TearDown() override {
        host_set_dirty_truths(false);
        scratch_never_fail();
    }
};

// The counts come first, inputs before outputs, even when P is bad too.
TEST_F(BatchGateway, CountMessages) {
    const Array bad_p(HOST_SINGLE, {1, 1});
    struct Case { int nlhs, nrhs; const Array *p; const std::string *message; };
    const Case cases[] = {
        {1, 2, &GOOD_P, &MSG_INPUTS}, {1, 0, &GOOD_P, &MSG_INPUTS},
        {1, 4, &GOOD_P, &MSG_INPUTS}, {0, 3, &GOOD_P, &MSG_OUTPUTS},
        {2, 3, &GOOD_P, &MSG_OUTPUTS}, {0, 2, &GOOD_P, &MSG_INPUTS},
        {2, 4, &GOOD_P, &MSG_INPUTS}, {1, 2, &bad_p, &MSG_INPUTS},
        {0, 3, &bad_p, &MSG_OUTPUTS},
    };
    for (const Case &c : cases) {
        const host_result r = call(c.nlhs, c.nrhs, *c.p);
        ASSERT_TRUE(r.failed) << c.nlhs << " " << c.nrhs;
        EXPECT_EQ(message(r), *c.message) << c.nlhs << " " << c.nrhs;
        EXPECT_EQ(r.arrays_created, 0);
        EXPECT_EQ(r.outputs[0], nullptr);
    }
}

// Every P that is not a real, full double matrix, refused before any array
// is made, with the host's truths clean and dirty.
TEST_F(BatchGateway, RefusesPOfOtherClasses) {
    const Array cases[] = {
        Array(HOST_DOUBLE, {1, 1}, true),       Array(HOST_DOUBLE, {2, 3}, true),
        Array(HOST_DOUBLE, {2, 3}, false, true), Array(HOST_DOUBLE, {0, 3}, false, true),
        Array(HOST_DOUBLE, {2, 2}, true, true), Array(HOST_SINGLE, {1, 1}),
        Array(HOST_SINGLE, {2, 2}, true),       Array(HOST_INT32, {1, 3}),
        Array(HOST_UINT8, {1, 1}),              Array(HOST_CHAR, {1, 5}),
        Array(HOST_LOGICAL, {2, 2}),            Array(HOST_LOGICAL, {2, 2}, false, true),
        Array(HOST_CELL, {1, 1}),               Array(HOST_CELL, {0, 0}),
        Array(HOST_STRUCT, {1, 1}),             Array(HOST_STRUCT, {2, 1}),
    };
    for (bool dirty : {false, true}) {
        host_set_dirty_truths(dirty);
        for (const Array &p : cases) {
            const host_result r = call(1, 3, p);
            ASSERT_TRUE(r.failed) << "class " << p.cls << " complex " << p.complex
                                  << " sparse " << p.sparse << " dirty " << dirty;
            EXPECT_EQ(message(r), MSG_NOT_REAL_DOUBLE);
            EXPECT_EQ(r.arrays_created, 0);
            EXPECT_EQ(r.outputs[0], nullptr);
        }
    }
}

// Y's size for P of every shape, empty and N-d among them, trailing
// singleton dimensions left out, and its elements in P's order, with the
// host's truths clean and dirty.
TEST_F(BatchGateway, SizeAndElements) {
    struct Case { Array p; std::vector<int> dims; };
    const Case cases[] = {
        {Array(HOST_DOUBLE, {1, 1}), {1, 1}},       {Array(HOST_DOUBLE, {5, 1}), {5, 1}},
        {Array(HOST_DOUBLE, {1, 4}), {1, 4}},       {Array(HOST_DOUBLE, {2, 3}), {2, 3}},
        {Array(HOST_DOUBLE, {0, 3}), {0, 3}},       {Array(HOST_DOUBLE, {3, 0}), {3, 0}},
        {Array(HOST_DOUBLE, {0, 0}), {0, 0}},       {Array(HOST_DOUBLE, {2, 3, 4}), {2, 3, 4}},
        {Array(HOST_DOUBLE, {1, 1, 3}), {1, 1, 3}}, {Array(HOST_DOUBLE, {2, 0, 4}), {2, 0, 4}},
        {Array(HOST_DOUBLE, {3, 2, 2, 2}), {3, 2, 2, 2}},
        {Array(HOST_DOUBLE, {2, 3, 1}), {2, 3}},    {Array(HOST_DOUBLE, {2, 3, 4, 1}), {2, 3, 4}},
        {Array(HOST_DOUBLE, {1, 1, 1}), {1, 1}},    {Array(HOST_DOUBLE, {1, 1, 1, 1}), {1, 1}},
        {Array(HOST_DOUBLE, {3, 1, 1, 1}), {3, 1}}, {Array(HOST_DOUBLE, {1, 2, 1, 2}), {1, 2, 1, 2}},
        {Array(HOST_DOUBLE, {2, 1, 2, 1, 2, 1}), {2, 1, 2, 1, 2}},
        {Array(HOST_DOUBLE, {0, 3, 1}), {0, 3}},    {Array(HOST_DOUBLE, {1, 1, 0}), {1, 1, 0}},
        {Array({2, 4}, {0.9, 0.1, 0.5, 0.5, NaN, 1, 0, -Inf}), {2, 4}},
        {Array({1, 5}, {0.99, 0.75, 0.5, 0.25, 1e-9}), {1, 5}},
    };
    for (bool dirty : {false, true}) {
        host_set_dirty_truths(dirty);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "P " << dims_text(c.p.dims) << " dirty " << dirty);
            expect_quantiles(call(1, 3, c.p, 2, 1), c.p, c.dims, 2, 1);
        }
    }
}

// nu and sigma are taken by position, and reach every element.
TEST_F(BatchGateway, ParametersByPosition) {
    const Array p({3, 1}, {0.1, 0.5, 0.9});
    struct Case { double nu, sigma; };
    const Case cases[] = {{1, 2}, {2, 1}, {3, 0.5}, {-3, -0.5}, {1, 0}, {NaN, 1}, {1, NaN}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "nu " << c.nu << " sigma " << c.sigma);
        expect_quantiles(call(1, 3, p, c.nu, c.sigma), p, {3, 1}, c.nu, c.sigma);
    }
}

// The core's working memory refused at its first request, then at each
// later one in turn until the call gets all it asks for: every refusal
// gives the message and no output, and leaves nothing allocated.  An empty
// P needs no memory at all.
TEST_F(BatchGateway, MemoryFailure) {
    const Array p(HOST_DOUBLE, {50, 40});
    int granted = 0;
    for (;; granted++) {
        ASSERT_LT(granted, 1000) << "the call never got its memory";
        scratch_fail_after(granted);
        const host_result r = call(1, 3, p);
        const bool refused = scratch_requests() > granted;
        EXPECT_EQ(scratch_outstanding(), 0);
        if (!refused) {
            expect_quantiles(r, p, {50, 40}, 2, 1);
            break;
        }
        ASSERT_TRUE(r.failed) << "granted " << granted;
        EXPECT_EQ(message(r), MSG_NO_MEMORY);
        EXPECT_EQ(r.outputs[0], nullptr);
    }
    EXPECT_GT(granted, 0) << "no request of the core was refused";

    const Array empty(HOST_DOUBLE, {0, 3});
    scratch_fail_after(0);
    expect_quantiles(call(1, 3, empty), empty, {0, 3}, 2, 1);
}

// A NU or SIGMA that is not a real, full double array, each with its own
// message, before any array is made; P is checked first, then NU, then
// SIGMA, and a class comes before a size, with the host's truths clean
// and dirty.
TEST_F(BatchGateway, RefusesParametersOfOtherClasses) {
    const Array bad[] = {
        Array(HOST_DOUBLE, {1, 1}, true), Array(HOST_DOUBLE, {2, 3}, false, true),
        Array(HOST_SINGLE, {1, 1}),       Array(HOST_INT32, {2, 3}),
        Array(HOST_UINT8, {1, 1}),        Array(HOST_CHAR, {1, 5}),
        Array(HOST_LOGICAL, {1, 1}),      Array(HOST_CELL, {1, 1}),
        Array(HOST_STRUCT, {1, 1}),       Array(HOST_SINGLE, {0, 0}),
    };
    const Array odd(HOST_DOUBLE, {4, 5}); // a size GOOD_P does not share
    for (bool dirty : {false, true}) {
        host_set_dirty_truths(dirty);
        for (const Array &b : bad) {
            SCOPED_TRACE(testing::Message() << "class " << b.cls << " complex " << b.complex
                                            << " sparse " << b.sparse << " dirty " << dirty);
            struct Case { const Array *p, *nu, *sigma; const std::string *message; };
            const Case cases[] = {
                {&GOOD_P, &b, &SCALAR, &MSG_NU},     {&GOOD_P, &SCALAR, &b, &MSG_SIGMA},
                {&GOOD_P, &b, &b, &MSG_NU},          {&b, &b, &b, &MSG_NOT_REAL_DOUBLE},
                {&b, &SCALAR, &b, &MSG_NOT_REAL_DOUBLE}, {&GOOD_P, &b, &odd, &MSG_NU},
                {&GOOD_P, &odd, &b, &MSG_SIGMA},     {&odd, &GOOD_P, &b, &MSG_SIGMA},
            };
            for (const Case &c : cases) {
                const host_result r = call3(*c.p, *c.nu, *c.sigma);
                ASSERT_TRUE(r.failed);
                EXPECT_EQ(message(r), *c.message);
                EXPECT_EQ(r.arrays_created, 0);
                EXPECT_EQ(r.outputs[0], nullptr);
            }
        }
    }
    // The counts still come first.
    const host_result r = call3(GOOD_P, bad[0], bad[0], 0);
    EXPECT_EQ(message(r), MSG_OUTPUTS);
}

// Sizes that do not agree, N-d ones among them (the same M and the same
// product of the other dimensions is not enough), and the sizes that do,
// trailing singleton dimensions aside; one element is a scalar whatever
// its dimensions, and an empty array is not.  Y has the common size, all
// its dimensions but the trailing singleton ones.
TEST_F(BatchGateway, Sizes) {
    struct Case { std::vector<int> p, nu, sigma, y; }; // y empty: refused
    const Case cases[] = {
        {{2, 3}, {3, 2}, {1, 1}, {}},          {{2, 3}, {1, 1}, {2, 2}, {}},
        {{1, 1}, {1, 4}, {4, 1}, {}},          {{2, 3}, {2, 3}, {3, 2}, {}},
        {{2, 3, 4}, {2, 12}, {1, 1}, {}},      {{2, 12}, {1, 1}, {2, 3, 4}, {}},
        {{2, 3, 4}, {2, 3, 4, 2}, {1, 1}, {}}, {{2, 3, 4}, {2, 4, 3}, {1, 1}, {}},
        {{0, 3}, {1, 1}, {0, 0}, {}},          {{0, 0}, {0, 3}, {1, 1}, {}},
        {{1, 1}, {0, 0}, {1, 0}, {}},          {{1, 3}, {1, 3}, {1, 3, 2}, {}},
        {{2, 0, 4}, {2, 0}, {1, 1}, {}},       {{1, 1, 3}, {1, 3}, {1, 1}, {}},
        {{1, 1}, {1, 1}, {1, 1}, {1, 1}},      {{1, 1}, {1, 1, 1}, {1, 1, 1, 1}, {1, 1}},
        {{2, 3}, {2, 3}, {2, 3}, {2, 3}},      {{1, 1}, {2, 3}, {1, 1}, {2, 3}},
        {{1, 1}, {1, 1}, {3, 2}, {3, 2}},      {{1, 5}, {1, 1}, {1, 5}, {1, 5}},
        {{5, 1}, {5, 1}, {1, 1}, {5, 1}},      {{1, 1}, {0, 3}, {1, 1}, {0, 3}},
        {{0, 0}, {1, 1}, {0, 0}, {0, 0}},      {{1, 1}, {1, 1}, {3, 0}, {3, 0}},
        {{2, 3, 4}, {2, 3, 4}, {1, 1}, {2, 3, 4}}, {{1, 1}, {2, 3, 4}, {2, 3, 4}, {2, 3, 4}},
        {{2, 3, 1}, {2, 3}, {1, 1}, {2, 3}},   {{2, 3}, {2, 3, 1, 1}, {2, 3, 1}, {2, 3}},
        {{2, 0, 4}, {1, 1}, {2, 0, 4}, {2, 0, 4}}, {{1, 1, 3}, {1, 1, 3}, {1, 1}, {1, 1, 3}},
        {{3, 2, 2, 2}, {1, 1}, {3, 2, 2, 2}, {3, 2, 2, 2}},
        {{1, 1}, {2, 3, 4, 1}, {1, 1}, {2, 3, 4}}, {{1, 1}, {1, 1}, {1, 1, 1, 3}, {1, 1, 1, 3}},
        {{2, 3, 4, 1, 1}, {2, 3, 4}, {2, 3, 4, 1}, {2, 3, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "p " << dims_text(c.p) << ", nu " << dims_text(c.nu)
                                        << ", sigma " << dims_text(c.sigma));
        const Array p(HOST_DOUBLE, c.p), nu(HOST_DOUBLE, c.nu), sigma(HOST_DOUBLE, c.sigma);
        const host_result r = call3(p, nu, sigma);
        if (c.y.empty()) {
            ASSERT_TRUE(r.failed);
            EXPECT_EQ(message(r), MSG_SIZES);
            EXPECT_EQ(r.arrays_created, 0);
            EXPECT_EQ(r.outputs[0], nullptr);
            continue;
        }
        ASSERT_FALSE(r.failed) << message(r);
        EXPECT_EQ(dims_text(host_dims(r.outputs[0])), dims_text(c.y));
    }
}

// Values for the elements: levels and parameters with NaN, +-Inf, zeros
// of both signs, negative values and repeats.
const std::vector<double> P_VALUES = {0.5, 0.1, NaN, Inf, -Inf, 0, -0.0, 1, 0.99, 1e-300, 0.5, 2};
const std::vector<double> NU_VALUES = {2, -2, 0, -0.0, NaN, Inf, -Inf, 10, 1, 2, 0.5, -1};
const std::vector<double> SIGMA_VALUES = {1, -1, 0.5, 0, -0.0, NaN, Inf, -Inf, 2, 1, 0.3, 3};

// Every combination of scalar and array arguments, at each of the values
// above for the scalars, for arrays 1xN, Nx1, MxN and N-d: each element
// rice_quantile of its own arguments, bit for bit.
TEST_F(BatchGateway, EveryCombination) {
    const std::vector<std::vector<int>> shapes = {{1, 12},    {12, 1},    {3, 4},
                                                  {2, 3, 2}, {1, 1, 12}, {2, 1, 3, 2}};
    for (const std::vector<int> &dims : shapes) {
        for (int mask = 0; mask < 8; mask++) {
            for (std::size_t pick = 0; pick < P_VALUES.size(); pick++) {
                const bool ps = mask & 1, ns = mask & 2, ss = mask & 4;
                if (pick > 0 && !ps && !ns && !ss)
                    continue;
                const Array p = ps ? Array({1, 1}, {P_VALUES[pick]}) : Array(dims, P_VALUES);
                const Array nu = ns ? Array({1, 1}, {NU_VALUES[pick]}) : Array(dims, NU_VALUES);
                const Array sigma =
                    ss ? Array({1, 1}, {SIGMA_VALUES[pick]}) : Array(dims, SIGMA_VALUES);
                SCOPED_TRACE(testing::Message() << "mask " << mask << " pick " << pick << " dims "
                                                << dims.size());
                const host_result r = call3(p, nu, sigma);
                ASSERT_FALSE(r.failed) << message(r);
                const std::vector<int> want_dims = mask == 7 ? std::vector<int>{1, 1} : dims;
                EXPECT_EQ(dims_text(host_dims(r.outputs[0])), dims_text(want_dims));
                const double *y = mxGetPr(r.outputs[0]);
                for (int k = 0; k < (mask == 7 ? 1 : 12); k++) {
                    const double want = rice_quantile(p.values[ps ? 0 : k], nu.values[ns ? 0 : k],
                                                      sigma.values[ss ? 0 : k]);
                    EXPECT_TRUE(same_bits(y[k], want)) << "element " << k;
                }
            }
        }
    }
}

// N-d arguments of their own values, each a scalar standing for the
// others or an array of the common size (trailing singleton dimensions in
// any of them), empty N-d among them: Y of the common size, every element
// rice_quantile of its own arguments.
TEST_F(BatchGateway, NdResults) {
    struct Case { std::vector<int> p, nu, sigma, y; };
    const Case cases[] = {
        {{2, 3, 4}, {2, 3, 4}, {2, 3, 4}, {2, 3, 4}},
        {{2, 3, 4}, {1, 1}, {1, 1}, {2, 3, 4}},
        {{1, 1}, {2, 3, 4}, {1, 1}, {2, 3, 4}},
        {{1, 1}, {1, 1}, {2, 3, 4}, {2, 3, 4}},
        {{1, 1}, {2, 3, 4}, {2, 3, 4, 1}, {2, 3, 4}},
        {{1, 1, 3}, {1, 1, 3}, {1, 1}, {1, 1, 3}},
        {{1, 1}, {1, 1, 3}, {1, 1, 3, 1}, {1, 1, 3}},
        {{2, 2, 3, 2}, {2, 2, 3, 2}, {1, 1}, {2, 2, 3, 2}},
        {{1, 1}, {3, 1, 2, 2}, {3, 1, 2, 2, 1}, {3, 1, 2, 2}},
        {{2, 1, 2, 1, 3}, {1, 1}, {2, 1, 2, 1, 3}, {2, 1, 2, 1, 3}},
        {{4, 3, 1, 1}, {4, 3}, {4, 3, 1}, {4, 3}},
        {{2, 0, 3}, {1, 1}, {2, 0, 3}, {2, 0, 3}},
        {{1, 1}, {0, 3, 2}, {1, 1}, {0, 3, 2}},
        {{3, 2, 0, 1}, {3, 2, 0}, {1, 1, 1}, {3, 2, 0}},
        {{1, 1, 1}, {1, 1}, {1, 1, 1, 1}, {1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "p " << dims_text(c.p) << ", nu " << dims_text(c.nu)
                                        << ", sigma " << dims_text(c.sigma));
        // Values that differ from element to element, a scalar's too.
        auto values = [](const std::vector<int> &dims, double first, double step, int wrap) {
            std::size_t n = 1;
            for (int d : dims)
                n *= static_cast<std::size_t>(d);
            std::vector<double> v;
            for (std::size_t k = 0; k < n; k++)
                v.push_back(first + step * static_cast<double>(k % wrap));
            return Array(dims, v);
        };
        const Array p = values(c.p, 0.013, 0.041, 24), nu = values(c.nu, 0.5, 0.37, 11),
                    sigma = values(c.sigma, 0.3, 0.21, 7);
        const host_result r = call3(p, nu, sigma);
        ASSERT_FALSE(r.failed) << message(r);
        EXPECT_EQ(r.arrays_created, 1);
        EXPECT_EQ(dims_text(host_dims(r.outputs[0])), dims_text(c.y));
        std::size_t n = 1;
        for (int d : c.y)
            n *= static_cast<std::size_t>(d);
        const double *y = mxGetPr(r.outputs[0]);
        auto at = [](const Array &a, std::size_t k) { return a.values[a.values.size() == 1 ? 0 : k]; };
        for (std::size_t k = 0; k < n; k++)
            EXPECT_TRUE(same_bits(y[k], rice_quantile(at(p, k), at(nu, k), at(sigma, k))))
                << "element " << k << ": " << y[k];
    }
}

// A call big enough for threads, with many groups: the same bits with
// TESSARY_NUM_THREADS 1, 2, 7, unset and ignored, as rice_quantile gives
// element by element.
TEST_F(BatchGateway, SameResultsForAnyThreadCount) {
    const int rows = 40, cols = 30;
    std::vector<double> pv, nuv;
    for (int k = 0; k < rows * cols; k++) {
        pv.push_back(P_VALUES[k % P_VALUES.size()] == 2 ? 0.05 * (k % 19) : P_VALUES[k % 12]);
        nuv.push_back(0.05 * (k % 97) * (k % 2 ? 1 : -1));
    }
    const Array p({rows, cols}, pv), nu({rows, cols}, nuv), sigma({1, 1}, {0.7});
    std::vector<double> want;
    for (int k = 0; k < rows * cols; k++)
        want.push_back(rice_quantile(pv[k], nuv[k], 0.7));
    for (const char *threads : {"1", "2", "7", static_cast<const char *>(nullptr), "x"}) {
        SCOPED_TRACE(testing::Message() << "TESSARY_NUM_THREADS " << (threads ? threads : "unset"));
        if (threads)
            setenv("TESSARY_NUM_THREADS", threads, 1);
        else
            unsetenv("TESSARY_NUM_THREADS");
        const host_result r = call3(p, nu, sigma);
        ASSERT_FALSE(r.failed) << message(r);
        const double *y = mxGetPr(r.outputs[0]);
        for (int k = 0; k < rows * cols; k++)
            ASSERT_TRUE(same_bits(y[k], want[k])) << "element " << k;
    }
    unsetenv("TESSARY_NUM_THREADS");
}

// Per-element parameters with the core's memory refused at each request in
// turn: the message, no output, nothing left allocated.
TEST_F(BatchGateway, MemoryFailureWithArrays) {
    std::vector<double> nuv;
    for (int k = 0; k < 600; k++)
        nuv.push_back(0.5 * (k % 7));
    const Array p(HOST_DOUBLE, {20, 30}), nu({20, 30}, nuv), sigma({1, 1}, {1});
    for (const char *threads : {"1", "4"}) {
        setenv("TESSARY_NUM_THREADS", threads, 1);
        int granted = 0;
        for (;; granted++) {
            ASSERT_LT(granted, 1000) << "the call never got its memory";
            scratch_fail_after(granted);
            const host_result r = call3(p, nu, sigma);
            const bool refused = scratch_requests() > granted;
            EXPECT_EQ(scratch_outstanding(), 0);
            if (!refused) {
                ASSERT_FALSE(r.failed) << message(r);
                const double *y = mxGetPr(r.outputs[0]);
                for (int k = 0; k < 600; k++)
                    EXPECT_TRUE(same_bits(y[k], rice_quantile(p.values[k], nuv[k], 1)));
                break;
            }
            ASSERT_TRUE(r.failed) << "granted " << granted;
            EXPECT_EQ(message(r), MSG_NO_MEMORY);
            EXPECT_EQ(r.outputs[0], nullptr);
        }
        // The entries, the buffer, the groups and a table for each of 7.
        EXPECT_EQ(granted, 10) << threads << " threads";
    }
    unsetenv("TESSARY_NUM_THREADS");
}

} // namespace
