// Pieces the path benchmarks share: a stripped Path chunk with one start
// point, the ground rect of a path object and the 10,000 pairs of ground
// points of the route benchmarks (the Windows one and the native one beside
// Detour ask the same pairs), and figures named with a limit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/bench.h"
#include "engine/map/path/pathmap.h"

// The stripped Path chunk as the map tools write it: header (sequence 1),
// tag 7 with one start point, tag 14 with no checksum, tag 255.
inline std::vector<uint8_t> BenchPathStripped(float x, float y) {
    std::vector<uint8_t> b;
    auto put = [&](const void* p, size_t n) { b.insert(b.end(), (const uint8_t*)p, (const uint8_t*)p + n); };
    const uint32_t magic = 0xEEFE704C, sequence = 1, checksum = 0;
    const uint8_t version = 12, t7 = 7, t14 = 14, t255 = 255, zero = 0;
    const uint16_t count = 1;
    put(&magic, 4);
    put(&version, 1);
    put(&sequence, 4);
    put(&t7, 1);
    put(&count, 2);
    put(&x, 4);
    put(&y, 4);
    put(&t14, 1);
    put(&checksum, 4);
    put(&zero, 1);
    put(&t255, 1);
    return b;
}

// The bounding rect x0, y0, x1, y1 of the ground map's trapezoids.
inline void BenchPathGroundRect(const PathState* path, float rect[4]) {
    const PathMap& ground = path->staticData->map[0];
    rect[0] = rect[1] = 1e30f;
    rect[2] = rect[3] = -1e30f;
    for (uint32_t i = 0; i < ground.trapezoidCount; ++i) {
        const PathTrapezoid& t = ground.trapezoids[i];
        rect[0] = std::min(rect[0], t.bottom.xLeft), rect[2] = std::max(rect[2], t.bottom.xRight);
        rect[1] = std::min(rect[1], t.bottom.y), rect[3] = std::max(rect[3], t.top.y);
    }
}

// 10,000 pairs of points inside trapezoids of the ground map, drawn in the
// rect with a fixed seed.
inline void BenchPathPairs(PathState* path, const float rect[4], std::vector<PathPoint>* starts,
                           std::vector<PathPoint>* goals) {
    uint32_t state = 2024;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return (float)(state >> 8) / (float)(1u << 24);
    };
    auto draw = [&] {
        for (;;) {
            const PathPoint p = {rect[0] + next() * (rect[2] - rect[0]), rect[1] + next() * (rect[3] - rect[1]), 0,
                                 nullptr};
            if (FindTrapezoid(path, p))
                return p;
        }
    };
    starts->clear(), goals->clear();
    while (starts->size() < 10000) {
        starts->push_back(draw());
        goals->push_back(draw());
    }
}

// A figure named by a format with one %s (the limit's text).
inline void BenchPathReport(const char* format, const char* limit, double value, const char* unit) {
    char what[160];
    std::snprintf(what, sizeof(what), format, limit);
    BenchReport(what, value, unit);
}
inline void BenchPathReport(const char* format, const char* limit, double value, const char* unit, bool checked) {
    char what[160];
    std::snprintf(what, sizeof(what), format, limit);
    BenchReport(what, value, unit, checked);
}
