#include "bench/bench.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Entry {
    const char* name;
    BenchFn fn;
};

std::vector<Entry>& Registry() {
    static std::vector<Entry> entries;
    return entries;
}

const char* s_current = "";

}  // namespace

BenchRegistrar::BenchRegistrar(const char* name, BenchFn fn) {
    Registry().push_back({name, fn});
}

void BenchReport(const char* what, double value, const char* unit) {
    printf("%-24s %-44s %14.2f %s\n", s_current, what, value, unit);
    fflush(stdout);
}

// Usage: vh_bench [name-substring...]; with no argument every benchmark runs.
int main(int argc, char** argv) {
    for (const Entry& entry : Registry()) {
        bool selected = argc < 2;
        for (int i = 1; i < argc; ++i)
            if (strstr(entry.name, argv[i]))
                selected = true;
        if (!selected)
            continue;
        s_current = entry.name;
        entry.fn();
    }
    return 0;
}
