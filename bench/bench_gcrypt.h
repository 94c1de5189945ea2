// libgcrypt as a yardstick, shared by the benchmarks that compare with it.
#pragma once

#if VH_BENCH_GCRYPT
// Initialises libgcrypt once; false (with a line printed) when it cannot.
// When the program runs with --portable, libgcrypt's processor-specific code
// (its SHA instructions and its SSSE3 and AVX2 assembly) is switched off as
// well as ours, so that portable code meets portable code.
bool BenchGcryptReady();
#endif

// True when the program runs with --portable: every processor-specific fast
// path of ours is switched off (CpuSetDisabledFeatures(CPU_FEATURE_ALL)).
bool BenchPortable();
