/*
 * Reads the CPUID bits once and masks them on each query with whatever callers have switched off.
 */
#include "base/rtl/cpu.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

std::atomic<uint32_t> s_disabled{0};

uint32_t ReadFeatures() {
    uint32_t features = 0;
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax, ebx, ecx, edx;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return 0;
    const bool sse41 = ecx & bit_SSE4_1;
    const bool ssse3 = ecx & bit_SSSE3;
    if (sse41 && (ecx & bit_PCLMUL))
        features |= CPU_FEATURE_CLMUL;
    // Leaf 7 overwrites ecx, so the SSE bits had to be saved beforehand.
    if (sse41 && ssse3 && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) && (ebx & bit_SHA))
        features |= CPU_FEATURE_SHA;
#endif
    return features;
}

}  // namespace

uint32_t CpuGetFeatures() {
    // The language runs this initialiser once, even when several threads make the first call
    // together.
    static const uint32_t s_present = ReadFeatures();
    return s_present & ~s_disabled.load(std::memory_order_relaxed);
}

void CpuSetDisabledFeatures(uint32_t features) {
    s_disabled.store(features, std::memory_order_relaxed);
}
