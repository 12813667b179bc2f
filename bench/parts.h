// The parts of a benchmark program chosen on its command line: each part
// named there runs, in the program's order; with no argument, every part.
#ifndef TESSARY_BENCH_PARTS_H
#define TESSARY_BENCH_PARTS_H

#include <cstring>

struct bench_part {
    const char *name;
    void (*run)();
};

template <int N> int run_parts(int argc, char **argv, const bench_part (&parts)[N]) {
    for (const bench_part &part : parts) {
        bool chosen = argc == 1;
        for (int i = 1; i < argc; i++)
            chosen = chosen || std::strcmp(argv[i], part.name) == 0;
        if (chosen)
            part.run();
    }
    return 0;
}

#endif
