// The benchmark program's small framework. A benchmark is a function that
// measures something and prints figures with BenchReport; BENCH registers it.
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
