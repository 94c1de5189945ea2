// The parts of the sight build that its tests and benchmark drive without
// model files: placements as plain inputs, solids from a loader.
#pragma once

#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/map/props/props.h"
#include "engine/map/sight/sight_int.h"
#include "engine/map/zones/zones.h"

// Leaves at this depth keep every placement they get instead of splitting.
constexpr uint32_t SIGHT_BUILD_MAX_DEPTH = 32;

struct SightBuildInput {
    std::wstring name;  // model file name, compared without regard to case
    MathVec3 position, forward, up;
    float scale;
    int32_t id;  // -1: none
};

struct SightBuildSolid {
    uint32_t flags;
    std::vector<SightPlane> planes;
};

// Appends the solids of a model file; false when the file does not open.
using SightSolidLoader = bool (*)(const wchar_t* name, std::vector<SightBuildSolid>* solids, void* user);

struct SightBuildBlocksOut {
    std::vector<uint8_t> nodes, placements, models;
};

// The tree over mapRect {x0, y0, x1, y1} and the three blocks of the chunk.
void SightBuildBlocks(const float mapRect[4], const std::vector<SightBuildInput>& inputs, SightSolidLoader loader,
                      void* user, SightBuildBlocksOut* out);
// The whole bloated chunk from the stripped one (magic, version, end tag);
// false, with nothing appended, when the stripped content is not that.
bool SightBuildChunk(const float mapRect[4], unsigned bytes, const void* data,
                     const std::vector<SightBuildInput>& inputs, SightSolidLoader loader, void* user,
                     TArray<uint8_t>* target);
// The build's inputs: every prop without flag 0x80 (its id kept), then
// every ground-cover placement (forward (0, 1, 0), no id).
void SightInputsFromPlacements(const TArray<PropsPlacement>& props, const TArray<ZonePlacement>& zones,
                               std::vector<SightBuildInput>* inputs);
