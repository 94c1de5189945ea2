// The benchmark program's small framework. A benchmark is a function that
// measures something and prints figures; BENCH registers it.
//
// Three ways to measure, all with a warm-up run and BENCH_REPETITIONS timed
// rounds whose median is the figure, printed with the figures of the fastest
// and slowest round:
// - BenchCompare times our implementation beside a reference doing the same
//   work on the same data, the two sides alternating which goes first, and
//   prints both with their ratio. The caller says whether both sides
//   produced the same result; a mismatch is printed and marks the figure.
// - BenchMeasure times work that has no reference doing the same; the caller
//   says whether the work produced the result it must.
// - BenchTime returns the median time of a piece of work; the BenchReport of
//   its figure carries the spread. For older and derived figures.
// Every figure with a spread or a check is also kept for the summary table
// the program prints at the end (figure, ours and its spread, reference,
// ratio, check).
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>
#include <string>

using BenchFn = void (*)();

struct BenchRegistrar {
    BenchRegistrar(const char* name, BenchFn fn);
};

#define BENCH(name)                                              \
    static void Bench_##name();                                  \
    static BenchRegistrar s_benchRegistrar_##name(#name, Bench_##name); \
    static void Bench_##name()

// Prints one figure: "<benchmark>  <what>  <value> <unit>".
void BenchReport(const char* what, double value, const char* unit);
// The same for a timed figure whose work was checked: `checked` says whether
// the work produced the result it must (a known answer, or a value computed
// apart from the code measured); the summary shows "ok" or "FAILED".
void BenchReport(const char* what, double value, const char* unit, bool checked);

// A 64-bit FNV-1a hash of bytes, and a line that prints one: outputs that
// must not change when their code is made faster are compared by these.
uint64_t BenchHashBytes(const void* data, size_t bytes, uint64_t hash = 0xCBF29CE484222325ull);
void BenchPrintHash(const char* what, uint64_t hash);

constexpr int BENCH_REPETITIONS = 7;

// Runs fn repeatedly for at least minSeconds (and at least once) and returns
// the mean seconds per run: one timed round.
template <typename Fn>
double BenchRound(Fn&& fn, double minSeconds) {
    using Clock = std::chrono::steady_clock;
    long runs = 0;
    Clock::time_point start = Clock::now();
    double elapsed;
    do {
        fn();
        ++runs;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < minSeconds);
    return elapsed / runs;
}

// Notes the rounds of a BenchTime (sorts them); the next BenchReport prints
// their spread beside its figure. Returns the median.
double BenchNoteRounds(double* seconds);

// One warm-up run, then BENCH_REPETITIONS rounds sharing minSeconds; returns
// the median seconds per run. The next BenchReport carries the rounds'
// spread (the fastest and slowest round against the median).
template <typename Fn>
double BenchTime(Fn&& fn, double minSeconds = 0.25) {
    fn();
    double seconds[BENCH_REPETITIONS];
    for (int round = 0; round < BENCH_REPETITIONS; ++round)
        seconds[round] = BenchRound(fn, minSeconds / BENCH_REPETITIONS);
    return BenchNoteRounds(seconds);
}

// Keeps the optimiser from discarding a computed value.
template <typename T>
inline void BenchKeep(const T& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

// What a comparison prints. A rate is work / seconds (higher is better, e.g.
// MB/s with work in MB); a time is seconds / work scaled by `scale` (lower
// is better, e.g. ns per lookup with scale 1e9).
enum class BenchUnitKind { RATE, TIME };

struct BenchUnit {
    const char* name;     // "MB/s", "ns/lookup"
    BenchUnitKind kind;
    double work;          // units of work in one run of a side
    double scale;         // TIME only: seconds are multiplied by it
};

inline BenchUnit BenchRate(const char* name, double work) {
    return {name, BenchUnitKind::RATE, work, 1};
}
inline BenchUnit BenchPerItem(const char* name, double items, double scale) {
    return {name, BenchUnitKind::TIME, items, scale};
}

// Timed rounds of one side, in seconds per run, sorted by the caller.
struct BenchSamples {
    double seconds[BENCH_REPETITIONS];
};

// Prints the comparison and records it for the summary. The ratio is
// "ours / reference" in the sense "above 1 is faster".
void BenchPrintComparison(const char* figure, const char* reference, const BenchUnit& unit,
                          BenchSamples* ours, BenchSamples* theirs, bool sameResult);

// Times `ours` and `reference` as described at the top. Each timed round of a
// side runs it for at least roundSeconds (and at least once); after the
// rounds, `same()` says whether the two produced the same result.
template <typename Ours, typename Reference, typename Same>
void BenchCompare(const char* figure, const char* reference, const BenchUnit& unit,
                  Ours&& ours, Reference&& theirs, Same&& same, double roundSeconds = 0.05) {
    ours();
    theirs();
    BenchSamples oursSamples, theirSamples;
    for (int round = 0; round < BENCH_REPETITIONS; ++round) {
        if (round % 2 == 0) {
            oursSamples.seconds[round] = BenchRound(ours, roundSeconds);
            theirSamples.seconds[round] = BenchRound(theirs, roundSeconds);
        } else {
            theirSamples.seconds[round] = BenchRound(theirs, roundSeconds);
            oursSamples.seconds[round] = BenchRound(ours, roundSeconds);
        }
    }
    BenchPrintComparison(figure, reference, unit, &oursSamples, &theirSamples, same());
}

// For a figure with no reference doing the same work: one warm-up run, then
// BENCH_REPETITIONS timed rounds; prints the median with the minimum and
// maximum and keeps it for the summary. `check()` says whether the work
// produced the result it must (e.g. the known count or checksum); a failed
// check is printed and marks the figure.
void BenchPrintMeasure(const char* figure, const BenchUnit& unit, BenchSamples* samples,
                       bool checked);

template <typename Fn, typename Check>
void BenchMeasure(const char* figure, const BenchUnit& unit, Fn&& fn, Check&& check,
                  double roundSeconds = 0.05) {
    fn();
    BenchSamples samples;
    for (int round = 0; round < BENCH_REPETITIONS; ++round)
        samples.seconds[round] = BenchRound(fn, roundSeconds);
    BenchPrintMeasure(figure, unit, &samples, check());
}

// A figure measured in rounds of the benchmark's own (value the median,
// low..high the other rounds' range), printed and kept in the summary with
// its check.
void BenchReportRange(const char* what, double value, double low, double high, const char* unit, bool checked);

// A figure that is itself a check (a count, a size, a ratio of two results):
// printed, and kept in the summary with the check's outcome.
void BenchReportChecked(const char* what, double value, const char* unit, bool ok);

// The whole content of a file through the file front end (disk paths and
// archive id paths alike); empty when it cannot be opened.
std::vector<uint8_t> BenchReadFile(const std::wstring& path);

