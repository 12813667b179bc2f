/*
 * host_main.cpp - a command-line MEX host for comparing builds.
 *
 * Reads calls from standard input, one per line:
 *     nlhs x1 x2 ...           the inputs, each one word
 * where an input is either 16 hex digits, the IEEE bits of a 1-by-1 real
 * double, or CLASS:DIMS:VALUES, an array: CLASS one of double, complex,
 * sparse (both double), single, int32, uint8, char, logical, cell,
 * struct; DIMS like 2x3 or 2x3x4; VALUES its elements' (real parts') bits
 * in column order, comma-separated, none for an empty array.  Prints one
 * line per call:
 *     ok DIMS BITS             the first output: its dimensions as made,
 *                              like 2x3x4, and all its elements' bits,
 *                              comma-separated ("-" when it has none)
 *     error LENGTH BYTES       the message, its bytes in hex
 * followed on the same line by " created=N" (arrays the call made).
 *
 * "host_main encode" instead turns lines of decimal inputs "nlhs x1 ..."
 * (the values of arrays decimal too) into the hex form (native build only,
 * where strtod is exact).  There an array's VALUES may also be A..B, the
 * numel values A + (B - A) k / (numel - 1), k = 0, 1, ..., for calls too
 * large to write out.  Lines that are empty or start with # are
 * skipped, and # ends a line.  "--dirty-truths" before anything else makes
 * the truth-valued calls return garbage above their low byte.
 *
 * On Windows this is matlab.exe: it exports the host calls, loads the
 * module (tessary.dll unless a path is given) and finds mexFunction there.
 * "--x87-precision=53" or "=64" (after --dirty-truths, if given) sets the
 * x87 precision control before the module is loaded, which the module
 * inherits: 53 bits is how Windows starts a 32-bit process, 64 bits what
 * this host's own mingw-w64 start-up code leaves (and its default).  The
 * control word in effect is checked again after the load and after the
 * calls, and written to stderr.  Natively the gateway is linked in.
 */
#include "mex_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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
    char text[1 << 16];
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

/* An array word's class part: its class and flags. */
struct class_name { const char *name; host_class cls; bool complex, sparse; };
const class_name CLASSES[] = {
    {"double", HOST_DOUBLE, false, false}, {"complex", HOST_DOUBLE, true, false},
    {"sparse", HOST_DOUBLE, false, true},  {"single", HOST_SINGLE, false, false},
    {"int32", HOST_INT32, false, false},   {"uint8", HOST_UINT8, false, false},
    {"char", HOST_CHAR, false, false},     {"logical", HOST_LOGICAL, false, false},
    {"cell", HOST_CELL, false, false},     {"struct", HOST_STRUCT, false, false},
};

/* One input word parsed, its values converted by value_of; false when the
 * word is not a well-formed input. */
struct parsed_input {
    host_input in;
    std::vector<double> values;
};
bool parse_input(char *word, double (*value_of)(const char *), parsed_input *out) {
    char *dims = std::strchr(word, ':');
    if (!dims) {
        out->values.assign(1, value_of(word));
        out->in = host_input{HOST_DOUBLE, false, false, 2, {1, 1}, nullptr};
        out->in.values = out->values.data();
        return true;
    }
    *dims++ = '\0';
    char *values = std::strchr(dims, ':');
    if (!values)
        return false;
    *values++ = '\0';
    const class_name *c = nullptr;
    for (const class_name &k : CLASSES)
        if (std::strcmp(word, k.name) == 0)
            c = &k;
    if (!c)
        return false;
    out->in = host_input{c->cls, c->complex, c->sparse, 0, {0}, nullptr};
    std::size_t numel = 1;
    for (char *d = std::strtok(dims, "x"); d; d = std::strtok(nullptr, "x")) {
        if (out->in.ndims == HOST_MAX_DIMS)
            return false;
        out->in.dims[out->in.ndims++] = std::atoi(d);
        numel *= static_cast<std::size_t>(std::atoi(d));
    }
    if (out->in.ndims < 2)
        return false;
    out->values.clear();
    for (char *v = std::strtok(values, ","); v; v = std::strtok(nullptr, ","))
        out->values.push_back(value_of(v));
    out->in.values = out->values.data();
    return out->values.size() == numel;
}

double decimal(const char *s) { return std::strtod(s, nullptr); }

/* Prints an array word back in the hex form. */
void put_input(const char *word) {
    const char *values = std::strchr(word, ':');
    if (!values) {
        put_hex64(bits_of(decimal(word)));
        return;
    }
    values = std::strchr(values + 1, ':');
    if (!values) {
        std::fputs(word, stdout);
        return;
    }
    std::fwrite(word, 1, static_cast<std::size_t>(values + 1 - word), stdout);
    if (const char *dots = std::strstr(values + 1, "..")) {
        long numel = 1;
        for (const char *d = std::strchr(word, ':') + 1; d < values; d = std::strchr(d, 'x') + 1) {
            numel *= std::atol(d);
            if (!std::strchr(d, 'x') || std::strchr(d, 'x') > values)
                break;
        }
        const double a = decimal(values + 1), b = decimal(dots + 2);
        for (long k = 0; k < numel; k++) {
            if (k > 0)
                std::fputc(',', stdout);
            put_hex64(bits_of(numel == 1 ? a : a + (b - a) * static_cast<double>(k) /
                                                       static_cast<double>(numel - 1)));
        }
        return;
    }
    const char *v = values + 1;
    for (bool first = true; *v; first = false) {
        const std::size_t len = std::strcspn(v, ",");
        if (!first)
            std::fputc(',', stdout);
        char number[64] = {0};
        std::memcpy(number, v, len < sizeof number - 1 ? len : sizeof number - 1);
        put_hex64(bits_of(decimal(number)));
        v += len;
        if (*v == ',')
            v++;
    }
}

int encode() {
    static call_line c;
    char **w = c.word;
    for (int n; (n = next_call(&c)) > 0;) {
        std::printf("%s", w[0]);
        for (int i = 1; i < n; i++) {
            std::fputc(' ', stdout);
            put_input(w[i]);
        }
        std::fputc('\n', stdout);
    }
    return 0;
}

int run(mex_entry entry) {
    static call_line c;
    static parsed_input parsed[HOST_MAX_INPUTS];
    char **w = c.word;
    for (int n; (n = next_call(&c)) > 0;) {
        const int nlhs = std::atoi(w[0]);
        const int nrhs = n - 1;
        bool good = nlhs >= 0 && nlhs <= HOST_MAX_OUTPUTS;
        host_input in[HOST_MAX_INPUTS];
        for (int i = 0; i < nrhs && good; i++) {
            good = parse_input(w[1 + i], from_hex, &parsed[i]);
            in[i] = parsed[i].in;
        }
        if (!good) {
            std::printf("bad line\n");
            continue;
        }
        host_result r;
        host_call_arrays(entry, nlhs, nrhs, in, &r);
        if (r.failed) {
            std::printf("error %d ", r.message_length);
            for (int i = 0; i < r.message_length && i < HOST_MESSAGE_MAX - 1; i++)
                std::printf("%02x", static_cast<unsigned char>(r.message[i]));
        } else if (mxArray *y = r.outputs[0]) {
            const int rows = host_rows(y), cols = host_cols(y);
            const std::vector<int> dims = host_dims(y);
            std::printf("ok ");
            for (std::size_t d = 0; d < dims.size(); d++)
                std::printf(d > 0 ? "x%d" : "%d", dims[d]);
            std::fputc(' ', stdout);
            const double *v = mxGetPr(y);
            for (long k = 0; k < static_cast<long>(rows) * cols; k++) {
                if (k > 0)
                    std::fputc(',', stdout);
                put_hex64(bits_of(v[k]));
            }
            if (rows == 0 || cols == 0)
                std::fputc('-', stdout);
        } else {
            std::printf("none");
        }
        std::printf(" created=%d\n", r.arrays_created);
    }
    return 0;
}

#if defined(_WIN32)
/* The x87 control word: precision control in bits 8-9 (10b 53 bits, 11b
 * 64 bits). */
unsigned short x87_control_word() {
    unsigned short cw;
    __asm__ volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

int x87_precision(unsigned short cw) {
    switch (cw & 0x0300) {
    case 0x0200: return 53;
    case 0x0300: return 64;
    default: return 24;
    }
}

void x87_set_precision(int bits) {
    unsigned short cw = x87_control_word();
    cw = static_cast<unsigned short>((cw & ~0x0300) | (bits == 53 ? 0x0200 : 0x0300));
    __asm__ volatile("fldcw %0" : : "m"(cw));
}
#endif

} // namespace

int main(int argc, char **argv) {
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--dirty-truths") == 0) {
        host_set_dirty_truths(true);
        arg++;
    }
#if defined(_WIN32)
    int x87_bits = 0;
    if (arg < argc && std::strncmp(argv[arg], "--x87-precision=", 16) == 0) {
        x87_bits = std::atoi(argv[arg] + 16);
        if (x87_bits != 53 && x87_bits != 64) {
            std::fprintf(stderr, "--x87-precision must be 53 or 64\n");
            return 2;
        }
        arg++;
        x87_set_precision(x87_bits);
    }
    const char *path = arg < argc ? argv[arg] : "tessary.dll";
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
    const unsigned short cw_loaded = x87_control_word();
    std::fprintf(stderr, "x87 control word %04x after loading %s\n", cw_loaded, path);
    if (x87_bits != 0 && x87_precision(cw_loaded) != x87_bits) {
        std::fprintf(stderr, "the x87 precision is not %d bits after the load\n", x87_bits);
        return 1;
    }
    const int status = run(entry);
    std::fflush(stdout);
    const unsigned short cw_after = x87_control_word();
    std::fprintf(stderr, "x87 control word %04x after the calls\n", cw_after);
    FreeLibrary(module);
    if (cw_after != cw_loaded) {
        std::fprintf(stderr, "the calls changed the x87 control word\n");
        return 1;
    }
    return status;
#else
    if (arg < argc && std::strcmp(argv[arg], "encode") == 0)
        return encode();
    return run(mexFunction);
#endif
}
