/*
 * host_main.cpp - a command-line MEX host for comparing builds.
 *
 * Reads calls from standard input, one per line:
 *     nlhs x1 x2 ...           inputs as 16 hex digits of their IEEE bits
 * and prints one line per call:
 *     ok ROWSxCOLS BITS        the first output, BITS in 16 hex digits
 *     error LENGTH BYTES       the message, its bytes in hex
 * followed on the same line by " created=N" (arrays the call made).
 *
 * "host_main encode" instead turns lines of decimal inputs "nlhs x1 ..."
 * into the hex form (native build only, where strtod is exact).  Lines that
 * are empty or start with # are skipped, and # ends a line.
 *
 * On Windows this is matlab.exe: it exports the four host calls, loads
 * tessary.dll from its own folder or the path given as first argument,
 * and finds mexFunction there.  Natively the gateway is linked in.
 */
#include "mex_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

void put_hex64(unsigned long long v) {
    char buf[17];
    for (int i = 15; i >= 0; i--, v >>= 4)
        buf[i] = "0123456789abcdef"[v & 15];
    buf[16] = '\0';
    std::fputs(buf, stdout);
}

double from_hex(const char *s) {
    const unsigned long long bits = std::strtoull(s, nullptr, 16);
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

unsigned long long bits_of(double x) {
    unsigned long long bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

/* Words of one call line: nlhs, then the inputs. */
constexpr int MAX_WORDS = 1 + HOST_MAX_INPUTS;
struct call_line {
    char text[1024];
    char *word[MAX_WORDS];
};

/* Reads the next line holding a call and splits it into words, in place;
 * # ends a line.  Returns the number of words, 0 at the end of input. */
int next_call(call_line *c) {
    while (std::fgets(c->text, sizeof c->text, stdin)) {
        if (char *hash = std::strchr(c->text, '#'))
            *hash = '\0';
        int n = 0;
        for (char *w = std::strtok(c->text, " \t\r\n"); w && n < MAX_WORDS;
             w = std::strtok(nullptr, " \t\r\n"))
            c->word[n++] = w;
        if (n > 0)
            return n;
    }
    return 0;
}

int encode() {
    call_line c;
    char **w = c.word;
    for (int n; (n = next_call(&c)) > 0;) {
        std::printf("%s", w[0]);
        for (int i = 1; i < n; i++) {
            std::fputc(' ', stdout);
            put_hex64(bits_of(std::strtod(w[i], nullptr)));
        }
        std::fputc('\n', stdout);
    }
    return 0;
}

int run(mex_entry entry) {
    call_line c;
    char **w = c.word;
    for (int n; (n = next_call(&c)) > 0;) {
        const int nlhs = std::atoi(w[0]);
        const int nrhs = n - 1;
        if (nlhs < 0 || nlhs > HOST_MAX_OUTPUTS) {
            std::printf("bad line\n");
            continue;
        }
        double in[HOST_MAX_INPUTS];
        for (int i = 0; i < nrhs; i++)
            in[i] = from_hex(w[1 + i]);
        host_result r;
        host_call(entry, nlhs, nrhs, in, &r);
        if (r.failed) {
            std::printf("error %d ", r.message_length);
            for (int i = 0; i < r.message_length && i < HOST_MESSAGE_MAX - 1; i++)
                std::printf("%02x", static_cast<unsigned char>(r.message[i]));
        } else if (r.outputs[0]) {
            std::printf("ok %dx%d ", host_rows(r.outputs[0]), host_cols(r.outputs[0]));
            put_hex64(bits_of(mxGetScalar(r.outputs[0])));
        } else {
            std::printf("none");
        }
        std::printf(" created=%d\n", r.arrays_created);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
#if defined(_WIN32)
    const char *path = argc > 1 ? argv[1] : "tessary.dll";
    HMODULE module = LoadLibraryA(path);
    if (!module) {
        std::fprintf(stderr, "cannot load %s (error %lu)\n", path, GetLastError());
        return 1;
    }
    mex_entry entry = reinterpret_cast<mex_entry>(
        reinterpret_cast<void *>(GetProcAddress(module, "mexFunction")));
    if (!entry) {
        std::fprintf(stderr, "%s has no mexFunction\n", path);
        return 1;
    }
    const int status = run(entry);
    std::fflush(stdout);
    FreeLibrary(module);
    return status;
#else
    if (argc > 1 && std::strcmp(argv[1], "encode") == 0)
        return encode();
    return run(mexFunction);
#endif
}
