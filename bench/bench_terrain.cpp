// Terrain data: the height decoding of a generated 4096 x 4096 terrain
// (tools/content/gen_terrain.py bench; the build writes it beside the program, or
// VH_BENCH_TERRAIN names the file) beside zlib's inflate of the same heights
// deflated at level 6, and the whole bloat and import of that terrain: its
// time and the peak of heap bytes it takes.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "base/rtl/file.h"
#include "base/rtl/path.h"
#include "bench/bench.h"
#include "engine/map/terrain/terrain_int.h"

#if VH_BENCH_ZLIB
#include <zlib.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

std::wstring TerrainFile() {
    if (const char* file = getenv("VH_BENCH_TERRAIN"))
        return std::wstring(file, file + strlen(file));
    wchar_t program[260];
    PathGetProgramDirectory(program, 260);
    return std::wstring(program) + L"terrain4096.stored";
}


// The stream's header (8 bytes) and parameter record (1 + 9) come before
// the height record's tag.
constexpr size_t HEIGHTS_AT = 8 + 1 + 9 + 1;
constexpr uint32_t DIMS = 4096;
constexpr float HALF = DIMS * 96.0f / 2;

}  // namespace

BENCH(terrain) {
    const Bytes stored = BenchReadFile(TerrainFile());
    if (stored.size() <= HEIGHTS_AT || stored[HEIGHTS_AT - 1] != 1) {
        BenchReport("terrain: no generated 4096 x 4096 terrain (tools/content/gen_terrain.py bench)", 0, "");
        return;
    }
    const TerrainDims dims = {DIMS, DIMS};
    const size_t heightBytes = (size_t)DIMS * DIMS * 4;
    Bytes decoded(heightBytes);
    bool decodeOk = true;
    size_t streamBytes = 0;
    const auto decode = [&] {
        const uint8_t* cursor = stored.data() + HEIGHTS_AT;
        decodeOk &= TerrainDecodeHeights(dims, &cursor, stored.data() + stored.size(), decoded.data());
        streamBytes = (size_t)(cursor - stored.data()) - HEIGHTS_AT;
    };
    const BenchUnit rate = BenchRate("MB/s", (double)heightBytes / 1e6);
#if VH_BENCH_ZLIB
    decode();
    uLongf packedBytes = compressBound((uLong)heightBytes);
    Bytes packed(packedBytes);
    compress2(packed.data(), &packedBytes, decoded.data(), (uLong)heightBytes, 6);
    Bytes inflated(heightBytes);
    bool inflateOk = true;
    BenchCompare(
        "terrain 4096 x 4096: height decode (MB of f32 heights)", "zlib -6 inflate of the heights", rate, decode,
        [&] {
            uLongf out = (uLongf)heightBytes;
            inflateOk &= uncompress(inflated.data(), &out, packed.data(), packedBytes) == Z_OK && out == heightBytes;
        },
        [&] { return decodeOk && inflateOk && inflated == decoded; }, 0.0);
    BenchReport("terrain 4096 x 4096: height stream, % of the f32 heights", 100.0 * (double)streamBytes / heightBytes,
                "%");
    BenchReport("terrain 4096 x 4096: zlib -6 of the heights, % of them", 100.0 * (double)packedBytes / heightBytes,
                "%");
#else
    const double seconds = BenchTime(decode, 0.0);
    BenchReport("terrain 4096 x 4096: height decode (MB of f32 heights)", rate.work / seconds, "MB/s", decodeOk);
#endif

    // The whole bloat and import, as a map load runs them.
    const MathRect rect = {-HALF, -HALF, HALF, HALF};
    bool wholeOk = true;
    const auto whole = [&] {
        MapProgress progress;
        MapProgressInit(&progress, nullptr, 0);
        TArray<uint8_t> bloated;
        wholeOk &= TerrainBloatRect(rect, (unsigned)stored.size(), stored.data(), &progress, &bloated);
        Terrain* terrain = TerrainImportData(rect, 0, bloated.Count(), bloated.Ptr(), nullptr, &progress);
        wholeOk &= terrain != nullptr;
        if (terrain) {
            wholeOk &= terrain->mapMgr.heights.At(4095, 4095) == terrain->mapMgr.heights.At(4096, 4096);
            ITerrainFree(terrain);
        }
    };
    whole();
    MemTakePeakBytesInUse();
    const size_t start = MemGetBytesInUse();
    whole();
    const size_t peak = MemTakePeakBytesInUse();
    const double seconds = BenchTime(whole, 0.0);
    BenchReport("terrain 4096 x 4096: bloat and import", seconds, "s", wholeOk);
    BenchReport("terrain 4096 x 4096: bloat and import, peak heap", double(peak - start) / 1e6, "MB");
}
