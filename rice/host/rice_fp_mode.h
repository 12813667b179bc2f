/*
 * rice_fp_mode.h - whether the host's floating-point mode is the IEEE
 * default that the bounded walk's bound is proved for (internal to the
 * rice library; rice_fp_mode.cpp).
 */
#ifndef TESSARY_RICE_FP_MODE_H
#define TESSARY_RICE_FP_MODE_H

#include <cfenv>

/* True only where the mode is known to be round-to-nearest with
 * subnormal results and operands kept (no flush-to-zero, no
 * denormals-are-zero), and, on 32-bit x86, the x87 unit (which the C
 * library's pow and exp use) rounds to nearest at 53- or 64-bit
 * precision.  Reads the control bits only: the mode is not changed, nor
 * are the status flags read. */
bool rice_fp_mode_default() noexcept;

/* True where the host may round upward: MXCSR's rounding control (and, on
 * 32-bit x86, the x87 control word's) set to round toward +inf, or a mode
 * this cannot read.  There a positive product never rounds to +0, which
 * the zero prefix's proof needs (rice_prefix.cpp).  Reads the control bits
 * only. */
bool rice_fp_mode_rounds_up() noexcept;

/* The calling thread's floating-point control state, to be carried to a
 * thread the library starts so that it computes as its caller would: the
 * C library's environment (fegetenv) and, on x86 with SSE, MXCSR's control
 * bits, which mingw-w64's fesetenv leaves at their defaults. */
struct rice_fp_state {
    std::fenv_t env;
    unsigned mxcsr;
};
void rice_fp_state_save(rice_fp_state *s) noexcept;
void rice_fp_state_load(const rice_fp_state *s) noexcept;

#endif
