// CRC-32 throughput, beside zlib's crc32 on the same buffer when the
// benchmark program is built with zlib.
#include <cstdint>
#include <vector>

#include "base/rtl/cpu.h"
#include "base/rtl/crc.h"
#include "bench/bench.h"

#ifdef VH_BENCH_ZLIB
#include <zlib.h>
#endif

namespace {

std::vector<uint8_t> MakeBuffer(size_t bytes) {
    std::vector<uint8_t> buffer(bytes);
    uint32_t x = 1;
    for (uint8_t& b : buffer) {
        x = x * 1103515245u + 12345u;
        b = (uint8_t)(x >> 24);
    }
    return buffer;
}

}  // namespace

BENCH(crc32) {
    // 1 MiB, the size of a large archive stream; it stays in the cache, so
    // the figure is the computation's, not the memory's.
    const std::vector<uint8_t> buffer = MakeBuffer(1 << 20);
    const BenchUnit rate = BenchRate("MB/s", buffer.size() / 1e6);

#ifdef VH_BENCH_ZLIB
    uint32_t ours = 0;
    uLong theirs = 0;
    auto runOurs = [&] {
        ours = CrcCompute(0, buffer.data(), buffer.size());
        BenchKeep(ours);
    };
    auto runZlib = [&] {
        theirs = crc32(0, buffer.data(), (uInt)buffer.size());
        BenchKeep(theirs);
    };
    auto same = [&] { return ours == (uint32_t)theirs; };
    // zlib 1.2.13 computes with tables only (eight interleaved table
    // lookups per step) on x86: the fair partner of our table path; our
    // carry-less multiply folding is shown beside the same zlib code.
    BenchCompare("CrcCompute, folding (carry-less multiply)", "zlib crc32 (its table path)", rate,
                 runOurs, runZlib, same);
    CpuSetDisabledFeatures(CPU_FEATURE_CLMUL);
    BenchCompare("CrcCompute, table path", "zlib crc32 (its table path)", rate, runOurs, runZlib,
                 same);
    CpuSetDisabledFeatures(0);
#else
    const double seconds = BenchTime([&] { BenchKeep(CrcCompute(0, buffer.data(), buffer.size())); });
    BenchReport("CrcCompute MB/s (zlib not found: no comparison)", rate.work / seconds, "MB/s");
#endif
}
