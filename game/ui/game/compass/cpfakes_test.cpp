// The compass's test world (cp_test.h).
#include <cstring>

#include "game/ui/game/compass/cp_test.h"

namespace cptest {

namespace {

// Backs a CompassWorld table with one shared CpWorld: a test sets its fields through World(),
// passes Fake() to the compass and reads back what was loaded, made and called. The records are
// appended in call order and not cleared here, so a fixture must assign a fresh CpWorld first.
// Image blocks carry coordinates instead of colours, which lets CpTexBlock tell which source block
// ended up at a map texel.
CpWorld s_cpWorld;

void CpFakeMapRect(float out[4]) {
    std::memcpy(out, s_cpWorld.mapRect, sizeof s_cpWorld.mapRect);
}
bool CpFakeIsOutpost() {
    return s_cpWorld.outpost;
}
uint32_t CpFakeWorldIndex() {
    return s_cpWorld.worldIndex;
}
void CpFakeChunkRect(bool outpost, uint32_t out[4]) {
    std::memcpy(out, outpost ? s_cpWorld.chunkRectOutpost : s_cpWorld.chunkRect, 4 * sizeof(uint32_t));
}
uint32_t CpFakeOwnImage() {
    return s_cpWorld.ownImage;
}
uint32_t CpFakeChunkFile(uint32_t world, uint32_t cx, uint32_t cy) {
    // Another world or a chunk outside the grid has no file, told by 0. In the default 8 by 8 grid
    // chunk (3, 2) gives 500203 and (8, 0) gives 0.
    if (world != s_cpWorld.worldIndex || cx >= s_cpWorld.chunksX || cy >= s_cpWorld.chunksY)
        return 0;
    return CpChunkFile(cx, cy);
}

// Writes one 8-byte block per 4 by 4 texels, row by row, so an 8 by 8 image takes 32 bytes. The
// origin (ox, oy) counts blocks, not texels.
void CpFakeFillBlocks(CompassImage* out, uint32_t w, uint32_t h, uint16_t tag, uint32_t ox, uint32_t oy) {
    out->width = w;
    out->height = h;
    out->bits.resize(static_cast<size_t>(w / 4) * (h / 4) * 8);
    for (uint32_t by = 0; by < h / 4; ++by) {
        for (uint32_t bx = 0; bx < w / 4; ++bx) {
            const CpBlock b{tag, static_cast<uint16_t>(ox + bx), static_cast<uint16_t>(oy + by), 0};
            std::memcpy(&out->bits[(static_cast<size_t>(by) * (w / 4) + bx) * 8], &b, 8);
        }
    }
}

bool CpFakeLoadImage(uint32_t fileId, CompassImage* out) {
    // Recorded before the outcome is known, so failed loads appear in the list too.
    s_cpWorld.loads.push_back(fileId);
    if (fileId == COMPASS_DEFAULT_IMAGE_FILE) {
        if (s_cpWorld.defaultW == 0)
            return false;
        CpFakeFillBlocks(out, s_cpWorld.defaultW, s_cpWorld.defaultH, CP_TAG_DEFAULT, 0, 0);
        return true;
    }
    // An ownImage of 0 means none, so file 0 must not match it.
    if (fileId != 0 && fileId == s_cpWorld.ownImage) {
        if (s_cpWorld.ownW == 0)
            return false;
        CpFakeFillBlocks(out, s_cpWorld.ownW, s_cpWorld.ownH, CP_TAG_OWN, 0, 0);
        return true;
    }
    // Undoes CpChunkFile: 500203 leaves 203, hence cx 3 and cy 2. This holds while cx stays below
    // 100, and an id that matched neither case above is taken for a chunk.
    const uint32_t cx = (fileId - 500000) % 100, cy = (fileId - 500000) / 100;
    if (s_cpWorld.missingChunks.count({cx, cy}))
        return false;
    const auto odd = s_cpWorld.oddSizeChunks.find({cx, cy});
    const uint32_t side = odd == s_cpWorld.oddSizeChunks.end() ? COMPASS_CHUNK_TEXELS : odd->second;
    // Chunks start 128 blocks apart, so chunk (3, 2) begins at block (384, 256). An odd side
    // changes how many blocks are written, not where they start.
    CpFakeFillBlocks(out, side, side, CP_TAG_WORLD, cx * 128, cy * 128);
    return true;
}
void CpFakeTextureCreate(const uint8_t* bits, uint32_t size) {
    // Copies the bits of a square DXT1 texture, so the record does not depend on the caller's
    // buffer.
    s_cpWorld.textures.emplace_back(bits, bits + static_cast<size_t>(size / 4) * (size / 4) * 8);
}
bool CpFakeMarkerGet(uint32_t id, CompassMarker* out) {
    const auto it = s_cpWorld.markers.find(id);
    if (it == s_cpWorld.markers.end())
        return false;
    *out = it->second;
    return true;
}
bool CpFakeMarkerEnum(uint32_t* cursor, CompassMarker* out) {
    // The cursor is the last id returned. With markers 4 and 9 a cursor of 0 yields 4, then 9,
    // then false; an id of 0 would be skipped.
    const auto it = s_cpWorld.markers.upper_bound(*cursor);
    if (it == s_cpWorld.markers.end())
        return false;
    *cursor = it->first;
    *out = it->second;
    return true;
}
bool CpFakeFullyExplored() {
    return s_cpWorld.fullyExplored;
}
void CpFakeExploredDims(uint32_t* w, uint32_t* h) {
    *w = s_cpWorld.exploredW;
    *h = s_cpWorld.exploredH;
}
const uint32_t* CpFakeExploredBits(uint32_t* words) {
    *words = static_cast<uint32_t>(s_cpWorld.exploredBits.size());
    // Points into the vector itself, so it holds until a test changes exploredBits.
    return s_cpWorld.exploredBits.data();
}

bool CpFakePlayerPosition(MathVec2* out) {
    // Without a player the output is left untouched.
    if (s_cpWorld.hasPlayer)
        *out = s_cpWorld.player;
    return s_cpWorld.hasPlayer;
}
uint32_t CpFakeFocusMarker() {
    return s_cpWorld.focusMarker;
}
bool CpFakeIsObserver() {
    return s_cpWorld.observer;
}
MathVec2 CpFakeLookDir() {
    return s_cpWorld.look;
}
bool CpFakeNorthUp() {
    return s_cpWorld.northUp;
}

// The pieces: no agents, a visible compass, the calls recorded.
const CompassPingWorld s_cpFakePings = {
    [](uint32_t) { return false; },
    [](uint32_t, MathVec2*) {},
    [] { return true; },
    [] { s_cpWorld.pieceCalls.push_back("ping sound"); },
    [] { s_cpWorld.pieceCalls.push_back("flag sound"); },
    [](uint32_t flag, float, float, uint32_t) { s_cpWorld.pieceCalls.push_back("flag set " + std::to_string(flag)); },
    [](uint32_t flag) { s_cpWorld.pieceCalls.push_back("flag clear " + std::to_string(flag)); },
    [](uint32_t agent) {
        // The first seven heroes get 1 to 7 by list position; a later one or an unknown agent gets
        // 0.
        for (uint32_t i = 0; i < s_cpWorld.heroes.size(); ++i)
            if (s_cpWorld.heroes[i] == agent)
                return i < 7 ? i + 1 : 0u;
        return 0u;
    },
};
const CompassPathWorld s_cpFakePaths = {
    [] { return s_cpWorld.nowMs; },
    [](uint32_t id, uint32_t count, const CompassKnot* knots) {
        s_cpWorld.pieceCalls.push_back("send " + std::to_string(id) + " " + std::to_string(count));
        // Knots of successive sends run together here; the counts in pieceCalls tell them apart.
        s_cpWorld.sentKnots.insert(s_cpWorld.sentKnots.end(), knots, knots + count);
    },
    [](MathVec2, uint32_t) { s_cpWorld.pieceCalls.push_back("world ping"); },
};
const CompassTargetWorld s_cpFakeTarget = {
    [](uint32_t, std::vector<uint32_t>*) {},
    [](uint32_t, MathVec2*) { return false; },
    [](uint32_t) { return 0u; },
    [] { return 0u; },
    [] { return 0u; },
    [] { return false; },
    [] { return false; },
    [] { s_cpWorld.pieceCalls.push_back("effect"); },
    [](uint32_t* quest) {
        *quest = s_cpWorld.activeQuest;
        return s_cpWorld.activeQuest != 0;
    },
};
const CompassPieceWorlds s_cpFakePieces = {&s_cpFakePings, &s_cpFakePaths, &s_cpFakeTarget};

// Entries are matched by position, and several share a signature, so two swapped ones could still
// compile.
const CompassWorld s_cpFakeWorld = {
    CpFakeMapRect,     CpFakeIsOutpost,     CpFakeWorldIndex,   CpFakeChunkRect,     CpFakeOwnImage,
    CpFakeChunkFile,   CpFakeLoadImage,     CpFakeTextureCreate, CpFakeMarkerGet,    CpFakeMarkerEnum,
    CpFakeFullyExplored, CpFakeExploredDims, CpFakeExploredBits, CpFakePlayerPosition, CpFakeFocusMarker,
    CpFakeIsObserver,  CpFakeLookDir,       CpFakeNorthUp,      &s_cpFakePieces,
};

}  // namespace

CpWorld& World() {
    return s_cpWorld;
}

const CompassWorld* Fake() {
    return &s_cpFakeWorld;
}

CpBlock CpTexBlock(const std::vector<uint8_t>& bits, int32_t x, int32_t y) {
    const int32_t size = COMPASS_MAP_SIZE;
    // The remainder of a negative number is negative in C++, so the size is added and the
    // remainder taken again: x = -4 becomes size - 4. Texels 4 to 7 then share block 1.
    const int32_t tx = ((x % size) + size) % size, ty = ((y % size) + size) % size;
    CpBlock b{};
    std::memcpy(&b, &bits[(static_cast<size_t>(ty / 4) * (size / 4) + tx / 4) * 8], 8);
    return b;
}

}  // namespace cptest
