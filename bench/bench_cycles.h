// Per-pass timing with the processor's time-stamp counter, and a hash of
// the bytes a back end received: for benchmarks that compare two builds of
// the same work pass by pass (the hash says both received the same frames).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>
#include <x86intrin.h>

inline uint64_t BenchCycles() {
    return __rdtsc();
}

// The median, fastest and slowest of a set of per-pass figures.
struct BenchSpread {
    double median, low, high;
};

inline BenchSpread BenchSpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

// 64-bit FNV-1a over bytes, continuing from hash.
inline uint64_t BenchHashBytes(uint64_t hash, const void* data, size_t bytes) {
    const auto* at = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i)
        hash = (hash ^ at[i]) * 0x100000001B3ull;
    return hash;
}
constexpr uint64_t BENCH_HASH_START = 0xCBF29CE484222325ull;
