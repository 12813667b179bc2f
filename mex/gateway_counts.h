/*
 * gateway_counts.h - the argument-count check shared by the gateways:
 * three inputs, then one output, each with its message.
 */
#ifndef TESSARY_GATEWAY_COUNTS_H
#define TESSARY_GATEWAY_COUNTS_H

#include "mex.h"

/* Messages, NUL-terminated.  The Windows host reads Windows-1252, where
 * 0xC9 is the capital E acute; Octave's strings are UTF-8. */
static const char MSG_INPUTS[] = "Sao necessarias 3 variaves de entrada.";
#ifdef TESSARY_UTF8_MESSAGES
static const char MSG_OUTPUTS[] = "\xC3\x89 necessario 1 variavel de saida.";
#else
static const char MSG_OUTPUTS[] = "\xC9 necessario 1 variavel de saida.";
#endif

/* True when the call has 3 inputs and 1 output; otherwise raises the
 * message for the first count that is wrong, inputs before outputs.
 * mexErrMsgTxt does not return; the false only makes that plain. */
static inline bool gateway_counts_ok(int nlhs, int nrhs) {
    if (nrhs != 3) {
        mexErrMsgTxt(MSG_INPUTS);
        return false;
    }
    if (nlhs != 1) {
        mexErrMsgTxt(MSG_OUTPUTS);
        return false;
    }
    return true;
}

#endif
