// CRC-32 throughput, beside zlib's crc32 on the same buffer when the
// benchmark program is built with zlib.
#include <cstdint>
#include <vector>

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
    const double mb = buffer.size() / 1e6;

    uint32_t ours = 0;
    const double seconds = BenchTime([&] {
        ours = CrcCompute(0, buffer.data(), buffer.size());
        BenchKeep(ours);
    });
    BenchReport("CrcCompute MB/s", mb / seconds, "MB/s");

#ifdef VH_BENCH_ZLIB
    uLong theirs = 0;
    const double zlibSeconds = BenchTime([&] {
        theirs = crc32(0, buffer.data(), (uInt)buffer.size());
        BenchKeep(theirs);
    });
    BenchReport("zlib crc32 MB/s", mb / zlibSeconds, "MB/s");
    BenchReport("same result (1 = yes)", ours == (uint32_t)theirs ? 1 : 0, "");
#else
    BenchReport("zlib not found: no comparison", 0, "");
#endif
}
