/*
 * x87_control.h - the x87 control word, read and set, for the Windows
 * checks that run the core under a chosen x87 precision (built natively
 * too, where the x87 unit is still there and the precision matters to
 * nothing the core computes).
 */
#ifndef TESSARY_TESTS_X87_CONTROL_H
#define TESSARY_TESTS_X87_CONTROL_H

#if defined(__i386__) || defined(__x86_64__)
inline unsigned short x87_control_word() {
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

/* Precision control (bits 8-9) 53 or 64 bits, rounding (bits 10-11) to
 * nearest. */
inline void x87_set_precision(int bits) {
    unsigned short cw = x87_control_word();
    cw = static_cast<unsigned short>((cw & ~0x0F00) | (bits == 53 ? 0x0200 : 0x0300));
    __asm__ volatile("fldcw %0" : : "m"(cw));
}
#else
inline unsigned short x87_control_word() { return 0; }
inline void x87_set_precision(int) {}
#endif

#endif
