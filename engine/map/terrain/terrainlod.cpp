// Level of detail of the chunks: the LOD scale, band selection from the
// camera, predecimation (the choice of boxes from distance and height error)
// and modelling (the leaf triangles into a 16-bit index list).
#include <cstring>
#include <thread>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/map/mapstandin.h"
#include "engine/map/terrain/terrainchunk.h"
#include "engine/map/terrain/terrainlod.h"

// Decides how finely a terrain chunk is drawn and writes its triangles as an index list.
// ChunkLodSelectBand turns the camera's horizontal distance into a band and sets the resolution
// flags. ChunkPredecimate reads those flags, rebuilds the chunk's box map and queues the chunk and
// affected neighbours for triangulation. ChunkModel later walks the leaves of that map, once the
// chunk is flagged as awaiting modelling. The scale reciprocal and the index scratch are static,
// so predecimation and modelling assert that they stay on one thread.
uint64_t g_terrainLodTrianglesModelled = 0;

namespace {

float s_scaleRecip = 1.0f;  // g: shared by every terrain
std::thread::id s_thread;
bool s_threadSet = false;

// The index scratch: a chunk at full resolution.
uint16_t s_indices[6144];

// Scaled distance at which band 0 ends, for quality below 2 and for 2 and up. A distance of 3000
// gives band 1 with the first and band 0 with the second.
constexpr float T_LOW = 1535.69287109375f;
constexpr float T_HIGH = 3071.69287109375f;
constexpr float TERRAIN_LOD_CHUNK_EXTENT = XY_DIST * CHUNK_SIZE;

// Cells, the children of size-2 boxes, have no stored error and count as 0.
uint32_t BoxErrorOf(const TerrainChunk* chunk, uint32_t box) {
    return box < TRN_BOXES ? chunk->m_errorField[box] : 0;
}

// The flag doubles as the mark of being queued, so a chunk reached both directly and through a
// neighbour is added once while it is set.
bool AwaitTriangulation(TerrainChunk* chunk, TArray<TerrainCoord>* refineList) {
    if (chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
        return false;
    chunk->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
    refineList->Add({chunk->coord.x, chunk->coord.y});
    return true;
}

// The new map's boxes from the camera; returns whether it changed and adds
// the sides of the boxes whose split changed to *sideMask.
bool SelectBoxes(TerrainChunk* chunk, const MathVec3& eye, uint32_t* sideMask) {
    ChunkBoxMap* map = &chunk->newMap;
    const ChunkBoxMap* old = &chunk->oldMap;
    ChunkBoxMapReset(map);
    const float x0 = chunk->originX, y0 = chunk->originY;
    const float* h = chunk->cornerHeights;
    // The factor is computed at the four corners only and interpolated for the boxes between them.
    // Rows run towards smaller y.
    const float f00 = LodDistanceFactor(eye, {x0, y0, h[0]});
    const float f10 = LodDistanceFactor(eye, {x0 + TERRAIN_LOD_CHUNK_EXTENT, y0, h[1]});
    const float f01 = LodDistanceFactor(eye, {x0, y0 - TERRAIN_LOD_CHUNK_EXTENT, h[2]});
    const float f11 = LodDistanceFactor(eye, {x0 + TERRAIN_LOD_CHUNK_EXTENT, y0 - TERRAIN_LOD_CHUNK_EXTENT, h[3]});
    // Popping one box and pushing four adds three entries at each of the sizes 32, 16, 8 and 4, so
    // at most 13 are in use.
    uint32_t stack[16];
    uint32_t top = 0;
    stack[top++] = 0;
    while (top) {
        const uint32_t i = stack[--top];
        const uint32_t boxSize = g_trnTables.boxSize[i];
        ASSERT_TEXT(boxSize >= 2, "boxSize >= 2");
        const TrnPoint o = g_trnTables.boxOrigin[i];
        const float u = (float)o.x * 0.03125f, v = (float)o.y * 0.03125f;
        const float topF = f00 + (f10 - f00) * u;
        const float bottomF = f01 + (f11 - f01) * u;
        float w = (topF + (bottomF - topF) * v) * 0.6666667f;
        // The negated test also turns a NaN into 0, which asks for the finest size.
        if (!(w >= 0.0f))
            w = 0.0f;
        if (w > (float)0x3FFFFF)
            w = (float)0x3FFFFF;
        const uint32_t whole = MathFloorToUnsigned(w);
        // The smallest power of two above the whole part: 0.5 gives 1, 1 gives 2, 3 gives 4 and 5
        // gives 8.
        uint32_t wanted = 1;
        for (uint32_t n = whole; n; n >>= 1)
            wanted <<= 1;
        uint32_t s = boxSize;
        // Goes down through first children to the wanted size, then climbs back while the errors
        // stay close. Only whether the climb reaches box i again matters here, since the children
        // of a split box are judged when popped.
        if (wanted < boxSize) {
            uint32_t j = i;
            while (s > wanted) {
                j = 4 * j + 1;
                s /= 2;
            }
            while (s < boxSize) {
                const uint32_t p = (j - 1) / 4;
                bool close = true;
                // The difference is unsigned: a child error above its parent's wraps to a huge
                // value and keeps the finer level. With cells wanted, a size-2 box of error 7
                // splits and one of error 6 does not.
                for (uint32_t k = j; k < j + 4; ++k)
                    close = close && BoxErrorOf(chunk, p) - BoxErrorOf(chunk, k) <= 6;
                if (!close)
                    break;
                s *= 2;
                j = p;
            }
        }
        // A large height error forces one split however far the camera is.
        if (s == boxSize && BoxErrorOf(chunk, i) > 40)
            s = boxSize / 2;
        if (s < boxSize) {
            ChunkBoxMapSplit(map, i);
            if (!IsBoxSplit(old, i))
                *sideMask |= g_trnTables.boxSideMask[i];
            // The children of a size-2 box are cells and cannot split, so they are not pushed.
            if (boxSize > 2) {
                for (uint32_t k = 4; k >= 1; --k)
                    stack[top++] = 4 * i + k;
            }
        } else if (IsBoxSplit(old, i)) {
            *sideMask |= g_trnTables.boxSideMask[i];
        }
    }
    // Maps are compared by leaf count and hash, not bit by bit.
    return map->leafCount != old->leafCount || map->hash != old->hash;
}

}  // namespace

void TerrainLodCheckThread() {
    // The first caller fixes the thread for the rest of the run.
    if (!s_threadSet) {
        s_thread = std::this_thread::get_id();
        s_threadSet = true;
    }
    ASSERT_TEXT(s_thread == std::this_thread::get_id(), "the level of detail runs on one thread");
}

void TerrainSetLodScale(Terrain* terrain, float scale) {
    MapStandInRecord("TerrainSetLodScale(%s, %g)", terrain ? "terrain" : "null", scale);
    // Also catches NaN; the clamp comes before the reciprocal and so bounds it to about 10.
    if (!(scale >= 0.1f))
        scale = 0.1f;
    MathFastRecip(&scale);
    s_scaleRecip = scale;
    if (terrain) {
        ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
        if (terrain->work)
            terrain->work->update.flags |= TERRAIN_UPDATE_REEVALUATE;
    }
}

float TerrainLodScaleRecip() {
    return s_scaleRecip;
}

// The quartic term makes far boxes coarsen faster than linearly. At scale 1 a distance of 5000
// gives 5062.5 / 5000, about 1.01; near 21500 the term is as large as the distance itself.
float LodDistanceFactor(const MathVec3& camera, const MathVec3& point) {
    const float dx = camera.x - point.x, dy = camera.y - point.y, dz = camera.z - point.z;
    float d = dx * dx + dy * dy + dz * dz;
    if (d > 0.0f)
        MathFastSqrt(&d);
    else
        d = 0.0f;
    float r = s_scaleRecip * 5000.0f;
    MathFastRecip(&r);
    const float d2 = d * d;
    return (d + 1e-13f * d2 * d2) * r;
}

uint32_t ChunkLodSelectBand(TerrainChunk* chunk, Terrain* terrain, const MathVec3& eye) {
    const float cx = eye.x, cy = eye.y;
    const float x0 = chunk->originX, y0 = chunk->originY;
    float dx = 0.0f, dy = 0.0f;
    if (cx < x0)
        dx = x0 - cx;
    else if (cx > x0 + TERRAIN_LOD_CHUNK_EXTENT)
        dx = cx - (x0 + TERRAIN_LOD_CHUNK_EXTENT);
    if (cy > y0)
        dy = cy - y0;
    else if (cy < y0 - TERRAIN_LOD_CHUNK_EXTENT)
        dy = (y0 - TERRAIN_LOD_CHUNK_EXTENT) - cy;
    // The larger of the two axis gaps, 0 inside the square; the eye's height plays no part.
    const float distance = (dx > dy ? dx : dy) * s_scaleRecip;
    chunk->lodDistance = distance;
    const int32_t quality = (int32_t)terrain->tex.quality;
    int32_t band = 0;
    if (distance > 0.0f) {
        float over = distance - (quality < 2 ? T_LOW : T_HIGH);
        if (!(over > 0.0f))
            over = 0.0f;
        const float bands = over / TERRAIN_LOD_CHUNK_EXTENT;
        // The cap is tested before the conversion, so a huge distance never reaches the integer
        // cast.
        band = bands > 3.0f ? 3 : (int32_t)MathCeilToUnsigned(bands);
        if (band > 3)
            band = 3;
    }
    const int32_t before = chunk->band;
    chunk->band = band;
    const uint32_t lodFlags = CHUNK_FLAG_FULL_RESOLUTION | CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_REBUILD_GEOMETRY;
    if (quality < 2) {
        chunk->flags &= ~lodFlags;
        if (band == 0)
            chunk->flags |= CHUNK_FLAG_FULL_RESOLUTION;
        return band != before ? 2 : 0;
    }
    const bool wasFull = chunk->FlagTest(CHUNK_FLAG_FULL_RESOLUTION);
    if (band == 0) {
        // Geometry is rebuilt only on entering the full-detail form, not on each call that finds
        // the chunk still in band 0.
        if (!chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL))
            chunk->flags |= CHUNK_FLAG_REBUILD_GEOMETRY;
        chunk->flags |= CHUNK_FLAG_FULL_DETAIL | CHUNK_FLAG_FULL_RESOLUTION;
        return wasFull ? 0 : 1;
    }
    chunk->flags &= ~lodFlags;
    if (wasFull)
        return 1;
    return band != before ? 2 : 0;
}

void ChunkPredecimate(TerrainChunk* chunk, const MathVec3& eye, TArray<TerrainCoord>* refineList) {
    TerrainLodCheckThread();
    // Must come before the selection, which resets the new map and compares it with the old one.
    ChunkBoxMapCopy(&chunk->oldMap, &chunk->newMap);
    bool changed;
    uint32_t sideMask = 0;
    if (chunk->FlagTest(CHUNK_FLAG_FULL_RESOLUTION)) {
        changed = chunk->oldMap.hash != BOXMAP_ALL_SPLIT_HASH;
        ChunkBoxMapSplitAll(&chunk->newMap);
        sideMask = changed ? 15 : 0;
    } else {
        changed = SelectBoxes(chunk, eye, &sideMask);
    }
    ASSERT_TEXT(!chunk->m_splitsToBeSent, "!m_splitsToBeSent");
    if (chunk->FlagTest(CHUNK_FLAG_FORCE_CHANGE)) {
        chunk->flags &= ~CHUNK_FLAG_FORCE_CHANGE;
        changed = true;
    }
    // The neighbours are queued even if this chunk's own map is unchanged.
    if (chunk->FlagTest(CHUNK_FLAG_NOT_READY))
        sideMask = 15;
    if (changed) {
        chunk->displayed = &chunk->oldMap;
        AwaitTriangulation(chunk, refineList);
    } else {
        // Without a change there is no triangulation to build a leaf list, so the new map takes
        // back the old one's.
        ChunkBoxMapTakeLeaves(&chunk->newMap, &chunk->oldMap);
    }
    for (uint32_t k = 0; k < DIRECTIONS; ++k) {
        TerrainChunk* n = chunk->neighbours[k];
        if ((sideMask >> k & 1) && n && ChunkIsBuilt(n))
            AwaitTriangulation(n, refineList);
    }
}

void ChunkModel(TerrainChunk* chunk) {
    TerrainLodCheckThread();
    ASSERT_TEXT(chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING), "FlagTest(CHUNK_FLAG_AWAITING_MODELING)");
    ASSERT_TEXT(!chunk->m_indexBuffer.indices, "!m_indexBuffer.indices");
    chunk->flags &= ~CHUNK_FLAG_AWAITING_MODELING;
    // The full-detail form gets no index list here; the pointer stays null.
    if (chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL)) {
        chunk->m_indexBuffer.count = 4096;
        return;
    }
    const ChunkBoxMap* map = &chunk->newMap;
    uint16_t leaves[1024];
    TrnChainRead(&map->leaves, leaves);
    uint32_t count = 0;
    uint32_t largest = 0;
    for (uint32_t l = 0; l < map->leaves.count; ++l) {
        const uint32_t box = leaves[l];
        const TrnTriMap tri = TrnTriMapOf(map, box);
        const uint32_t size = tri.size;
        const TrnPoint o = g_trnTables.boxOrigin[box];
        // The triangle tables are laid out for a box of 32 cells. A box of size 8 gets shift 2, so
        // table point (16, 32) lands at (4, 8) from its origin.
        uint32_t shift = 0;
        while ((CHUNK_SIZE >> shift) > size)
            ++shift;
        // Triangles from this number on are the finest and have no children. Size 2 has 14
        // triangles, so 0 to 5 may split; size 1 has only the two roots.
        const uint32_t lastLevel = TrnTriCount(size) / 2 - 1;
        uint32_t stack[32];
        uint32_t top = 0;
        stack[top++] = 1;
        stack[top++] = 0;
        while (top) {
            const uint32_t t = stack[--top];
            if (t < lastLevel && IsTriSplit(tri, t)) {
                stack[top++] = 2 * t + 3;
                stack[top++] = 2 * t + 2;
                continue;
            }
            // A box of size s yields at most 2 * s * s triangles and the leaves do not overlap, so
            // 1024 cells need at most 6144 indices.
            ASSERT(count + 3 <= 6144);
            for (uint32_t k = 0; k < 3; ++k) {
                const TrnPoint p = g_trnTables.vertexPos[g_trnTables.triVertex[t][k]];
                const uint32_t col = o.x + (p.x >> shift), row = o.y + (p.y >> shift);
                const uint32_t index = g_trnTables.vertexGrid[row * TRN_GRID + col];
                if (index > largest)
                    largest = index;
                s_indices[count++] = (uint16_t)index;
            }
        }
    }
    // An empty list still allocates one entry. The chunk holds the buffer, which must be gone
    // before it is modelled again.
    uint16_t* indices = static_cast<uint16_t*>(MEM_ALLOC((count ? count : 1) * sizeof(uint16_t), 0));
    memcpy(indices, s_indices, count * sizeof(uint16_t));
    chunk->m_indexBuffer.indices = indices;
    chunk->m_indexBuffer.count = count;
    chunk->m_indexBuffer.vertexCount = count ? largest + 1 : 1;
    g_terrainLodTrianglesModelled += count / 3;
}
