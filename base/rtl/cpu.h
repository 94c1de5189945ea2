// Processor features that fast paths choose at run time.
//
// The CRC and the digests have a portable path and one using instructions
// not every x86 processor has; they ask here on each call which to take.
// Both paths give the same results (the tests run each against the same
// known answers), so switching a feature off changes only the speed: the
// benchmarks do it to measure the portable paths, the tests to cover them.
#pragma once

#include <cstdint>

enum : uint32_t {
    CPU_FEATURE_CLMUL = 1u << 0,  // carry-less multiplication with SSE4.1
    CPU_FEATURE_SHA = 1u << 1,    // the SHA extensions with SSE4.1
    CPU_FEATURE_ALL = CPU_FEATURE_CLMUL | CPU_FEATURE_SHA,
};

// The features this processor has (read once with CPUID), less those
// switched off. Any thread may call.
uint32_t CpuGetFeatures();

// Switches the given features off until the next call (0 switches all back
// on). For benchmarks and tests; any thread may call, and calls already
// running finish on the path they took.
void CpuSetDisabledFeatures(uint32_t features);
