/*
 * fp_mode.h - a host floating-point mode set for the length of a test
 * scope and restored after it (MXCSR on x86 with SSE), for the tests that
 * run the core as a host with flush-to-zero or another rounding would.
 */
#ifndef TESSARY_TESTS_FP_MODE_H
#define TESSARY_TESTS_FP_MODE_H

#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#define TESSARY_TEST_MXCSR 1

constexpr unsigned MXCSR_FTZ_DAZ = 0x8040; /* FZ (bit 15), DAZ (bit 6) */
constexpr unsigned MXCSR_RC_DOWN = 0x2000;
constexpr unsigned MXCSR_RC_UP = 0x4000;
constexpr unsigned MXCSR_RC_ZERO = 0x6000;

/* Sets the given MXCSR control bits (the rounding field replaced) until
 * the end of the scope. */
class host_mode {
  public:
    explicit host_mode(unsigned bits) : saved_(_mm_getcsr()) {
        _mm_setcsr((saved_ & ~0x6000u) | bits);
    }
    ~host_mode() { _mm_setcsr(saved_); }
    host_mode(const host_mode &) = delete;
    host_mode &operator=(const host_mode &) = delete;

  private:
    unsigned saved_;
};
#endif

#endif
