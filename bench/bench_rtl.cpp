/*
 * Times MemCopy against memcpy on one shared 16 MiB source, then requires both destinations to
 * equal it.
 */
#include <cstring>
#include <vector>

#include "base/rtl/mem.h"
#include "bench/bench.h"

BENCH(MemCopy) {
    const size_t bytes = 16 << 20;
    std::vector<unsigned char> src(bytes), ours(bytes), theirs(bytes);
    // The shift changes the pattern every 4096 bytes, so neighbouring blocks differ and a block
    // copied to its neighbour's place fails the comparison.
    for (size_t i = 0; i < bytes; ++i)
        src[i] = (unsigned char)(i * 131 + (i >> 12));
    BenchCompare(
        "MemCopy 16 MiB", "memcpy", BenchRate("MB/s", bytes / 1e6),
        [&] {
            MemCopy(ours.data(), src.data(), bytes);
            BenchKeep(ours[0]);
        },
        [&] {
            memcpy(theirs.data(), src.data(), bytes);
            BenchKeep(theirs[0]);
        },
        [&] { return ours == src && theirs == src; });
}
