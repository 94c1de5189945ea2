#include "bench/bench.h"

#include "base/os/oserr.h"
#include "base/rtl/cpu.h"
#include "base/rtl/file.h"
#include "bench/bench_gcrypt.h"
#include "engine/gr/gr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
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

// One line of the summary: a comparison, a measured figure with no
// reference (theirs and ratio 0), or a checked count (no spread).
struct SummaryRow {
    std::string figure;
    std::string unit;
    double ours;
    double low, high;  // ours' spread: the figure of the fastest and slowest round
    double theirs;
    double ratio;      // above 1: ours is faster
    const char* check; // "same", "ok", "MISMATCH", "FAILED" or "-" (nothing to check)
};

std::vector<SummaryRow> s_summary;

// A side's figure from seconds per run.
double Figure(const BenchUnit& unit, double seconds) {
    return unit.kind == BenchUnitKind::RATE ? unit.work / seconds
                                            : seconds / unit.work * unit.scale;
}

// The sorted rounds of each BenchTime whose figure is not printed yet, in
// order: a benchmark may time several things before it prints their figures.
struct Rounds {
    double seconds[BENCH_REPETITIONS];
};
std::deque<Rounds> s_pendingRounds;

}  // namespace

double BenchNoteRounds(double* seconds) {
    std::sort(seconds, seconds + BENCH_REPETITIONS);
    Rounds rounds;
    std::copy(seconds, seconds + BENCH_REPETITIONS, rounds.seconds);
    s_pendingRounds.push_back(rounds);
    return seconds[BENCH_REPETITIONS / 2];
}

uint64_t BenchHashBytes(const void* data, size_t bytes, uint64_t hash) {
    const auto* at = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i)
        hash = (hash ^ at[i]) * 0x100000001B3ull;
    return hash;
}

void BenchPrintHash(const char* what, uint64_t hash) {
    printf("%-24s %-44s %016llx\n", s_current, what, (unsigned long long)hash);
    fflush(stdout);
}

bool BenchPortable() {
    return s_portable;
}

BenchRegistrar::BenchRegistrar(const char* name, BenchFn fn) {
    Registry().push_back({name, fn});
}

namespace {

// The figure printed after one or more BenchTime calls is made from the
// median round of the first of them not yet printed: value = k / t (a rate)
// or k * t (a time). The spread is printed as the figures the fastest and
// slowest rounds give, low..high.
// check is "-" (nothing checked), "ok" or "FAILED".
void ReportTimed(const char* what, double value, const char* unit, const char* check) {
    const bool failed = !strcmp(check, "FAILED");
    if (s_pendingRounds.empty() || value <= 0) {
        printf("%-24s %-44s %14.2f %s%s\n", s_current, what, value, unit, failed ? "   CHECK FAILED" : "");
        fflush(stdout);
        if (strcmp(check, "-"))
            s_summary.push_back({what, unit, value, value, value, 0, 0, check});
        return;
    }
    const Rounds rounds = s_pendingRounds.front();
    s_pendingRounds.pop_front();
    const double median = rounds.seconds[BENCH_REPETITIONS / 2];
    const double fast = rounds.seconds[0] / median;
    const double slow = rounds.seconds[BENCH_REPETITIONS - 1] / median;
    // A unit with "/s" as its last part or followed by a space is a rate.
    const size_t n = strlen(unit);
    const bool rate = (n >= 2 && !strcmp(unit + n - 2, "/s")) || strstr(unit, "/s ");
    const double a = rate ? value / fast : value * fast;
    const double b = rate ? value / slow : value * slow;
    const double low = std::min(a, b), high = std::max(a, b);
    printf("%-24s %-44s %14.2f %s  (%.2f..%.2f)%s\n", s_current, what, value, unit, low, high,
           failed ? "   CHECK FAILED: wrong result" : "");
    fflush(stdout);
    s_summary.push_back({what, unit, value, low, high, 0, 0, check});
}

}  // namespace

void BenchReport(const char* what, double value, const char* unit) {
    ReportTimed(what, value, unit, "-");
}

void BenchReport(const char* what, double value, const char* unit, bool checked) {
    ReportTimed(what, value, unit, checked ? "ok" : "FAILED");
}

void BenchReportRange(const char* what, double value, double low, double high, const char* unit, bool checked) {
    printf("%-24s %-44s %14.2f %s  (%.2f..%.2f)%s\n", s_current, what, value, unit, low, high,
           checked ? "" : "   CHECK FAILED: wrong result");
    fflush(stdout);
    s_summary.push_back({what, unit, value, low, high, 0, 0, checked ? "ok" : "FAILED"});
}

void BenchReportChecked(const char* what, double value, const char* unit, bool ok) {
    printf("%-24s %-44s %14.2f %s%s\n", s_current, what, value, unit,
           ok ? "" : "   CHECK FAILED");
    fflush(stdout);
    s_summary.push_back({what, unit, value, value, value, 0, 0, ok ? "ok" : "FAILED"});
}

void BenchPrintMeasure(const char* figure, const BenchUnit& unit, BenchSamples* samples,
                       bool checked) {
    double* s = samples->seconds;
    std::sort(s, s + BENCH_REPETITIONS);
    const double median = Figure(unit, s[BENCH_REPETITIONS / 2]);
    const double a = Figure(unit, s[0]), b = Figure(unit, s[BENCH_REPETITIONS - 1]);
    printf("%-24s %-44s %14.2f %s  (%.2f..%.2f)%s\n", s_current, figure, median, unit.name,
           std::min(a, b), std::max(a, b), checked ? "" : "   CHECK FAILED: wrong result");
    fflush(stdout);
    s_summary.push_back({figure, unit.name, median, std::min(a, b), std::max(a, b), 0, 0,
                         checked ? "ok" : "FAILED"});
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
    const double a = Figure(unit, o[0]), b = Figure(unit, o[BENCH_REPETITIONS - 1]);
    s_summary.push_back({figure, unit.name, Figure(unit, o[mid]), std::min(a, b), std::max(a, b),
                         Figure(unit, t[mid]), ratio, sameResult ? "same" : "MISMATCH"});
}

namespace {

// The run order for --shuffle SEED: a Fisher-Yates shuffle driven by a
// 64-bit linear congruential generator, so a seed gives the same order on
// every machine and library.
void BenchShuffleOrder(std::vector<Entry>* entries, uint64_t seed) {
    uint64_t state = seed * 2862933555777941757ull + 3037000493ull;
    for (size_t i = entries->size(); i > 1; --i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const size_t j = (size_t)((state >> 33) % i);
        std::swap((*entries)[i - 1], (*entries)[j]);
    }
}

}  // namespace

// Usage: vh_bench [--portable] [--shuffle SEED] [name-substring...]; with no
// name every benchmark runs. --portable switches off the processor-specific
// fast paths (ours and libgcrypt's SHA instructions) to measure the portable
// code. --shuffle runs the benchmarks in the order the seed gives instead of
// the order of registration: each makes and frees its own device and state,
// so any order gives the same figures.
int main(int argc, char** argv) {
    ErrSetTestHooks(&ASSERTION_HOOKS);
    std::vector<const char*> names;
    bool shuffle = false;
    uint64_t seed = 0;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--portable")) {
            s_portable = true;
        } else if (!strcmp(argv[i], "--shuffle")) {
            char* end = nullptr;
            if (i + 1 >= argc || !*argv[i + 1] || (seed = strtoull(argv[i + 1], &end, 10), *end)) {
                fprintf(stderr, "vh_bench: --shuffle needs a seed, a decimal number\n");
                return 2;
            }
            shuffle = true;
            ++i;
        } else {
            names.push_back(argv[i]);
        }
    }
    if (s_portable) {
        CpuSetDisabledFeatures(CPU_FEATURE_ALL);
        printf("Processor-specific fast paths switched off (--portable)\n");
    }
    std::vector<Entry> order;
    for (const Entry& entry : Registry()) {
        bool selected = names.empty();
        for (const char* name : names)
            if (strstr(entry.name, name))
                selected = true;
        if (selected)
            order.push_back(entry);
    }
    if (shuffle) {
        BenchShuffleOrder(&order, seed);
        printf("Order of --shuffle %llu:", (unsigned long long)seed);
        for (const Entry& entry : order)
            printf(" %s", entry.name);
        printf("\n");
    }
    for (const Entry& entry : order) {
        s_current = entry.name;
        s_pendingRounds.clear();
        entry.fn();
        // A default graphics device left behind would serve the next
        // benchmark and hide that it needs its own: the run order would
        // decide whether it passes.
        if (GrDeviceHasDefault()) {
            BenchReportChecked("a default graphics device left behind", 1, "", false);
            GrDeviceSetDefault(nullptr);
        }
    }
    if (!s_summary.empty()) {
        printf("\nSummary (medians of %d rounds with the slowest..fastest round; ratio above 1:"
               " ours is faster; check: same = both sides computed the same result, ok = the"
               " result checked, - = a timing with nothing to check)\n",
               BENCH_REPETITIONS);
        printf("%-52s %14s %-25s %14s %-14s %7s %s\n", "figure", "ours", "  spread", "reference",
               "unit", "ratio", "check");
        int failed = 0;
        for (const SummaryRow& row : s_summary) {
            char spread[64];
            snprintf(spread, sizeof(spread), "  (%.2f..%.2f)", row.low, row.high);
            char theirs[32] = "", ratio[32] = "";
            if (row.ratio > 0) {
                snprintf(theirs, sizeof(theirs), "%.2f", row.theirs);
                snprintf(ratio, sizeof(ratio), "%.2f", row.ratio);
            }
            printf("%-52s %14.2f %-25s %14s %-14s %7s %s\n", row.figure.c_str(), row.ours, spread,
                   theirs, row.unit.c_str(), ratio, row.check);
            failed += !strcmp(row.check, "MISMATCH") || !strcmp(row.check, "FAILED");
        }
        if (failed)
            printf("%d figure(s) failed their result check\n", failed);
    }
    return 0;
}

std::vector<uint8_t> BenchReadFile(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_READ);
    if (!file)
        return bytes;
    unsigned size = 0;
    const auto* data = static_cast<const uint8_t*>(FileHandleLock(file, &size));
    bytes.assign(data, data + size);
    FileHandleUnlock(file, data);
    HandleClose(file);
    return bytes;
}
