// The sight instance and its solid tests, shared by the query, the build
// and their tests.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/map/sight/sight.h"

constexpr uint32_t SIGHT_PLACEMENT_BYTES = 56;

// One bounding plane of a solid: points with n.p + d <= 0 are inside.
struct SightPlane {
    float nx, ny, nz, d;
};
static_assert(sizeof(SightPlane) == 16);

struct Sight {
    uint32_t guid[4] = {};
    float rect[4] = {};              // the map rectangle {x0, y0, x1, y1}, kept for the owner
    std::vector<uint8_t> nodes;      // tree nodes, root at offset 0
    std::vector<uint8_t> placements; // 56-byte placement records
    std::vector<uint8_t> models;     // models and their solids
    std::unordered_map<int32_t, uint32_t> ids;  // placement id -> first placement index
    std::vector<uint32_t> lastQuery;  // per placement: the query that last tested it
    std::vector<int32_t> state;       // per placement: its current state
    uint32_t queryCounter = 0;
    uint64_t solidTests = 0;  // solids tested since loading (statistics)
};

// The segment p -> q (model space) against one solid: whether it blocks and
// at which fraction it is entered. The radius test grows the solid by
// radius along each face and lets only faces turned against the travel set
// the entry.
bool SightTestSolid(const SightPlane* planes, uint32_t count, const float p[3], const float q[3], float* fraction);
bool SightTestSolidRadius(const SightPlane* planes, uint32_t count, const float p[3], const float q[3], float radius,
                          float* fraction);
