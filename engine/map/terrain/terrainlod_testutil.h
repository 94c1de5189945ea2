// The fixture of the terrain level-of-detail tests: a terrain of 8 x 8
// chunks whose heights the test writes, and the crack-free property of a
// set of world-space triangles.
#pragma once

#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "engine/map/mapstandin.h"
#include "engine/map/terrain/terrainchunk.h"
#include "engine/map/terrain/terrainlod.h"
#include "testsupport/vh_test.h"

constexpr float LOD_TEST_CHUNK = 3072.0f;

// A terrain of 8 x 8 chunks whose heights the test writes.
class TerrainLodFixture : public ::testing::Test {
protected:
    void SetUp() override {
        MapStandInSetVisGrid(nullptr);
        TerrainSetDetailScale(1);
        TerrainSetLodScale(nullptr, 1.0f);
        quality = TerrainGetPref(TERRAIN_PREF_TEXTURE_QUALITY);
        MapParams params = {};
        params.x1 = params.y1 = 8 * LOD_TEST_CHUNK;
        terrain = TerrainCreateFromMap(&params, 0);
    }
    void TearDown() override {
        TerrainDestroy(terrain);
        TerrainSetDetailScale(1);
        TerrainSetLodScale(nullptr, 1.0f);
        TerrainSetPref(TERRAIN_PREF_TEXTURE_QUALITY, quality);
    }
    float& H(uint32_t x, uint32_t y) { return terrain->mapMgr.heights.At(x, y); }
    void RandomHeights(uint32_t seed, float amplitude) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> d(-amplitude, amplitude);
        for (uint32_t y = 0; y <= 256; ++y)
            for (uint32_t x = 0; x <= 256; ++x)
                H(x, y) = 300.0f * std::sin(x * 0.07f) * std::cos(y * 0.05f) + d(rng);
    }
    TerrainChunk* Chunk(uint32_t x, uint32_t y) { return TerrainChunkGet(&terrain->work->chunkMgr, {x, y}); }
    MathVec3 Eye(float x, float y, float z = -500.0f) { return {x, 8 * LOD_TEST_CHUNK - y, z}; }
    void RunAll(const MathVec3& eye) {
        TerrainUpdate(terrain, eye, {eye.x, eye.y - 100, eye.z}, 3000000);
        TerrainRunAllTasks(terrain);
    }
    // A triangle corner in world space (x, y rounded to units).
    struct P {
        int64_t x, y;
        bool operator<(const P& o) const { return std::tie(x, y) < std::tie(o.x, o.y); }
        bool operator==(const P& o) const { return x == o.x && y == o.y; }
    };
    // The crack-free property: every edge is on the terrain border or shared
    // by exactly two triangles, and no vertex lies strictly inside an edge.
    void ExpectCrackFreeTriangles(const std::vector<std::array<P, 3>>& tris, const char* where) {
        ASSERT_FALSE(tris.empty()) << where;
        std::map<std::pair<P, P>, int> edges;
        std::set<P> vertices;
        for (const auto& t : tris) {
            for (int k = 0; k < 3; ++k) {
                P a = t[k], b = t[(k + 1) % 3];
                if (b < a)
                    std::swap(a, b);
                ++edges[{a, b}];
                vertices.insert(t[k]);
            }
        }
        const int64_t extent = (int64_t)(8 * LOD_TEST_CHUNK);
        auto onBorder = [&](const P& a, const P& b) {
            return (a.x == b.x && (a.x == 0 || a.x == extent)) || (a.y == b.y && (a.y == 0 || a.y == extent));
        };
        int failures = 0;
        for (const auto& [e, n] : edges) {
            const bool ok = onBorder(e.first, e.second) ? n == 1 : n == 2;
            if (!ok && failures++ < 5)
                ADD_FAILURE() << where << ": edge (" << e.first.x << "," << e.first.y << ")-(" << e.second.x << ","
                              << e.second.y << ") used " << n << " times";
            // T-junctions: a grid vertex strictly inside the edge.
            const int64_t dx = e.second.x - e.first.x, dy = e.second.y - e.first.y;
            const int64_t steps = std::max(std::llabs(dx), std::llabs(dy)) / 96;
            for (int64_t s = 1; s < steps; ++s) {
                const P mid = {e.first.x + dx * s / steps, e.first.y + dy * s / steps};
                if (vertices.count(mid) && failures++ < 5)
                    ADD_FAILURE() << where << ": vertex (" << mid.x << "," << mid.y << ") inside an edge";
            }
        }
        EXPECT_EQ(failures, 0) << where;
    }
    Terrain* terrain = nullptr;
    int32_t quality = 0;
};

