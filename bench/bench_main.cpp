#include "bench/bench.h"

#include "base/os/oserr.h"
#include "base/rtl/cpu.h"
#include "bench/bench_gcrypt.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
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
bool s_portable = false;

// A failed check names the benchmark and lets the report end the program
// with its exit code, without the crash dialog that would wait for a person.
void OnAssertion(const char* expression, const char* path, int line) {
    fprintf(stderr, "vh_bench: %s: check failed: %s (%s:%d)\n", s_current, expression, path, line);
    fflush(stderr);
}
const ErrTestHooks ASSERTION_HOOKS = {OnAssertion};

struct SummaryRow {
    std::string figure;
    std::string unit;
    double ours;
    double theirs;
    double ratio;   // above 1: ours is faster
    bool same;
};

std::vector<SummaryRow> s_summary;

// A side's figure from seconds per run.
double Figure(const BenchUnit& unit, double seconds) {
    return unit.kind == BenchUnitKind::RATE ? unit.work / seconds
                                            : seconds / unit.work * unit.scale;
}

}  // namespace

bool BenchPortable() {
    return s_portable;
}

BenchRegistrar::BenchRegistrar(const char* name, BenchFn fn) {
    Registry().push_back({name, fn});
}

void BenchReport(const char* what, double value, const char* unit) {
    printf("%-24s %-44s %14.2f %s\n", s_current, what, value, unit);
    fflush(stdout);
}

void BenchPrintComparison(const char* figure, const char* reference, const BenchUnit& unit,
                          BenchSamples* ours, BenchSamples* theirs, bool sameResult) {
    double* o = ours->seconds;
    double* t = theirs->seconds;
    std::sort(o, o + BENCH_REPETITIONS);
    std::sort(t, t + BENCH_REPETITIONS);
    const int mid = BENCH_REPETITIONS / 2;
    // For a rate the fastest run is the largest figure; print low..high.
    auto print = [&](const char* who, const double* s) {
        const double median = Figure(unit, s[mid]);
        const double a = Figure(unit, s[0]), b = Figure(unit, s[BENCH_REPETITIONS - 1]);
        printf("%-24s %-44s %14.2f %s  (%.2f..%.2f)\n", s_current, who, median, unit.name,
               std::min(a, b), std::max(a, b));
    };
    print(figure, o);
    print(reference, t);
    const double ratio = t[mid] / o[mid];
    printf("%-24s %-44s %14.2f x%s\n", s_current, "  ours / reference (above 1: faster)",
           ratio, sameResult ? "" : "   MISMATCH: the results differ");
    fflush(stdout);
    s_summary.push_back({figure, unit.name, Figure(unit, o[mid]), Figure(unit, t[mid]), ratio,
                         sameResult});
}

// Usage: vh_bench [--portable] [name-substring...]; with no name every
// benchmark runs. --portable switches off the processor-specific fast paths
// (ours and libgcrypt's SHA instructions) to measure the portable code.
int main(int argc, char** argv) {
    ErrSetTestHooks(&ASSERTION_HOOKS);
    std::vector<const char*> names;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--portable"))
            s_portable = true;
        else
            names.push_back(argv[i]);
    }
    if (s_portable) {
        CpuSetDisabledFeatures(CPU_FEATURE_ALL);
        printf("Processor-specific fast paths switched off (--portable)\n");
    }
    for (const Entry& entry : Registry()) {
        bool selected = names.empty();
        for (const char* name : names)
            if (strstr(entry.name, name))
                selected = true;
        if (!selected)
            continue;
        s_current = entry.name;
        entry.fn();
    }
    if (!s_summary.empty()) {
        printf("\nSummary (medians of %d rounds; ratio above 1: ours is faster)\n",
               BENCH_REPETITIONS);
        printf("%-44s %14s %14s %-12s %8s\n", "figure", "ours", "reference", "unit", "ratio");
        for (const SummaryRow& row : s_summary)
            printf("%-44s %14.2f %14.2f %-12s %8.2f%s\n", row.figure.c_str(), row.ours,
                   row.theirs, row.unit.c_str(), row.ratio, row.same ? "" : "  MISMATCH");
    }
    return 0;
}
