// Terrain level of detail along a camera path over a generated 1024 x 1024
// terrain (32 x 32 chunks): the per-frame update with its tasks at the
// default allowance and at 3,000,000 units (milliseconds per frame and LOD
// triangles modelled per second), a frame whose camera has not moved, and
// the time to fill a 25 x 25 window after a jump; beside them a plain
// full-resolution rebuild of the same window's index lists (2048 triangles
// a chunk).
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/bench.h"
#include "bench/bench_ddi.h"
#include "engine/map/mapparams.h"
#include "engine/map/mapstandin.h"
#include "engine/map/terrain/terrainchunk.h"
#include "engine/map/terrain/terrainlod.h"

namespace {

constexpr float CHUNK = 3072.0f;
constexpr uint32_t CHUNKS = 32;

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Terrain* MakeTerrain() {
    MapParams params = {};
    params.x1 = params.y1 = CHUNKS * CHUNK;
    Terrain* terrain = TerrainCreateFromMap(&params, 0);
    for (uint32_t y = 0; y <= 32 * CHUNKS; ++y)
        for (uint32_t x = 0; x <= 32 * CHUNKS; ++x)
            terrain->mapMgr.heights.At(x, y) = 900.0f * std::sin(x * 0.013f) * std::cos(y * 0.011f) +
                                                 120.0f * std::sin(x * 0.21f + y * 0.17f);
    return terrain;
}

MathVec3 PathPoint(uint32_t frame) {
    // A glide across the middle of the terrain, 40 units a frame.
    const float t = 8 * CHUNK + 40.0f * (float)frame;
    return {t, CHUNKS * CHUNK - (12 * CHUNK + 0.5f * (t - 8 * CHUNK)), -600.0f};
}

struct PathFigures {
    double msPerFrame;
    double trianglesPerSecond;
};

PathFigures RunPath(Terrain* terrain, uint32_t budget, uint32_t frames) {
    const uint64_t before = g_terrainLodTrianglesModelled;
    const double start = Now();
    for (uint32_t f = 0; f < frames; ++f) {
        const MathVec3 eye = PathPoint(f);
        TerrainUpdate(terrain, eye, {eye.x + 100, eye.y, eye.z}, 0);
        TerrainRunTasks(terrain, budget);
        if (f % 64 == 0)
            MapStandInReset();
    }
    const double seconds = Now() - start;
    MapStandInReset();
    return {1000.0 * seconds / frames, (double)(g_terrainLodTrianglesModelled - before) / seconds};
}

}  // namespace

BENCH(terrain_lod) {
    // Its own null device, whose commands are taken and dropped: the terrain
    // names the default device, and no other benchmark leaves one behind.
    const BenchNullDevice device;
    TerrainSetDetailScale(2);
    for (uint32_t budget : {0u, 3000u}) {
        Terrain* terrain = MakeTerrain();
        // Start with a filled window at the path's start.
        TerrainUpdate(terrain, PathPoint(0), PathPoint(1), 0);
        TerrainRunAllTasks(terrain);
        const PathFigures figures = RunPath(terrain, budget, 600);
        BenchReport(budget ? "terrain LOD: update + tasks at 3,000,000 units, per frame"
                           : "terrain LOD: update + tasks at the default allowance, per frame",
                    figures.msPerFrame, "ms");
        BenchReport(budget ? "terrain LOD: triangles modelled per second at 3,000,000 units"
                           : "terrain LOD: triangles modelled per second at the default allowance",
                    figures.trianglesPerSecond, "triangles/s");
        if (!budget) {
            // The camera stays: band selection and an unchanged predecimation.
            TerrainRunAllTasks(terrain);
            const MathVec3 eye = PathPoint(600);
            const double still = BenchTime([&] {
                TerrainUpdate(terrain, eye, {eye.x + 100, eye.y, eye.z}, 0);
                TerrainRunTasks(terrain, 0);
                MapStandInReset();
            });
            BenchReport("terrain LOD: a frame whose camera has not moved", 1e6 * still, "us");
            // Every visible chunk judged again (band selection and
            // predecimation) with boxes that do not change: the leaf count
            // and hash comparison stops each one there.
            const auto judgeAgain = [&] {
                TerrainSetLodScale(terrain, 1.0f);
                TerrainRunTasks(terrain, 3000);
                TerrainRunAllTasks(terrain);
                MapStandInReset();
            };
            judgeAgain();  // the scale's first setting may change boxes
            const uint64_t trianglesBefore = g_terrainLodTrianglesModelled;
            const double again = BenchTime(judgeAgain);
            BenchReportChecked("terrain LOD: every visible chunk judged again, boxes unchanged", 1000.0 * again,
                               "ms", g_terrainLodTrianglesModelled == trianglesBefore);
            // A jump: the 25 x 25 window filled, all its tasks run.
            double fill = 0;
            uint32_t jumps = 0;
            for (uint32_t j = 0; j < 4; ++j) {
                const MathVec3 far = {(j % 2 ? 24.5f : 7.5f) * CHUNK, CHUNKS * CHUNK - (j < 2 ? 8.5f : 23.5f) * CHUNK,
                                      -600.0f};
                const double start = Now();
                TerrainUpdate(terrain, far, {far.x + 100, far.y, far.z}, 0);
                TerrainRunAllTasks(terrain);
                fill += Now() - start;
                ++jumps;
                MapStandInReset();
            }
            BenchReport("terrain LOD: filling a 25 x 25 window after a jump", 1000.0 * fill / jumps, "ms");
        }
        TerrainDestroy(terrain);
        MapStandInReset();
    }
    TerrainSetDetailScale(1);

    // The plain rebuild: for 625 chunks, 2048 triangles of index list each.
    TerrainTablesBuild();
    std::vector<uint16_t> indices(6144);
    uint32_t sum = 0;
    const double plain = BenchTime([&] {
        for (uint32_t chunk = 0; chunk < 625; ++chunk) {
            uint16_t* out = indices.data();
            for (uint32_t r = 0; r < 32; ++r)
                for (uint32_t c = 0; c < 32; ++c) {
                    const uint32_t* g = g_trnTables.vertexGrid + r * TRN_GRID + c;
                    const uint16_t a = (uint16_t)g[0], b = (uint16_t)g[1], d = (uint16_t)g[TRN_GRID],
                                   e = (uint16_t)g[TRN_GRID + 1];
                    *out++ = a;
                    *out++ = b;
                    *out++ = d;
                    *out++ = d;
                    *out++ = b;
                    *out++ = e;
                }
            sum += indices[chunk % 6144];
        }
        BenchKeep(sum);
    });
    BenchReport("terrain LOD: plain full-resolution index lists of a 25 x 25 window", 1000.0 * plain, "ms");
    BenchReport("terrain LOD: plain full-resolution triangles per second", 625.0 * 2048 / plain, "triangles/s");
}

