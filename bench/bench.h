// The benchmark program's small framework. A benchmark is a function that
// measures something and prints figures; BENCH registers it.
//
// Two ways to measure:
// - BenchTime runs one piece of work for a while and returns its mean time;
//   BenchReport prints a figure of it. For figures with nothing to compare.
// - BenchCompare times our implementation beside a reference doing the same
//   work on the same data: one warm-up run of each, then at least
//   BENCH_REPETITIONS timed rounds, the two sides alternating which goes
//   first, and prints the median with the minimum and maximum of each side
//   and their ratio. The caller says whether both sides produced the same
//   result; a mismatch is printed and marks the figure in the summary. Every
//   comparison is also kept for the summary table the program prints at the
//   end (figure, ours, reference, ratio).
#pragma once

#include <chrono>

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

// Runs fn repeatedly for at least minSeconds (and at least once) and returns
// the mean seconds per run.
template <typename Fn>
double BenchTime(Fn&& fn, double minSeconds = 0.25) {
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

// Keeps the optimiser from discarding a computed value.
template <typename T>
inline void BenchKeep(const T& value) {
    asm volatile("" : : "g"(&value) : "memory");
}

constexpr int BENCH_REPETITIONS = 7;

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
            oursSamples.seconds[round] = BenchTime(ours, roundSeconds);
            theirSamples.seconds[round] = BenchTime(theirs, roundSeconds);
        } else {
            theirSamples.seconds[round] = BenchTime(theirs, roundSeconds);
            oursSamples.seconds[round] = BenchTime(ours, roundSeconds);
        }
    }
    BenchPrintComparison(figure, reference, unit, &oursSamples, &theirSamples, same());
}
