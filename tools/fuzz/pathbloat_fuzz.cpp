// The Path bloat of a stripped chunk over generated terrain, collision and
// prop input: the flood, the gathering, the build of every map and the full
// chunk.
//
// Properties: the bloat ends in success or in a logged failure, never in a
// stop of the program; a successful bloat appends a full chunk that imports
// again with as many maps as the owner list names; a failed one appends
// nothing.
//
// Input: level, flags, grid width and height (2 .. 17 samples each), the
// heights (signed bytes x 16), a record count and records of six bytes
// {map (0 .. 2), input flags, x, y (signed bytes x 64), pair key, other map},
// then the stripped chunk as it is.
#include <cstring>
#include <vector>

#include "engine/map/path/pathdriver.h"
#include "engine/map/path/pathmap.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const uint32_t level = in.Byte() & 7;
    const uint32_t flags = in.Byte() & 1;
    const uint32_t w = 2 + in.Byte() % 16, h = 2 + in.Byte() % 16;
    std::vector<float> heights((size_t)w * h);
    for (float& v : heights)
        v = (float)(int8_t)in.Byte() * 16.0f;
    const uint32_t recordCount = in.Byte() % 32;
    std::vector<PathInputPoint> records;
    std::vector<MathVec2> portalPoints;
    uint32_t maps = 1;
    for (uint32_t i = 0; i < recordCount; ++i) {
        PathInputPoint r{};
        r.map = in.Byte() % 3;
        r.flags = in.Byte() & 0x1F;
        r.x = (float)(int8_t)in.Byte() * 64.0f + 512.0f;
        r.y = (float)(int8_t)in.Byte() * 64.0f + 512.0f;
        r.pairKey = in.Byte();
        r.otherMap = in.Byte() % 3;
        maps = r.map + 1 > maps ? r.map + 1 : maps;
        records.push_back(r);
    }
    for (size_t i = 0; i + 1 < records.size(); ++i)
        if (records[i].flags & PATH_INPUT_PORTAL) {
            portalPoints.push_back({records[i].x, records[i].y});
            portalPoints.push_back({records[i + 1].x, records[i + 1].y});
        }
    std::vector<uint16_t> owners(maps, 0);
    for (uint32_t i = 1; i < maps; ++i)
        owners[i] = (uint16_t)(10 + i);
    const std::vector<uint8_t> strip = in.Rest();
    const float rect[4] = {0.0f, 0.0f, 96.0f * (float)(w - 1), 96.0f * (float)(h - 1)};
    const PathFloodGrid grid = {w, h, heights.data()};
    TArray<uint8_t> target;
    const bool ok = PathBloatGathered(strip.data(), (uint32_t)strip.size(), rect, nullptr, level, flags, grid,
                                      (uint32_t)records.size(), records.data(), (uint32_t)portalPoints.size(),
                                      portalPoints.data(), owners.data(), (uint32_t)owners.size(), nullptr, &target);
    if (!ok) {
        FUZZ_CHECK(target.Count() == 0);
        return 0;
    }
    const uint32_t guid[4] = {1, 2, 3, 4};
    PathState* path = PathImportData(guid, target.Ptr(), target.Count(), nullptr);
    FUZZ_CHECK(path);
    FUZZ_CHECK(path->staticData->map.Count() >= maps);
    uint32_t dims[2];
    TArray<uint8_t> tiles;
    PathBuildTileMap(path, rect, dims, &tiles);
    FUZZ_CHECK(tiles.Count() == dims[0] * dims[1]);
    PathDestroy(path);
    return 0;
}
