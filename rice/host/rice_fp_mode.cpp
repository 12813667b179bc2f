/*
 * rice_fp_mode_default(), rice_fp_mode_rounds_up()
 *
 * Method: the bounded walk (rice_bounded_walk.cpp) is proved for IEEE
 *   double arithmetic with round-to-nearest and gradual underflow.  A host
 *   may hand the module another mode: flush-to-zero and
 *   denormals-are-zero (as any code built with -ffast-math leaves MXCSR),
 *   or a directed rounding.  Then the cheap density's allowances do not
 *   cover rice_pdf's results (a flushed exp(-a) in the series branch is
 *   off by up to about 2^-921 h), so the bounded walk stands aside and the
 *   exact walk, which follows the host's mode like the plain loop,
 *   decides.  This reads the mode's control bits:
 *   - x86 with SSE (x86-64, and 32-bit x86, where the core is built with
 *     -msse2 -mfpmath=sse): MXCSR by _mm_getcsr; the default has RC = 00
 *     (nearest), FZ (bit 15) and DAZ (bit 6) clear.  The exception masks
 *     and the status flags are not looked at.
 *   - 32-bit x86 also: the x87 control word (fnstcw), which the C
 *     library's pow and exp run under (mingw-w64's pow multiplies in x87
 *     registers): RC = 00, and precision control 53 or 64 bits (10b or
 *     11b), the two whose errors rice_cheap_pdf.cpp's step 1 covers.  A
 *     24-bit precision control is not the default.
 *   - AArch64: FPCR by mrs; the default has RMode (bits 22-23) = 00 and
 *     FZ (bit 24) clear.
 *   - anything else: fegetround() == FE_TONEAREST and a run-time probe
 *     that a subnormal result (DBL_MIN / 2) and a subnormal operand
 *     survive; where the rounding mode cannot be read, not the default.
 *   Reading the control bits changes nothing.
 *
 *   rice_fp_state_save and rice_fp_state_load carry the state to a new
 *   thread: fegetenv / fesetenv, then MXCSR's control bits set from the
 *   saved word (after fesetenv, which in mingw-w64 resets them), its
 *   status flags left as they are.
 *
 *   rice_fp_mode_rounds_up reads the same bits for one question, whether
 *   a rounding is toward +inf: MXCSR RC = 10b; on 32-bit x86 also the x87
 *   RC = 10b (pow and exp round their results there); AArch64 RMode =
 *   01b; elsewhere fegetround() == FE_UPWARD.  Where the mode cannot be
 *   read it answers true, the answer that costs speed, never a bit.
 *
 * Cost: one stmxcsr (and one fnstcw on 32-bit x86) per call of the bounded
 *   walk.
 */
#include "host/rice_fp_mode.h"

#include <cfenv>
#include <cfloat>

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define RICE_FP_MODE_SSE 1
#endif

namespace {

#if defined(RICE_FP_MODE_SSE)
constexpr unsigned MXCSR_RC = 0x6000;  /* rounding control, bits 13-14 */
constexpr unsigned MXCSR_FZ = 0x8000;  /* flush to zero, bit 15 */
constexpr unsigned MXCSR_DAZ = 0x0040; /* denormals are zero, bit 6 */
constexpr unsigned MXCSR_RC_UP = 0x4000; /* RC = 10b: toward +inf */
#endif

#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
constexpr unsigned short X87_RC = 0x0C00; /* rounding control, bits 10-11 */
constexpr unsigned short X87_PC = 0x0300; /* precision control, bits 8-9 */
constexpr unsigned short X87_PC_53 = 0x0200;
constexpr unsigned short X87_PC_64 = 0x0300;
constexpr unsigned short X87_RC_UP = 0x0800; /* RC = 10b: toward +inf */

unsigned short x87_control() {
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

bool x87_default() {
    const unsigned short cw = x87_control();
    const unsigned short pc = cw & X87_PC;
    return (cw & X87_RC) == 0 && (pc == X87_PC_53 || pc == X87_PC_64);
}
#endif

#if defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
constexpr unsigned long FPCR_RMODE = 3ul << 22;    /* rounding mode, bits 22-23 */
constexpr unsigned long FPCR_RMODE_UP = 1ul << 22; /* RMode = 01b: toward +inf */
constexpr unsigned long FPCR_FZ = 1ul << 24;       /* flush to zero, bit 24 */

unsigned long fpcr() {
    unsigned long r;
    __asm__ volatile("mrs %0, fpcr" : "=r"(r));
    return r;
}
#endif

#if !defined(RICE_FP_MODE_SSE) && !defined(__aarch64__)
/* Gradual underflow, probed: the values pass through volatile memory so
 * that the compiler cannot fold them. */
bool subnormals_kept() {
    volatile double min = DBL_MIN, half = 0.5;
    const double sub = min * half; /* exact: 2^-1023 */
    volatile double stored = sub;
    const double twice = stored + stored; /* DBL_MIN unless sub was taken as 0 */
    return sub != 0 && twice == DBL_MIN;
}
#endif

} // namespace

bool rice_fp_mode_default() noexcept {
#if defined(RICE_FP_MODE_SSE)
    const unsigned csr = _mm_getcsr();
    if ((csr & (MXCSR_RC | MXCSR_FZ | MXCSR_DAZ)) != 0)
        return false;
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
    return x87_default();
#elif defined(_M_IX86)
    return false; /* the x87 control word is not read here: not proved */
#else
    return true;
#endif
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
    return (fpcr() & (FPCR_RMODE | FPCR_FZ)) == 0;
#elif defined(FE_TONEAREST)
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
    if (!x87_default())
        return false;
#endif
    return std::fegetround() == FE_TONEAREST && subnormals_kept();
#else
    return false;
#endif
}

bool rice_fp_mode_rounds_up() noexcept {
#if defined(RICE_FP_MODE_SSE)
    if ((_mm_getcsr() & MXCSR_RC) == MXCSR_RC_UP)
        return true;
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
    return (x87_control() & X87_RC) == X87_RC_UP;
#elif defined(_M_IX86)
    return true; /* the x87 control word is not read here */
#else
    return false;
#endif
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
    return (fpcr() & FPCR_RMODE) == FPCR_RMODE_UP;
#elif defined(FE_UPWARD)
#if defined(__i386__) && (defined(__GNUC__) || defined(__clang__))
    if ((x87_control() & X87_RC) == X87_RC_UP)
        return true;
#endif
    return std::fegetround() == FE_UPWARD;
#else
    return true;
#endif
}

void rice_fp_state_save(rice_fp_state *s) noexcept {
    std::fegetenv(&s->env);
#if defined(RICE_FP_MODE_SSE)
    s->mxcsr = _mm_getcsr();
#else
    s->mxcsr = 0;
#endif
}

void rice_fp_state_load(const rice_fp_state *s) noexcept {
    std::fesetenv(&s->env);
#if defined(RICE_FP_MODE_SSE)
    constexpr unsigned MXCSR_FLAGS = 0x3f; /* the status flags, bits 0-5 */
    _mm_setcsr((_mm_getcsr() & MXCSR_FLAGS) | (s->mxcsr & ~MXCSR_FLAGS));
#endif
}
