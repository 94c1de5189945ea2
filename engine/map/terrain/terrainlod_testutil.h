// The fixture of the terrain level-of-detail tests: a terrain of 8 x 8
// chunks whose heights the test writes, and the crack-free property of a
// set of world-space triangles.
#pragma once

#include <algorithm>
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
    // The texture quality preference, applied to the terrain.
    void SetQuality(int32_t q) {
        TerrainSetPref(TERRAIN_PREF_TEXTURE_QUALITY, q);
        TerrainApplyPrefs(terrain);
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
    // Counts of 64-bit keys, open addressing. The crack check runs over
    // every triangle of 64 chunks after each change: ordered trees of pairs
    // made it the slowest part of these tests, and fresh tables every call
    // paid for their first touch. One table of each kind is kept and cleared.
    struct KeyCounts {
        std::vector<uint64_t> keys;
        std::vector<uint32_t> counts;  // 0: a free slot
        uint64_t mask = 0;
        uint32_t shift = 0;  // the product's top bits pick the slot
        void Reset(size_t entries) {
            size_t size = 1024;
            for (shift = 54; size < 2 * entries; --shift)
                size *= 2;
            keys.assign(size, 0);
            counts.assign(size, 0);
            mask = size - 1;
        }
        uint32_t* Find(uint64_t key, bool add) {
            uint64_t* k = keys.data();
            uint32_t* c = counts.data();
            for (uint64_t i = (key * 0x9E3779B97F4A7C15ull) >> shift;; i = (i + 1) & mask) {
                if (c[i] == 0) {
                    if (!add)
                        return nullptr;
                    k[i] = key;
                    return &c[i];
                }
                if (k[i] == key)
                    return &c[i];
            }
        }
    };
    static void ExpectCrackFreeTriangles(const std::vector<std::array<P, 3>>& tris, const char* where) {
        ASSERT_FALSE(tris.empty()) << where;
        // A corner in 32 bits, 16 for each of x and y.
        const auto key = [](const P& p) { return uint64_t(p.x) << 16 | uint64_t(p.y); };
        const auto point = [](uint64_t k) { return P{int64_t(k >> 16 & 0xFFFF), int64_t(k & 0xFFFF)}; };
        static KeyCounts edges, vertices;
        edges.Reset(tris.size() * 3);
        vertices.Reset(tris.size() * 3);
        for (const auto& t : tris) {
            for (int k = 0; k < 3; ++k) {
                ASSERT_TRUE(t[k].x >= 0 && t[k].x <= 0xFFFF && t[k].y >= 0 && t[k].y <= 0xFFFF)
                    << where << ": corner (" << t[k].x << "," << t[k].y << ") out of the check's range";
                uint64_t a = key(t[k]), b = key(t[(k + 1) % 3]);
                if (b < a)
                    std::swap(a, b);
                ++*edges.Find(a << 32 | b, true);
                ++*vertices.Find(key(t[k]), true);
            }
        }
        const int64_t extent = (int64_t)(8 * LOD_TEST_CHUNK);
        auto onBorder = [&](const P& a, const P& b) {
            return (a.x == b.x && (a.x == 0 || a.x == extent)) || (a.y == b.y && (a.y == 0 || a.y == extent));
        };
        int failures = 0;
        for (size_t i = 0; i <= edges.mask; ++i) {
            const uint32_t n = edges.counts[i];
            if (n == 0)
                continue;
            const P first = point(edges.keys[i] >> 32), second = point(edges.keys[i] & 0xFFFFFFFF);
            const bool ok = onBorder(first, second) ? n == 1 : n == 2;
            if (!ok && failures++ < 5)
                ADD_FAILURE() << where << ": edge (" << first.x << "," << first.y << ")-(" << second.x << ","
                              << second.y << ") used " << n << " times";
            // T-junctions: a grid vertex strictly inside the edge.
            const int64_t dx = second.x - first.x, dy = second.y - first.y;
            const int64_t steps = std::max(std::llabs(dx), std::llabs(dy)) / 96;
            for (int64_t s = 1; s < steps; ++s) {
                const P mid = {first.x + dx * s / steps, first.y + dy * s / steps};
                if (vertices.Find(key(mid), false) && failures++ < 5)
                    ADD_FAILURE() << where << ": vertex (" << mid.x << "," << mid.y << ") inside an edge";
            }
        }
        EXPECT_EQ(failures, 0) << where;
    }
    Terrain* terrain = nullptr;
    int32_t quality = 0;
};

