// Map passes: the first-time bloat of a stripped generator map
// (tools/content/gen_map.py, seed 1, with an empty chunk for every component kind it
// lacks; the build writes the map to engine/map/maps, or VH_BENCH_MAPS names
// the folder) and the load of what it bloated into, each beside a plain walk
// of the same container's chunks. The components are the map's stand-ins, which walk
// their records; the figures show what the passes themselves cost.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/path.h"
#include "base/services/riff.h"
#include "bench/bench.h"
#include "bench/bench_models.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapstandin.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::wstring MapFolder() {
    if (const char* folder = getenv("VH_BENCH_MAPS"))
        return std::wstring(folder, folder + strlen(folder));
    wchar_t program[260];
    PathGetProgramDirectory(program, 260);
    return std::wstring(program) + L"..\\engine\\map\\maps";
}


void Put32(Bytes* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out->push_back((uint8_t)(value >> (8 * i)));
}

// The generator's chunks at `stage` in a container of `type`, with `records`
// tagged records of 64 bytes in each component kind that has no chunk there.
Bytes WithComponents(const Bytes& generated, uint32_t stage, uint8_t type, unsigned records) {
    Bytes out{'f', 'f', 'k', 'b', type};
    std::vector<uint32_t> present;
    size_t at = 5;
    while (generated.size() - at >= 8) {
        uint32_t id, bytes;
        memcpy(&id, &generated[at], 4);
        memcpy(&bytes, &generated[at + 4], 4);
        at += 8;
        Put32(&out, (id & 0x0FFFFFFF) | stage << 28);
        Put32(&out, bytes);
        out.insert(out.end(), generated.begin() + at, generated.begin() + at + bytes);
        present.push_back(id & 0x0FFFFFFF);
        at += bytes;
    }
    const MapTypeInfo& info = MapGetTypeInfo(MAP_TYPE_CLIENT);
    for (uint32_t i = 0; i < info.kindCount; ++i) {
        const uint32_t kind = info.kinds[i].id;
        if (kind == MAP_KIND_HEADER || kind == MAP_KIND_PARAMS ||
            std::find(present.begin(), present.end(), kind) != present.end())
            continue;
        Put32(&out, kind | stage << 28);
        Put32(&out, records * 69);
        for (unsigned r = 0; r < records; ++r) {
            out.push_back((uint8_t)r);
            Put32(&out, 64);
            for (unsigned b = 0; b < 64; ++b)
                out.push_back((uint8_t)(r + b));
        }
    }
    return out;
}

// The reference: every chunk of the container locked and summed.
uint32_t WalkChunks(const Bytes& image) {
    HRiff riff = RiffOpen(RIFF_OPEN_IN_PLACE, (unsigned)image.size(), image.data());
    uint32_t sum = 0;
    for (uint32_t stage = 0; stage < MAP_STAGES; ++stage) {
        for (uint32_t kind = 0; kind < MAP_KINDS; ++kind) {
            for (uint32_t type = 0; type < MAP_CHUNK_TYPES; ++type) {
                const uint32_t id = MapChunkId(kind, type, stage);
                unsigned bytes = 0;
                const auto* data = static_cast<const uint8_t*>(RiffChunkLock(riff, id, &bytes));
                if (!data)
                    continue;
                for (unsigned i = 0; i < bytes; ++i)
                    sum += data[i];
                RiffChunkUnlock(riff, id);
            }
        }
    }
    HandleClose(riff);
    return sum;
}

}  // namespace

BENCH(map_load) {
    const Bytes generated = BenchReadFile(MapFolder() + L"\\seed1.map");
    if (generated.size() < 5 || RiffGetType((unsigned)generated.size(), generated.data()) != MAP_RIFF_TYPE) {
        BenchReport("seed1.map missing (run tools/content/gen_map.py set)", 0, "");
        return;
    }
    // The props name their models by archive ids: an empty archive answers.
    const BenchEmptyArchive archive(L"vh_bench_map");
    const wchar_t* name = L"maps\\bench.map";
    // The generator writes a stripped map: its first-time bloat makes the
    // client image the load reads. The bloat refuses the tagged records
    // (they are no component's stored form), so each component kind that
    // the map lacks gets an empty chunk.
    const Bytes stripped = WithComponents(generated, MAP_STAGE_STRIP, MAP_RIFF_TYPE, 0);
    TArray<uint8_t> target;
    bool bloatedOk = false;
    auto bloat = [&] {
        MapProgress progress;
        MapProgressInit(&progress, nullptr, 0);
        target.Truncate(0);
        bloatedOk = MapDataBloat(name, (unsigned)stripped.size(), stripped.data(), MAP_TYPE_CLIENT, MAP_STAGE_BLOAT,
                                 &progress, &target, nullptr, nullptr);
        MapStandInReset();
    };
    bloat();
    if (!bloatedOk) {
        BenchReportChecked("map: first-time bloat of the generated map", 0, "", false);
        return;
    }
    const Bytes bloated(target.Ptr(), target.Ptr() + target.Count());
    const size_t bloatedBytes = bloated.size();
    const double megabytes = (double)bloated.size() / 1e6;

    bool loaded = false;
    auto load = [&] {
        MapProgress progress;
        MapProgressInit(&progress, nullptr, 0);
        MapData* map = MapDataLoad(MAP_TYPE_CLIENT, name, (unsigned)bloated.size(), bloated.data(), &progress);
        loaded = map != nullptr;
        if (map)
            MapDataDestroy(map);
        MapStandInReset();
    };
    uint32_t sum = 0;
    auto walkBloated = [&] { sum = WalkChunks(bloated); BenchKeep(sum); };
    BenchCompare("map: load of a bloated generator map", "walk of the container's chunks",
                 BenchRate("MB/s", megabytes), load, walkBloated, [&] { return loaded && sum != 0; });

    auto walkStripped = [&] { sum = WalkChunks(stripped); BenchKeep(sum); };
    BenchCompare("map: first-time bloat of its stripped form", "walk of the container's chunks",
                 BenchRate("MB/s", (double)stripped.size() / 1e6), bloat, walkStripped,
                 [&] { return bloatedOk && target.Count() == bloatedBytes; });
    BenchReport("map: bytes of the bloated map", (double)bloated.size(), "bytes");
}
