// The compass's test world: a map over a generated world whose chunk
// images hold in every DXT1 block the world block coordinates it stands
// for, the default image's blocks marked apart, markers, explored bits and
// a record of the textures made.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/ui/game/compass/cp_int.h"

namespace cptest {

// A block of a chunk image: the world block (bx, by) it shows.
struct CpBlock {
    uint16_t tag;  // CP_TAG_WORLD, CP_TAG_DEFAULT or CP_TAG_OWN
    uint16_t bx, by;
    uint16_t pad;
};
static_assert(sizeof(CpBlock) == 8);
enum : uint16_t { CP_TAG_WORLD = 0x5701, CP_TAG_DEFAULT = 0xDEFA, CP_TAG_OWN = 0x0411 };

struct CpWorld {
    float mapRect[4] = {0, 0, 0, 0};
    bool outpost = false;
    uint32_t worldIndex = 2;
    uint32_t chunkRect[4] = {};      // in game maps
    uint32_t chunkRectOutpost[4] = {};
    uint32_t ownImage = 0;
    uint32_t ownW = 0, ownH = 0;     // the own image's dims
    uint32_t chunksX = 8, chunksY = 8;  // the world's chunk grid
    uint32_t defaultW = 8, defaultH = 8;  // 0: the default image does not load
    std::set<std::pair<uint32_t, uint32_t>> missingChunks;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> oddSizeChunks;  // chunk -> side
    std::vector<uint32_t> loads;                 // files loaded, in order
    std::vector<std::vector<uint8_t>> textures;  // bits handed on, per texture
    std::map<uint32_t, CompassMarker> markers;
    bool fullyExplored = false;
    uint32_t exploredW = 0, exploredH = 0;
    std::vector<uint32_t> exploredBits;
    bool hasPlayer = false;
    MathVec2 player{0, 0};
    uint32_t focusMarker = 0;
    bool observer = false;
    MathVec2 look{0, 1};
    bool northUp = false;
    // The pieces' calls: "ping sound", "send <id> <count>", ...
    std::vector<std::string> pieceCalls;
    std::vector<CompassKnot> sentKnots;  // every knot sent, in order
    std::vector<uint32_t> heroes;        // the heroes' agents in the hero list's order
    uint32_t activeQuest = 0;            // 0: none
    uint32_t nowMs = 1000;
};

// The one world the fake functions read; reset by every fixture.
CpWorld& World();
const CompassWorld* Fake();

// The file id of a chunk image.
constexpr uint32_t CpChunkFile(uint32_t cx, uint32_t cy) {
    return 500000 + cy * 100 + cx;
}

// The block at map texel (x, y) of a texture's bits (wrapped).
CpBlock CpTexBlock(const std::vector<uint8_t>& bits, int32_t x, int32_t y);

}  // namespace cptest
