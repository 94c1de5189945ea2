// The terrain record: block fields, creation of default and imported
// terrains, destruction, the read accessors and the light intensity.
#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>

#include "base/rtl/log.h"
#include "engine/map/mapstandin.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainchunk.h"
#include "engine/map/terrain/terrainlod.h"
#include "engine/map/terrain/terrainquery.h"

// ---------------------------------------------------------------------------
// Block fields.

template <class T>
void TerrainBlockField<T>::Init(TerrainDims dims) {
    // Frees the arrays of an earlier Init first, so a field can be initialised again with other
    // dimensions.
    Release();
    ASSERT(dims.x && dims.y && dims.x % CHUNK_SIZE == 0 && dims.y % CHUNK_SIZE == 0);
    m_dims = dims;
    const uint32_t gx = dims.x / CHUNK_SIZE, gy = dims.y / CHUNK_SIZE;
    // One block more than the grid each way, so that At also reaches the border samples at x =
    // dims.x and y = dims.y.
    m_blocksPerRow = gx + 1;
    m_blockCount = (gx + 1) * (gy + 1);
    // A right border block needs one column of 32 samples, so 32 of them share a region of 1024.
    // The bottom border has gx + 1 blocks because of the corner: gx = 32 gives 33 blocks and
    // therefore 1 + 1 = 2 regions.
    const uint32_t columnRegions = (gy + 31) / 32;
    const uint32_t rowRegions = (gx + 31) / 32 + (gx % 32 == 0 ? 1 : 0);
    const size_t interior = (size_t)dims.x * dims.y;
    const size_t strips = (size_t)(columnRegions + rowRegions) * 1024;
    // Only the strips are cleared. For these element types the interior stays uninitialised, so
    // whoever calls Init must fill it before it is read.
    m_storage = new T[interior + strips];
    memset(m_storage + interior, 0, strips * sizeof(T));
    m_blocks = new T*[m_blockCount];
    for (uint32_t by = 0; by < gy; ++by)
        for (uint32_t bx = 0; bx < gx; ++bx)
            m_blocks[by * m_blocksPerRow + bx] = m_storage + ((size_t)by * gx + bx) * 1024;
    T* columns = m_storage + interior;
    T* rows = columns + (size_t)columnRegions * 1024;
    // Border blocks in one region are interleaved: block by starts by % 32 samples in and steps 32
    // per row like an interior block, so the neighbours use different columns. Only local x = 0
    // belongs to the block.
    for (uint32_t by = 0; by < gy; ++by)
        m_blocks[by * m_blocksPerRow + gx] = columns + (size_t)(by / 32) * 1024 + by % 32;
    // The bottom blocks lie one below the other, each taking one row of 32 samples. The loop
    // includes bx = gx, the corner, which uses just one sample.
    for (uint32_t bx = 0; bx <= gx; ++bx)
        m_blocks[gy * m_blocksPerRow + bx] = rows + (size_t)(bx / 32) * 1024 + 32 * (bx % 32);
}

template <class T>
void TerrainBlockField<T>::Release() {
    // Deleting null does nothing, so with the pointers reset below a second call is harmless.
    delete[] m_blocks;
    delete[] m_storage;
    m_blocks = nullptr;
    m_storage = nullptr;
    m_blockCount = m_blocksPerRow = 0;
    m_dims = {0, 0};
}

template <class T>
void TerrainBlockField<T>::ImportBlocks(const void* source) {
    // The source must hold dims.x * dims.y values already in block order, 1024 per chunk, because
    // they are copied as they lie and not rearranged.
    memcpy(m_storage, source, (size_t)m_dims.x * m_dims.y * sizeof(T));
    for (uint32_t y = 0; y < m_dims.y; ++y)
        At(m_dims.x, y) = At(m_dims.x - 1, y);
    // Runs after the column loop and up to x = dims.x: the corner copies At(dims.x, dims.y - 1),
    // which that loop has just set.
    for (uint32_t x = 0; x <= m_dims.x; ++x)
        At(x, m_dims.y) = At(x, m_dims.y - 1);
}

// The member definitions are in this source file, so another element type needs its own line here
// or its users fail to link.
template class TerrainBlockField<float>;
template class TerrainBlockField<uint8_t>;

// ---------------------------------------------------------------------------
// Records.

Terrain* ITerrainAlloc(const MathRect& rect, TerrainDims dims, uint32_t flags) {
    // The caller owns the record and gives it back through ITerrainFree. The sample interiors are
    // still unset on return; CreateDefault shows what has to be filled.
    Terrain* terrain = new Terrain;
    terrain->type = TERRAIN_TYPE_CLIENT;
    terrain->dims = dims;
    terrain->gridDims = {dims.x / CHUNK_SIZE, dims.y / CHUNK_SIZE};
    terrain->flags = flags;
    terrain->rect = rect;
    terrain->viewRadius = 8;
    TerrainMapMgr& map = terrain->mapMgr;
    map.dims = dims;
    map.heights.Init(dims);
    map.tileIds.Init(dims);
    map.intensity.Init(dims);
    const uint32_t chunks = terrain->gridDims.x * terrain->gridDims.y;
    map.chunkBounds.SetCount(chunks, chunks);
    map.chunkBounds.Zero(0, chunks);
    TerrainShadowStore& shadow = map.shadow;
    shadow.gridDims = terrain->gridDims;
    shadow.m_count = chunks;
    shadow.records.SetCount(chunks, chunks);
    shadow.records.Zero(0, chunks);
    shadow.blocks.SetCount(chunks * TERRAIN_SHADOW_BLOCK_BYTES, chunks * TERRAIN_SHADOW_BLOCK_BYTES);
    shadow.blocks.Zero(0, chunks * TERRAIN_SHADOW_BLOCK_BYTES);
    shadow.m_shadowData.SetChunkSize(256);
    map.tileBits.dimsX = dims.x;
    map.tileBits.dimsY = dims.y;
    // Two bits per sample: 64 by 64 samples take 16 * 64 = 1024 bytes. The division is exact
    // because Init asserts that dims.x is a multiple of the chunk size.
    map.tileBits.bytes.SetCount(dims.x / 4 * dims.y, dims.x / 4 * dims.y);
    map.tileBits.bytes.Zero(0, dims.x / 4 * dims.y);
    if (flags & 0x20)
        terrain->tex.alternate = 1;
    terrain->work = nullptr;
    // Comes last, when the dimensions, fields and stores of the record are set up.
    TerrainWorkInit(terrain);
    return terrain;
}

void ITerrainFree(Terrain* terrain) {
    // The work state is released through the record, so this has to come before the delete.
    TerrainWorkRelease(terrain);
    delete terrain;
}

// Must run again after heights change, or the stored ranges no longer match the samples.
void ITerrainUpdateChunkBounds(Terrain* terrain) {
    TerrainMapMgr& map = terrain->mapMgr;
    for (uint32_t cy = 0; cy < terrain->gridDims.y; ++cy) {
        for (uint32_t cx = 0; cx < terrain->gridDims.x; ++cx) {
            // Starts as an inverted range so the first number sets both ends. A height that is no
            // number fails both comparisons below and leaves the range as it was.
            float lo = std::numeric_limits<float>::infinity(), hi = -lo;
            // Inclusive end: a chunk spans 33 by 33 samples, since its last cells reach the first
            // samples of the next chunk. At the map's edge these are the border samples of the
            // block field.
            for (uint32_t y = 32 * cy; y <= 32 * cy + 32; ++y) {
                for (uint32_t x = 32 * cx; x <= 32 * cx + 32; ++x) {
                    const float h = map.heights.At(x, y);
                    lo = h < lo ? h : lo;
                    hi = h > hi ? h : hi;
                }
            }
            map.chunkBounds[cy * terrain->gridDims.x + cx] = {lo, hi};
        }
    }
}

// ---------------------------------------------------------------------------
// Texturing settings.

void TerrainTexSetLightAngle(Terrain* terrain, float angle) {
    // The angle is in radians, and the direction has length 1 with y = 0, which the intensity code
    // relies on. Stored intensities do not change here; they follow only when recomputed.
    terrain->tex.lightAngle = angle;
    terrain->tex.lightDir = {cosf(angle), 0.0f, sinf(angle)};
}

// ---------------------------------------------------------------------------
// Creation and destruction.

namespace {

// Builds the flat terrain by filling by hand what an import would read: heights, one tile, uniform
// light and an empty shadow.
Terrain* CreateDefault(const MapParams* params, uint32_t flags) {
    ASSERT_TEXT(params->x1 - params->x0 >= 0, "mapRect.x1 - mapRect.x0 >= 0");
    ASSERT_TEXT(params->y1 - params->y0 >= 0, "mapRect.y1 - mapRect.y0 >= 0");
    auto size = [](float extent) {
        uint32_t d = MathRoundToUnsigned(extent / XY_DIST);
        if (!d)
            return 64u;
        // Rounds up to whole chunks: with chunks of 32, 70 cells become (70 + 31) / 32 * 32 = 96.
        // An extent that rounds to no cell at all has already become 64.
        return (d + CHUNK_SIZE - 1) / CHUNK_SIZE * CHUNK_SIZE;
    };
    const TerrainDims dims = {size(params->x1 - params->x0), size(params->y1 - params->y0)};
    ASSERT_TEXT(dims.x <= TERRAIN_MAX_DIMS, "adjDims->x <= 4096");
    ASSERT_TEXT(dims.y <= TERRAIN_MAX_DIMS, "adjDims->y <= 4096");
    // Keeps x0 and y1 of the map and moves the other two sides to fit the rounded dimensions, so
    // the terrain's rect can differ from the map's.
    const MathRect rect = {params->x0, params->y1 - dims.y * XY_DIST, params->x0 + dims.x * XY_DIST, params->y1};
    Terrain* terrain = ITerrainAlloc(rect, dims, flags);
    TerrainMapMgr& map = terrain->mapMgr;
    const size_t samples = (size_t)dims.x * dims.y;
    float* heights = map.heights.Interior();
    for (size_t i = 0; i < samples; ++i)
        heights[i] = -100.0f;
    // The segment queries skip chunks whose height range the segment misses.
    ITerrainUpdateChunkBounds(terrain);
    // All samples use tile 0, so the tile and type tables below each need one entry;
    // TerrainGetSurfaceType asserts that an id is below the tile count.
    memset(map.tileIds.Interior(), 0, samples);
    const uint8_t zero = 0;
    ByteArrayAppend(&map.tiles, &zero, 1);
    map.tileTypes.Add(0u);
    // On flat ground the light's share is the sine of its angle, so one value fits all samples.
    // Diffuse 0.6, sine 0.5 and ambient 0.3 give 0.6, stored as 153. TerrainTexSampleIntensity
    // uses another curve, without diffuse and ambient, so relighting changes these values.
    const float lit = terrain->tex.diffuse * sinf(terrain->tex.lightAngle) + terrain->tex.ambient;
    const float v = lit < 1.0f ? lit : 1.0f;
    memset(map.intensity.Interior(), (int)MathRoundToUnsigned(255.0f * v), samples);
    // Every chunk shares one empty shadow.
    uint8_t image[TERRAIN_SHADOW_IMAGE_BYTES] = {};
    uint8_t code[2 * TERRAIN_SHADOW_BITS];
    uint32_t codeBytes = 0;
    const bool encoded = TerrainShadowEncode(image, TERRAIN_SHADOW_BITS, TERRAIN_SHADOW_STRIDE,
                                             TERRAIN_SHADOW_BITS, sizeof(code), code, &codeBytes);
    ASSERT(encoded);
    ByteArrayAppend(&map.shadow.m_shadowData, code, codeBytes);
    // The single code was the first data appended, so it starts at 0 and all records can hold the
    // same pair.
    for (uint32_t i = 0; i < map.shadow.m_count; ++i)
        map.shadow.records[i] = {codeBytes, 0};
    // No paths are known here. TerrainCreate loads the tiles again with its list through
    // LoadDependencies.
    TerrainTexLoadTiles(&terrain->tex, nullptr);
    terrain->tex.colour = 0;
    return terrain;
}

// Hands the dependency list to the texturing: with map flag 0x8 its first
// string is the shiny texture, the rest are tile textures.
void LoadDependencies(Terrain* terrain, uint32_t flags, const wchar_t* deps) {
    const wchar_t* paths = deps;
    // The list is strings laid end to end, closed by an empty one. Testing *paths keeps an empty
    // list from being stepped over, which would read past its end.
    if (paths && (flags & 0x8) && *paths) {
        const TerrainTexState& tex = terrain->tex;
        // Hands the current settings back in, so only the texture path is new.
        TerrainTexSetShiny(&terrain->tex, paths, tex.shinyStrength, tex.shinyScale, tex.nScale, tex.shinyHeight);
        // Steps over the text and its terminator: from "shiny" it moves 5 + 1 characters to the
        // first tile path.
        paths += wcslen(paths) + 1;
    }
    TerrainTexLoadTiles(&terrain->tex, paths);
}

}  // namespace

// Takes no dependency list, so the tiles stay as CreateDefault loaded them.
Terrain* TerrainCreateFromMap(const MapParams* params, uint32_t flags) {
    MapStandInRecord("TerrainCreateFromMap(%g, %g)", params->x1 - params->x0, params->y1 - params->y0);
    return CreateDefault(params, flags);
}

Terrain* TerrainCreate(const MapParams* params, uint32_t flags, unsigned bytes, const void* data,
                       const wchar_t* deps, MapProgress* progress) {
    MapStandInRecord("TerrainCreate(%u, %s)", bytes, deps ? "deps" : "no deps");
    // Required even when there is no data and the flat terrain is made without using it.
    ASSERT_TEXT(progress, "progress");
    ASSERT_TEXT(!bytes || data, "!dataLength || data");
    // A map that stores terrain textures but no terrain data has no terrain
    // of its own: it gets the flat one of its rect.
    if (!bytes) {
        Terrain* terrain = CreateDefault(params, flags);
        LoadDependencies(terrain, flags, deps);
        return terrain;
    }
    // Imported terrain gets the map's rect unchanged, unlike the flat one, whose rect is fitted to
    // whole chunks.
    const MathRect rect = {params->x0, params->y0, params->x1, params->y1};
    Terrain* terrain = TerrainImportData(rect, flags, bytes, data, deps, progress);
    // A failed import returns null before any texture is loaded. TerrainDestroy asserts a terrain,
    // so callers must not pass this null on.
    if (!terrain) {
        LogMsg(LOG_DIAGNOSTIC, L"Terrain: Failed to import data.");
        return nullptr;
    }
    LoadDependencies(terrain, flags, deps);
    return terrain;
}

void TerrainDestroy(Terrain* terrain) {
    MapStandInRecord("TerrainDestroy()");
    ASSERT_TEXT(terrain, "terrain");
    ASSERT_TEXT(terrain->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    // Queued tasks are run while the record still exists; the free comes after.
    TerrainRunAllTasks(terrain);
    ITerrainFree(terrain);
    TerrainLodReleaseScratch();
    LineScratchFree();
    TerrainQueryGeoFree();
}

// ---------------------------------------------------------------------------
// Accessors.

namespace {

// Rects are half open. The limit is dims + 1 because the border samples count: with 64 samples x1
// may be 65, making x = 64 the last one. Equal ends, an empty rect, pass.
void CheckRect(const Terrain* terrain, const TerrainRect& rect) {
    ASSERT_TEXT(terrain, "terrain");
    ASSERT_TEXT(rect.x1 <= terrain->dims.x + 1, "rect.x1 <= terrain->dims.x + 1");
    ASSERT_TEXT(rect.y1 <= terrain->dims.y + 1, "rect.y1 <= terrain->dims.y + 1");
    ASSERT_TEXT(rect.x0 <= rect.x1, "rect.x0 <= rect.x1");
    ASSERT_TEXT(rect.y0 <= rect.y1, "rect.y0 <= rect.y1");
}

}  // namespace

// The iterator points into the terrain's own heights, so it must not be used after the terrain is
// destroyed.
void TerrainGetRect(TerrainRowIter<float>* iter, Terrain* terrain, const TerrainRect& rect) {
    CheckRect(terrain, rect);
    TerrainRowIterBegin(iter, &terrain->mapMgr.heights, rect);
}

void TerrainGetTileRect(TerrainRowIter<uint8_t>* iter, Terrain* terrain, const TerrainRect& rect) {
    CheckRect(terrain, rect);
    TerrainRowIterBegin(iter, &terrain->mapMgr.tileIds, rect);
}

// Copies the heights out of their blocks into one array the caller owns. The border samples are
// left out, so the array has exactly dims.x * dims.y entries.
void TerrainGetSegmentGrid(Terrain* terrain, TerrainDims* dims, TArray<float>* grid) {
    ASSERT_TEXT(terrain, "terrain");
    *dims = terrain->dims;
    const unsigned count = terrain->dims.x * terrain->dims.y;
    grid->SetCount(count, count);
    TerrainRowIter<float> iter;
    TerrainGetRect(&iter, terrain, {0, 0, terrain->dims.x, terrain->dims.y});
    float* out = grid->Ptr();
    for (unsigned i = 0; i < count; ++i) {
        out[i] = *TerrainRowIterCurrent(&iter);
        TerrainRowIterNext(&iter);
    }
}

uint32_t TerrainGetSurfaceType(Terrain* terrain, uint32_t x, uint32_t y) {
    ASSERT_TEXT(terrain, "terrain");
    // Equality is allowed: x = dims.x or y = dims.y reads a border sample, which after
    // ImportBlocks repeats the nearest inner tile.
    ASSERT(x <= terrain->dims.x && y <= terrain->dims.y);
    const uint32_t tileId = terrain->mapMgr.tileIds.At(x, y);
    ASSERT_TEXT(tileId < terrain->mapMgr.GetTileCount(), "tileId < terrain->mapMgr.GetTileCount()");
    return terrain->mapMgr.tileTypes[tileId];
}

const uint32_t* TerrainGetTileTypes(Terrain* terrain, uint32_t* count) {
    ASSERT_TEXT(terrain, "terrain");
    ASSERT_TEXT(count, "count");
    *count = terrain->mapMgr.GetTileCount();
    // Points into the terrain's own table and is no copy, so it is valid only while that table is
    // unchanged and the terrain lives.
    return terrain->mapMgr.tileTypes.Ptr();
}

// ---------------------------------------------------------------------------
// Light intensity.

void TriangleUnitNormal(const MathVec3& p, const MathVec3& q, const MathVec3& r, MathVec3* normal) {
    // q is the corner both edges start from, and the order of p, q and r decides which side the
    // normal points to. Swapping p and r flips it.
    const MathVec3 n = Vec3Cross(Vec3Sub(r, q), Vec3Sub(p, q));
    float scale = Vec3Dot(n, n);
    MathFastRecipSqrt(&scale);
    *normal = Vec3Scale(n, scale);
}

uint8_t TerrainTexSampleIntensity(float h, float left, float up, float right, float down,
                                  const MathVec3& lightDir) {
    // Builds the sample and its four neighbours around a local origin; only height differences
    // matter to the normals.
    const MathVec3 c = {0.0f, 0.0f, h};
    const MathVec3 w = {-XY_DIST, 0.0f, left};
    const MathVec3 u = {0.0f, -XY_DIST, up};
    const MathVec3 e = {XY_DIST, 0.0f, right};
    const MathVec3 d = {0.0f, XY_DIST, down};
    // Four triangles around the centre, each ordered so that level ground gives a normal along +z.
    // A triangle in the other order would cancel its neighbours in the sum.
    const MathVec3* stencil[4][3] = {{&u, &c, &w}, {&u, &e, &c}, {&w, &c, &d}, {&c, &e, &d}};
    MathVec3 sum = {0.0f, 0.0f, 0.0f};
    for (const auto& t : stencil) {
        MathVec3 n;
        TriangleUnitNormal(*t[0], *t[1], *t[2], &n);
        Vec3Normalized(&n, n);
        sum = Vec3Add(sum, n);
    }
    float r = Vec3Dot(sum, sum);
    MathFastRecipSqrt(&r);
    // The y term is left out because lightDir.y is 0. On level ground the sum is (0, 0, 4) and r
    // is about 1/4, so the result is about lightDir.z.
    float dot = (sum.z * r) * lightDir.z + (sum.x * r) * lightDir.x;
    // Heights that are no numbers (imported data) light nothing.
    if (!(dot > 0.0f))
        dot = 0.0f;
    else if (dot > 1.0f)
        dot = 1.0f;
    // The fourth power lifts the middle tones: 0.5 gives 1 - 0.0625 = 0.9375, stored as 239, while
    // 0 stays 0 and 1 gives 255.
    const float dark = 1.0f - dot;
    const float dark2 = dark * dark;
    return (uint8_t)MathRoundToUnsigned(255.0f * (1.0f - dark2 * dark2));
}

// Reads floats in block order and appends bytes in the same order, keeping what output already
// holds. Empty dimensions append nothing.
void TerrainTexComputeIntensity(TerrainDims dims, const MathVec3& lightDir, const uint8_t* blockHeights,
                                TArray<uint8_t>* output) {
    ASSERT_TEXT(lightDir.y == 0, "lightDir.y == 0");
    const size_t count = (size_t)dims.x * dims.y;
    if (!count)
        return;
    ASSERT(dims.x % CHUNK_SIZE == 0 && dims.y % CHUNK_SIZE == 0);
    const uint32_t gx = dims.x / CHUNK_SIZE;
    float* grid = new float[count];
    uint8_t* bytes = new uint8_t[count];
    // Block order to rows.
    for (size_t i = 0; i < count; ++i) {
        // With gx = 2, i = 1100 is chunk 1, place 76, so x = 32 + 12 = 44 and y = 2.
        const size_t chunk = i >> 10, inChunk = i & 1023;
        const size_t x = (chunk % gx) * 32 + (inChunk & 31), y = (chunk / gx) * 32 + (inChunk >> 5);
        // Copied bytewise because the source is a byte pointer that need not be aligned for
        // floats.
        memcpy(&grid[y * dims.x + x], blockHeights + 4 * i, 4);
    }
    for (uint32_t y = 0; y < dims.y; ++y) {
        const float* row = grid + (size_t)y * dims.x;
        for (uint32_t x = 0; x < dims.x; ++x) {
            const float h = row[x];
            // At the map's edge the missing neighbour takes the sample's own height, so the ground
            // counts as level on that side.
            const float left = x ? row[x - 1] : h;
            const float right = x + 1 < dims.x ? row[x + 1] : h;
            // The signed casts matter: in 32-bit unsigned arithmetic x - dims.x would wrap to a
            // huge index instead of going one row back.
            const float up = y ? row[(ptrdiff_t)x - (ptrdiff_t)dims.x] : h;
            const float down = y + 1 < dims.y ? row[x + dims.x] : h;
            const uint8_t value = TerrainTexSampleIntensity(h, left, up, right, down, lightDir);
            // The inverse of the mapping above: x = 44, y = 2 goes back to 1024 + 64 + 12 = 1100.
            const size_t chunk = (size_t)(y / 32) * gx + x / 32;
            bytes[chunk * 1024 + (y & 31) * 32 + (x & 31)] = value;
        }
    }
    ByteArrayAppend(output, bytes, (unsigned)count);
    delete[] grid;
    delete[] bytes;
}

// Neighbours are read from the whole terrain, even outside the rect. After a height change the
// rect must therefore reach one sample further on each side, since those samples' normals change
// too.
void TerrainTexRelightRect(Terrain* terrain, const TerrainRect& rect) {
    CheckRect(terrain, rect);
    TerrainMapMgr& map = terrain->mapMgr;
    // The last sample is the border one at dims, not dims - 1 as in TerrainTexComputeIntensity,
    // which has no border to read.
    const uint32_t lastX = terrain->dims.x, lastY = terrain->dims.y;
    TerrainRowIter<float> heights;
    TerrainRowIter<uint8_t> out;
    TerrainRowIterBegin(&heights, &map.heights, rect);
    TerrainRowIterBegin(&out, &map.intensity, rect);
    // The loop below handles a sample before it tests for the end, so an empty rect has to leave
    // here.
    if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
        return;
    do {
        const uint32_t x = heights.x, y = heights.y;
        const float h = *TerrainRowIterCurrent(&heights);
        // Inside a run the left and right neighbours are the pointer's.
        const float left = !x ? h : x & 31 ? TerrainRowIterCurrent(&heights)[-1] : map.heights.At(x - 1, y);
        // The next float in memory is the right neighbour only while the run goes on; at its last
        // sample the neighbour may lie in another block, so At looks it up.
        const float right = x >= lastX ? h : heights.run.run > 1 ? TerrainRowIterCurrent(&heights)[1]
                                                                  : map.heights.At(x + 1, y);
        const float up = y ? map.heights.At(x, y - 1) : h;
        const float down = y < lastY ? map.heights.At(x, y + 1) : h;
        *TerrainRowIterCurrent(&out) = TerrainTexSampleIntensity(h, left, up, right, down, terrain->tex.lightDir);
        // Both iterators cover the same rect and must advance together, or values would be written
        // to the wrong samples.
        TerrainRowIterNext(&out);
    } while (TerrainRowIterNext(&heights));
}
