// Tests for the MEX gateway through the in-process test host: argument
// counts and their messages, what the call returns, and that nothing runs
// after a failed check.
#include "bits.h"
#include "mex_host.h"
#include "rice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

const std::string MSG_INPUTS = "Sao necessarias 3 variaves de entrada.";
const std::string MSG_OUTPUTS = "\xC9 necessario 1 variavel de saida.";

host_result call(int nlhs, int nrhs, double p = 0.5, double nu = 1, double sigma = 1) {
    const double in[HOST_MAX_INPUTS] = {p, nu, sigma, 4, 5, 6, 7, 8};
    host_result r;
    host_call(mexFunction, nlhs, nrhs, in, &r);
    return r;
}

TEST(MexGatewayCounts, Messages) {
    struct Case { int nlhs, nrhs; const std::string *message; };
    const Case cases[] = {
        {1, 2, &MSG_INPUTS}, {1, 0, &MSG_INPUTS}, {1, 4, &MSG_INPUTS},
        {0, 3, &MSG_OUTPUTS}, {2, 3, &MSG_OUTPUTS},
        {0, 2, &MSG_INPUTS}, {2, 4, &MSG_INPUTS}, // input count checked first
    };
    for (const Case &c : cases) {
        const host_result r = call(c.nlhs, c.nrhs);
        ASSERT_TRUE(r.failed) << c.nlhs << " " << c.nrhs;
        EXPECT_EQ(std::string(r.message, r.message_length), *c.message);
        // Nothing after the failed check ran: no output was made or set.
        EXPECT_EQ(r.arrays_created, 0);
        EXPECT_EQ(r.outputs[0], nullptr);
    }
}

TEST(MexGatewayCounts, MessageBytes) {
    EXPECT_EQ(MSG_INPUTS.size(), 38u);
    EXPECT_EQ(MSG_OUTPUTS.size(), 33u);
    const host_result r = call(0, 3);
    ASSERT_EQ(r.message_length, 33);
    EXPECT_EQ(static_cast<unsigned char>(r.message[0]), 0xC9);
    EXPECT_EQ(r.message[33], '\0');
}

TEST(MexGatewayCall, ReturnsOneByOneRealDouble) {
    const host_result r = call(1, 3, 0.5, 1, 1);
    ASSERT_FALSE(r.failed);
    ASSERT_NE(r.outputs[0], nullptr);
    EXPECT_EQ(r.arrays_created, 1);
    EXPECT_EQ(host_rows(r.outputs[0]), 1);
    EXPECT_EQ(host_cols(r.outputs[0]), 1);
    EXPECT_TRUE(host_is_real_double(r.outputs[0]));
    const double y = *mxGetPr(r.outputs[0]);
    EXPECT_NEAR(y, 1.48, 6e-5);
    EXPECT_TRUE(same_bits(y, rice_quantile(0.5, 1, 1)));
}

// Inputs are taken by position: nu and sigma swapped give another result.
TEST(MexGatewayCall, InputsByPosition) {
    struct Case { double p, nu, sigma; };
    const Case cases[] = {{0.5, 1, 2}, {0.5, 2, 1}, {0.9, 3, 0.5}, {0.1, 0.5, 3}};
    for (const Case &c : cases) {
        const host_result r = call(1, 3, c.p, c.nu, c.sigma);
        ASSERT_FALSE(r.failed);
        EXPECT_TRUE(same_bits(*mxGetPr(r.outputs[0]), rice_quantile(c.p, c.nu, c.sigma)));
    }
    const double a = *mxGetPr(call(1, 3, 0.5, 1, 2).outputs[0]);
    const double b = *mxGetPr(call(1, 3, 0.5, 2, 1).outputs[0]);
    EXPECT_NE(a, b);
}

// A search that has no end returns NaN through the gateway.
TEST(MexGatewayCall, NaNForNoAnswer) {
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    struct Case { double p, nu, sigma; };
    const Case cases[] = {{NaN, 1, 1}, {1, 1, 1}, {0.5, 1, 0}};
    for (const Case &c : cases) {
        const host_result r = call(1, 3, c.p, c.nu, c.sigma);
        ASSERT_FALSE(r.failed);
        EXPECT_TRUE(std::isnan(*mxGetPr(r.outputs[0])));
    }
}

} // namespace
