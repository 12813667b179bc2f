/*
 * libm_x87.cpp - the C library's pow and exp as the Windows module gets
 * them, under a chosen x87 precision control (a Windows check, run under
 * Wine by tests/x87/check_libm_x87.py).
 *
 *   libm_x87 53|64
 *
 * Sets the x87 precision control to 53 or 64 bits (fldcw, rounding to
 * nearest), as a 32-bit Windows process starts (53) or a mingw-w64 .exe
 * runs after its start-up code (64), and reads lines from standard input:
 *     pow M I       prints pow(M, I) for the double M (16 hex digits of its
 *                   bits) and the integer I, as rice_pdf's series calls it
 *     exp A         prints exp(-A) for the double A, as rice_pdf does
 *     pdf X NU SIGMA  prints rice_pdf(X, NU, SIGMA) (each in hex)
 * each result as 16 hex digits, one a line.  It is built with the core's
 * flags (SSE2 arithmetic) and the same static runtime as the DLLs, so its
 * pow and exp are the module's.  Built natively too (the precision
 * control then matters to nothing: glibc's pow and exp use SSE2), for the
 * native densities to compare with.
 */
#include "rice.h"
#include "x87_control.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

double from_hex(const char *s) {
    const unsigned long long bits = std::strtoull(s, nullptr, 16);
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

void put_hex(double x) {
    unsigned long long bits;
    std::memcpy(&bits, &x, sizeof bits);
    std::printf("%016llx\n", bits);
}

/* Through volatile memory: the compiler must call the library. */
volatile double g_m, g_a;
volatile int g_i;

} // namespace

int main(int argc, char **argv) {
    if (argc != 2 || (std::strcmp(argv[1], "53") != 0 && std::strcmp(argv[1], "64") != 0)) {
        std::fprintf(stderr, "usage: libm_x87 53|64\n");
        return 2;
    }
    x87_set_precision(std::atoi(argv[1]));
    std::fprintf(stderr, "x87 control word %04x\n", x87_control_word());
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        char op[8], arg[32], nu[32], sigma[32];
        int i = 0;
        if (std::sscanf(line, "%7s %31s", op, arg) < 2)
            continue;
        if (std::strcmp(op, "pdf") == 0) {
            if (std::sscanf(line, "%7s %31s %31s %31s", op, arg, nu, sigma) == 4)
                put_hex(rice_pdf(from_hex(arg), from_hex(nu), from_hex(sigma)));
            continue;
        }
        std::sscanf(line, "%7s %31s %d", op, arg, &i);
        if (std::strcmp(op, "pow") == 0) {
            g_m = from_hex(arg);
            g_i = i;
            put_hex(std::pow(g_m, g_i));
        } else if (std::strcmp(op, "exp") == 0) {
            g_a = from_hex(arg);
            put_hex(std::exp(-g_a));
        }
    }
    std::fprintf(stderr, "x87 control word at the end %04x\n", x87_control_word());
    return 0;
}
