// Memory over a long session: 100,000 frames of the terrain's per-frame
// calls as the map frame makes them (update, main and reflection render,
// lighting) over a generated 1024 x 1024 terrain, with the camera circling
// so that chunks come and go. The private bytes of the process are read
// after a warm-up of 10,000 frames and at the end; the same run with the
// test record started shows what every frame kept before the record was
// limited to tests.
#include <windows.h>

#include <cmath>

#include "base/rtl/handle.h"
#include "bench/bench.h"
#include "bench/bench_ddi.h"
#include "engine/gr/grdev_int.h"
#include "engine/map/environment/env.h"
#include "engine/map/mapparams.h"
#include "engine/map/mapstandin.h"
#include "engine/map/terrain/terrainchunk.h"

namespace {

constexpr float TERRAIN_MEMORY_CHUNK = 3072.0f;

Terrain* TerrainMemoryTerrain() {
    MapParams params = {};
    params.x1 = params.y1 = 32 * TERRAIN_MEMORY_CHUNK;
    Terrain* terrain = TerrainCreateFromMap(&params, 0);
    for (uint32_t y = 0; y <= 1024; ++y)
        for (uint32_t x = 0; x <= 1024; ++x)
            terrain->mapMgr.heights.At(x, y) = 900.0f * std::sin(x * 0.013f) * std::cos(y * 0.011f);
    return terrain;
}

// The committed private memory of the process (the heap and every
// allocation), summed over its address space.
double TerrainMemoryPrivateMb() {
    uint64_t bytes = 0;
    const uint8_t* address = nullptr;
    MEMORY_BASIC_INFORMATION info;
    while (VirtualQuery(address, &info, sizeof(info)) == sizeof(info)) {
        if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE)
            bytes += info.RegionSize;
        const uint8_t* next = static_cast<const uint8_t*>(info.BaseAddress) + info.RegionSize;
        if (next <= address)
            break;
        address = next;
    }
    return (double)bytes / (1024.0 * 1024.0);
}

void TerrainMemoryRun(bool record, const char* warmLabel, const char* firstLabel, const char* growthLabel) {
    if (record)
        MapStandInReset();
    else
        MapStandInStop();
    // A null device whose commands are taken and dropped at each frame's end.
    const DdiExecuteProc previous = IGrDeviceSetEntry(GR_INTERFACE_NULL, BenchAcceptAllCommands);
    HGrDevice handle = GrDeviceCreate(GR_INTERFACE_NULL, 0, nullptr);
    GrDevice* device = GrDeviceFromHandle(handle);
    GrDeviceSetDefault(device);
    Terrain* terrain = TerrainMemoryTerrain();
    TArray<HGrModel> models;
    EnvLight light = {};
    light.ambient[0] = light.ambient[1] = light.ambient[2] = 0.5f;
    double warm = 0, middle = 0;
    for (uint32_t frame = 0; frame < 100000; ++frame) {
        const float angle = (float)frame * 0.0005f;
        const float cx = TERRAIN_MEMORY_CHUNK * (16 + 6 * std::cos(angle));
        const float cy = TERRAIN_MEMORY_CHUNK * (16 + 6 * std::sin(angle));
        const MathVec3 eye = {cx, cy, -600.0f};
        TerrainUpdate(terrain, eye, {cx + 100, cy, -600.0f}, 1);
        TerrainSetLighting(terrain, &light, {0.0f, 0.6f, -0.8f});
        for (uint32_t pass = 0; pass < 2; ++pass) {
            TerrainRender(terrain, pass, &models);
            for (unsigned i = 0; i < models.Count(); ++i)
                HandleClose(models[i]);
            models.SetCount(0, 0);
        }
        GrDeviceEndFrame(device);
        if (frame == 9999)
            warm = TerrainMemoryPrivateMb();
        else if (frame == 54999)
            middle = TerrainMemoryPrivateMb();
    }
    const double end = TerrainMemoryPrivateMb();
    BenchReport(warmLabel, warm, "MB");
    BenchReport(firstLabel, middle - warm, "MB");
    BenchReportChecked(growthLabel, end - warm, "MB", record || MapStandInCalls().empty());
    TerrainDestroy(terrain);
    MapStandInStop();
    GrDeviceSetDefault(nullptr);
    HandleClose(handle);
    IGrDeviceSetEntry(GR_INTERFACE_NULL, previous);
}

}  // namespace

BENCH(terrain_memory) {
    TerrainMemoryRun(false, "terrain memory: private bytes after 10,000 frames",
                     "terrain memory: growth from frame 10,000 to 55,000",
                     "terrain memory: growth from frame 10,000 to 100,000");
    TerrainMemoryRun(true, "terrain memory, test record started: private bytes after 10,000 frames",
                     "terrain memory, test record started: growth from frame 10,000 to 55,000",
                     "terrain memory, test record started: growth from frame 10,000 to 100,000");
}
