#include <cstring>
#include <vector>

#include "base/rtl/mem.h"
#include "bench/bench.h"

BENCH(MemCopy) {
    const size_t bytes = 16 << 20;
    std::vector<unsigned char> src(bytes, 1), dst(bytes);
    double seconds = BenchTime([&] { MemCopy(dst.data(), src.data(), bytes); BenchKeep(dst[0]); });
    BenchReport("MemCopy 16 MiB", bytes / seconds / 1e6, "MB/s");
    seconds = BenchTime([&] { memcpy(dst.data(), src.data(), bytes); BenchKeep(dst[0]); });
    BenchReport("memcpy 16 MiB", bytes / seconds / 1e6, "MB/s");
}
