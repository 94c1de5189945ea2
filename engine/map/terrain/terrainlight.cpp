// Chunk light maps: texture phases 1 and 2 turn a chunk's shadow bits and
// its corner light intensities into light texels and encode them as a DXT5
// image whose alpha is the darkness of the ground. Game thread only.
#include <cstring>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainchunk.h"
#include "engine/map/terrain/terrainlight.h"

namespace {

constexpr uint32_t LIGHT_LEVELS = TERRAIN_TEX_LEVELS;
constexpr uint32_t LIGHT_MAX_DIMS = 256;
// Indexed by texture level, 0 being the finest. TerrainTexLightPhase caps the charge at 1000, so
// the first two entries both cost 1000 a step.
constexpr uint32_t FILL_COST[LIGHT_LEVELS] = {1500, 1300, 210, 125};
// Steps times rows must cover the chunk's 32 cell rows: level 0 takes two steps of 16, the others
// one step of 32.
constexpr uint32_t FILL_STEPS[LIGHT_LEVELS] = {2, 1, 1, 1};
constexpr uint32_t FILL_ROWS[LIGHT_LEVELS] = {16, 32, 32, 32};
constexpr uint32_t ENCODE_COST[LIGHT_LEVELS] = {1000, 601, 151, 38};
// Task steps below this value fill rows; from this value on the step encodes the image.
constexpr uint32_t LIGHT_ENCODE_STEP = 0x10000;

// Set bits of a byte.
struct BitCounts {
    uint8_t count[256];
    BitCounts() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t n = 0;
            for (uint32_t v = i; v; v >>= 1)
                n += v & 1;
            count[i] = (uint8_t)n;
        }
    }
};
const BitCounts s_bitCounts;

// Bit (u, v) of the shadow image relative to the first bit of cell (x, y);
// u and v may reach one cell into the neighbours.
inline uint32_t ShadowBit(const uint8_t* image, uint32_t x, uint32_t y, int32_t u, int32_t v) {
    // The image has a border one cell, or 8 bits, wide on its near sides, hence the + 1. Bits run
    // from the high end of a byte: cell 0 with u = -1 gives column 7, the lowest bit of byte 0.
    const uint32_t col = (uint32_t)((int32_t)(8 * (x + 1)) + u);
    const uint32_t row = (uint32_t)((int32_t)(8 * (y + 1)) + v);
    return image[row * TERRAIN_SHADOW_STRIDE + col / 8] >> (7 - col % 8) & 1;
}

// The shadow weight of texel (i, j) of an n x n cell and the weight total.
uint32_t ShadowWeight(const uint8_t* image, uint32_t x, uint32_t y, uint32_t n, uint32_t i, uint32_t j,
                      uint32_t* total) {
    // The finer two sizes blur across the cell's edge into its neighbours, so shadows join between
    // cells. The coarser two just count the bits under the texel. The total is 16 or 64, which
    // lets the caller divide by a shift.
    uint32_t w = 0;
    if (n == 8) {
        static const uint32_t K[3] = {1, 2, 1};
        for (int32_t dv = -1; dv <= 1; ++dv)
            for (int32_t du = -1; du <= 1; ++du)
                w += K[du + 1] * K[dv + 1] * ShadowBit(image, x, y, (int32_t)i + du, (int32_t)j + dv);
        *total = 16;
    } else if (n == 4) {
        // A texel covers two bits here, so the kernel is centred on the pair 2i and 2i + 1. Its
        // entries sum to 8, and 8 * 8 gives the total of 64.
        static const uint32_t K[6] = {1, 1, 2, 2, 1, 1};
        for (int32_t dv = -2; dv <= 3; ++dv)
            for (int32_t du = -2; du <= 3; ++du)
                w += K[du + 2] * K[dv + 2] *
                     ShadowBit(image, x, y, 2 * (int32_t)i + du, 2 * (int32_t)j + dv);
        *total = 64;
    } else if (n == 2) {
        // Half a byte of each of four bit rows.
        const uint8_t* row = image + (8 * (y + 1) + 4 * j) * TERRAIN_SHADOW_STRIDE + (x + 1);
        // The left texel takes the high four bits, as the leftmost bit is the highest.
        const uint32_t mask = i ? 0x0F : 0xF0;
        for (uint32_t r = 0; r < 4; ++r)
            w += s_bitCounts.count[row[r * TERRAIN_SHADOW_STRIDE] & mask];
        *total = 16;
    } else {
        const uint8_t* row = image + 8 * (y + 1) * TERRAIN_SHADOW_STRIDE + (x + 1);
        for (uint32_t r = 0; r < 8; ++r)
            w += s_bitCounts.count[row[r * TERRAIN_SHADOW_STRIDE]];
        *total = 64;
    }
    return w;
}

// Reads one bit per cell, four bytes to a row of 32 cells. Cell (10, 2) is bit 5 of byte 9. A
// chunk beyond the stored count reads as not fully shadowed.
bool CellFullShadow(const Terrain* terrain, TerrainDims chunk, uint32_t x, uint32_t y) {
    const TerrainShadowStore& shadow = terrain->mapMgr.shadow;
    const uint64_t index = (uint64_t)chunk.y * shadow.gridDims.x + chunk.x;
    if (index >= shadow.m_count)
        return false;
    const uint8_t* block = shadow.blocks.Ptr() + (size_t)index * TERRAIN_SHADOW_BLOCK_BYTES;
    return (block[4 * y + x / 8] >> (7 - x % 8) & 1) != 0;
}

// Rounds up for values that are not powers of two; the callers use it for shifts and level counts,
// which need exact powers.
uint32_t Log2(uint32_t n) {
    uint32_t k = 0;
    while ((1u << k) < n)
        ++k;
    return k;
}

// The light buffer has room for the largest image, 256 x 256. Smaller levels use its start with a
// shorter stride.
void EnsureBuffers(TerrainTexState* state) {
    if (state->shadowImage.Count() != TERRAIN_SHADOW_IMAGE_BYTES) {
        state->shadowImage.SetCount(TERRAIN_SHADOW_IMAGE_BYTES, TERRAIN_SHADOW_IMAGE_BYTES);
        state->shadowImage.Zero(0, TERRAIN_SHADOW_IMAGE_BYTES);
    }
    if (state->lightBuffer.Count() != LIGHT_MAX_DIMS * LIGHT_MAX_DIMS) {
        state->lightBuffer.SetCount(LIGHT_MAX_DIMS * LIGHT_MAX_DIMS, LIGHT_MAX_DIMS * LIGHT_MAX_DIMS);
        state->lightBuffer.Zero(0, LIGHT_MAX_DIMS * LIGHT_MAX_DIMS);
    }
}

}  // namespace

TerrainChunk* TerrainTexTaskChunk(Terrain* terrain, const TerrainTask* task) {
    TerrainChunkMgr* mgr = &terrain->work->chunkMgr;
    ASSERT_TEXT(task->x < mgr->m_gridDims.x, "coord.x < m_gridDims.x");
    ASSERT_TEXT(task->y < mgr->m_gridDims.y, "coord.y < m_gridDims.y");
    TerrainChunk* chunk = TerrainChunkGet(mgr, {task->x, task->y});
    ASSERT_TEXT(chunk, "chunk");
    return chunk;
}

// Negative bands use level 0, and bands past the last level use the last, so the result can index
// the cost tables.
uint32_t TerrainTexChunkLevel(const TerrainChunk* chunk) {
    const int32_t band = chunk->textureBand;
    return band > 0 ? (band < (int32_t)TERRAIN_TEX_LEVELS ? (uint32_t)band : TERRAIN_TEX_LEVELS - 1) : 0;
}

// Interpolates the corner light over two triangles split from b (upper right) to c (lower left),
// the same diagonal as the full-detail cells. On that diagonal both formulas give i * b + j * c,
// so there is no seam. With n = 4, a = 100, b = 140, c = 120, texel (1, 2) gives (400 + 40 + 40 +
// 2) >> 2 = 120.
void TerrainTexLightTexel(const TerrainLightFill& fill, uint32_t i, uint32_t j, uint32_t* texel) {
    const uint32_t n = fill.n, k = Log2(n);
    const int32_t a = fill.a, b = fill.b, c = fill.c, d = fill.d;
    const int32_t ni = (int32_t)n, ii = (int32_t)i, jj = (int32_t)j;
    int32_t t;
    if (i + j <= n)
        t = (ni * a + ii * (b - a) + jj * (c - a) + ni / 2) >> k;
    else
        t = (ni * d - (ni - ii) * (d - c) - (ni - jj) * (d - b) + ni / 2) >> k;
    *texel = (uint32_t)(t < 0 ? 0 : t > 255 ? 255 : t);
}

void TerrainTexFillLightCell(const TerrainLightFill& fill, const uint8_t* shadowImage, uint32_t x, uint32_t y,
                             uint8_t* out, uint32_t stride) {
    static const uint32_t LEVEL_N[LIGHT_LEVELS] = {8, 4, 2, 1};
    ASSERT_TEXT(fill.level < LIGHT_LEVELS, "context.level < arrsize(s_tileShader)");
    ASSERT(fill.n == LEVEL_N[fill.level]);
    const uint32_t n = fill.n;
    for (uint32_t j = 0; j < n; ++j) {
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t t;
            TerrainTexLightTexel(fill, i, j, &t);
            uint32_t total;
            const uint32_t w = ShadowWeight(shadowImage, x, y, n, i, j, &total);
            // Mixes fill.z into the light by the share of shadowed weight. With z = 0, light 200
            // and weight 4 of 16, the texel becomes 12 * 200 >> 4 = 150.
            const uint32_t shift = total == 16 ? 4 : 6;
            out[j * stride + i] = (uint8_t)((fill.z * w + (total - w) * t) >> shift);
        }
    }
}

// Writes one 16-byte DXT5 block. The alpha is 255 minus the light, so the darkest texel supplies
// the first and larger endpoint, which selects the mode with eight alpha values.
void TerrainTexEncodeLightBlock(const uint8_t values[16], uint32_t colour, uint8_t out[16]) {
    uint32_t lo = 255, hi = 0;
    for (uint32_t p = 0; p < 16; ++p) {
        lo = values[p] < lo ? values[p] : lo;
        hi = values[p] > hi ? values[p] : hi;
    }
    // DXT5 gives code 0 to the first endpoint, 1 to the second and 2 to 7 to the steps between, so
    // the steps from lo to hi need this order.
    static const uint8_t CODES[8] = {0, 2, 3, 4, 5, 6, 7, 1};
    const uint32_t r = hi == lo ? 0 : 0x70000 / (hi - lo);
    // Adds a half for rounding and removes lo; the unsigned wrap cancels out in the sum. With lo =
    // 10, hi = 80 and value 50, r is 6553, q is 4 and the code is 5, which decodes to alpha 205 =
    // 255 - 50. In a flat block r is 0 and code 0 serves the whole block.
    const uint32_t w = 0x8000 - lo * r;
    uint64_t bits = 0;
    for (uint32_t p = 0; p < 16; ++p) {
        uint32_t q = (r * values[p] + w) >> 16;
        q = q > 7 ? 7 : q;
        bits |= (uint64_t)CODES[q] << (3 * p);
    }
    out[0] = (uint8_t)(255 - lo);
    out[1] = (uint8_t)(255 - hi);
    for (uint32_t i = 0; i < 6; ++i)
        out[2 + i] = (uint8_t)(bits >> (8 * i));
    for (uint32_t i = 0; i < 4; ++i)
        out[8 + i] = (uint8_t)(colour >> (8 * i));
    // Zero colour indices make the whole block use the first colour endpoint.
    memset(out + 12, 0, 4);
}

// Encodes the levels from fine to coarse and halves the image in place, so the buffer's contents
// are used up and must be filled again before another encode. The row stride stays `size` at every
// level.
void TerrainTexEncodeLightMap(uint8_t* buffer, uint32_t size, uint32_t colour, void* const* levels) {
    const uint32_t levelCount = Log2(size) + 1;
    for (uint32_t m = 0; m < levelCount; ++m) {
        // The 2 x 2 and 1 x 1 levels still take one whole block, filled out with texels left from
        // the level before.
        const uint32_t across = (size >> m) / 4 ? (size >> m) / 4 : 1;
        uint8_t* dst = (uint8_t*)levels[m];
        for (uint32_t by = 0; by < across; ++by) {
            for (uint32_t bx = 0; bx < across; ++bx) {
                uint8_t v[16];
                const uint8_t* src = buffer + 4 * by * size + 4 * bx;
                // The block must be copied out first, since the halved texels written below can
                // land on it: block (0, 0) overwrites its own corner.
                for (uint32_t row = 0; row < 4; ++row)
                    memcpy(v + 4 * row, src + row * size, 4);
                TerrainTexEncodeLightBlock(v, colour, dst + 16 * (by * across + bx));
                // The next level's texels, over the part already read.
                uint8_t* half = buffer + 2 * by * size + 2 * bx;
                for (uint32_t j = 0; j < 2; ++j)
                    for (uint32_t i = 0; i < 2; ++i) {
                        const uint8_t* q = v + 8 * j + 2 * i;
                        half[j * size + i] = (uint8_t)((q[0] + q[1] + q[4] + q[5]) >> 2);
                    }
            }
        }
    }
}

// Fills part of the light buffer from the decoded shadow image, so TerrainTexShadowPhase must have
// run for this chunk. The stride equals the image width that TerrainTexLightPhase encodes, 256 at
// level 0 and 32 at level 3.
void TerrainTexFillLightRows(Terrain* terrain, TerrainDims chunk, uint32_t level, uint32_t row0, uint32_t rows) {
    TerrainTexState* state = &terrain->tex;
    EnsureBuffers(state);
    const uint32_t n = 8 >> level, stride = CHUNK_SIZE * n;
    const TerrainBlockField<uint8_t>& intensity = terrain->mapMgr.intensity;
    const uint32_t sx = CHUNK_SIZE * chunk.x, sy = CHUNK_SIZE * chunk.y;
    for (uint32_t y = row0; y < row0 + rows && y < CHUNK_SIZE; ++y) {
        for (uint32_t x = 0; x < CHUNK_SIZE; ++x) {
            uint8_t* out = state->lightBuffer.Ptr() + n * y * stride + n * x;
            // Cells in full shadow skip the interpolation and get zero light, which encodes to the
            // highest alpha.
            if (CellFullShadow(terrain, chunk, x, y)) {
                for (uint32_t j = 0; j < n; ++j)
                    memset(out + j * stride, 0, n);
                continue;
            }
            TerrainLightFill fill;
            fill.z = 0;
            // Corners are shared with the next cells, so the last row and column read one sample
            // beyond the chunk.
            fill.a = intensity.At(sx + x, sy + y);
            fill.b = intensity.At(sx + x + 1, sy + y);
            fill.c = intensity.At(sx + x, sy + y + 1);
            fill.d = intensity.At(sx + x + 1, sy + y + 1);
            fill.level = level;
            fill.n = n;
            TerrainTexFillLightCell(fill, state->shadowImage.Ptr(), x, y, out, stride);
        }
    }
}

// Returns false without touching the task when the allowance is too small, so the same step can be
// tried again later.
bool TerrainTexShadowPhase(TerrainTexState* state, Terrain* terrain, TerrainTask* task,
                           TerrainAllowance* allowance) {
    ASSERT_TEXT(task, "task");
    if (*allowance < 300)
        return false;
    *allowance -= 300;
    TerrainTexTaskChunk(terrain, task);
    EnsureBuffers(state);
    const TerrainShadowStore& shadow = terrain->mapMgr.shadow;
    const uint64_t index = (uint64_t)task->y * shadow.gridDims.x + task->x;
    bool decoded = false;
    if (index < shadow.m_count) {
        const TerrainShadowRecord& record = shadow.records[(unsigned)index];
        // A record that points past the stored codes does not decode.
        if ((uint64_t)record.offset + record.bytes <= shadow.m_shadowData.Count())
            decoded = shadow.Decode(task->x, task->y, state->shadowImage.Ptr());
    }
    // Carries on with an image free of shadow, which also wipes whatever a failed decode may have
    // written.
    if (!decoded) {
        memset(state->shadowImage.Ptr(), 0, TERRAIN_SHADOW_IMAGE_BYTES);
        LogMsg(2, L"Shadow decompression failure");
    }
    task->phase = 2;
    task->step = 0;
    return true;
}

bool TerrainTexLightPhase(TerrainTexState* state, Terrain* terrain, TerrainTask* task,
                          TerrainAllowance* allowance) {
    ASSERT_TEXT(task, "task");
    TerrainChunk* chunk = TerrainTexTaskChunk(terrain, task);
    // Read anew on every call, so textureBand must hold still while a task is under way: after a
    // change the encode would read the buffer with the wrong stride.
    const uint32_t level = TerrainTexChunkLevel(chunk);
    if (task->step < LIGHT_ENCODE_STEP) {
        const uint32_t cost = FILL_COST[level] < 1000 ? FILL_COST[level] : 1000;
        if (*allowance < cost)
            return false;
        *allowance -= cost;
        const uint32_t s = task->step;
        ASSERT_TEXT(s < FILL_STEPS[level], "No valid case for switch variable 'task->step'");
        TerrainTexFillLightRows(terrain, {task->x, task->y}, level, FILL_ROWS[0] * s, FILL_ROWS[level]);
        // Level 0 goes from step 0 to 1 and then to the encode step; the other levels go there
        // directly.
        task->step = s + 1 == FILL_STEPS[level] ? LIGHT_ENCODE_STEP : s + 1;
        return true;
    }
    ASSERT_TEXT(task->step < 2 * LIGHT_ENCODE_STEP, "No valid case for switch variable 'task->step'");
    if (*allowance < ENCODE_COST[level])
        return false;
    *allowance -= ENCODE_COST[level];
    // The previous image must have been taken or released by now, or its block would be lost.
    ASSERT_TEXT(!state->m_lightMap, "!m_lightMap");
    const uint32_t size = LIGHT_MAX_DIMS >> level;
    state->lightLevelCount = Log2(size) + 1;
    state->lightDims = size;
    state->m_lightMap = TerrainTexImageAlloc(16, size, state->lightLevelCount, state->lightLevels);
    TerrainTexEncodeLightMap(state->lightBuffer.Ptr(), size, state->colour, state->lightLevels);
    task->step = 0;
    // Full-detail chunks skip the blend and mip phases. TerrainTexStep does not accept phase 5, so
    // its caller has to deal with it.
    task->phase = chunk->FlagTest(CHUNK_FLAG_FULL_DETAIL) ? 5 : 3;
    return true;
}

// Puts the whole mip chain into one zeroed block, so only the returned pointer may be freed. With
// 16-byte blocks and size 8, the four levels take 64 + 16 + 16 + 16 = 112 bytes and start at 0,
// 64, 80 and 96.
void* TerrainTexImageAlloc(uint32_t blockBytes, uint32_t size, uint32_t levelCount, void** levels) {
    size_t total = 0;
    for (uint32_t m = 0; m < levelCount; ++m) {
        const size_t across = (size >> m) / 4 ? (size >> m) / 4 : 1;
        total += across * across * blockBytes;
    }
    uint8_t* bits = static_cast<uint8_t*>(MEM_ALLOC(total, 0));
    memset(bits, 0, total);
    size_t at = 0;
    for (uint32_t m = 0; m < levelCount; ++m) {
        const size_t across = (size >> m) / 4 ? (size >> m) / 4 : 1;
        levels[m] = bits + at;
        at += across * across * blockBytes;
    }
    return bits;
}

// Clearing the pointers makes repeated calls harmless. The level pointers into the freed blocks
// are stale afterwards.
void TerrainTexReleaseImages(TerrainTexState* state) {
    if (state->m_lightMap)
        MemFree(state->m_lightMap);
    state->m_lightMap = nullptr;
    if (state->m_loResBuffer)
        MemFree(state->m_loResBuffer);
    state->m_loResBuffer = nullptr;
}

// Consumes the image: it is freed and its pointer cleared whether or not a texture was made.
HGrTexture TerrainTexTakeImage(void** image, void* const* levels, uint32_t format, uint32_t size,
                               uint32_t levelCount) {
    if (!*image)
        return nullptr;
    const uint32_t dims[2] = {size, size};
    // The texture keeps a copy.
    HGrTexture texture = GrTextureCreate(levels, format, dims, levelCount, 0);
    MemFree(*image);
    *image = nullptr;
    return texture;
}

HGrTexture TerrainGetLightEntry(Terrain* terrainPtr, TerrainDims coord, int32_t* level) {
    ASSERT_TEXT(terrainPtr, "terrainPtr");
    ASSERT_TEXT(terrainPtr->type == TERRAIN_TYPE_CLIENT, "terrainPtr->type == TERRAIN_TYPE_CLIENT");
    ASSERT_TEXT(coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y,
                "coord.x < terrainPtr->dims.x && coord.y < terrainPtr->dims.y");
    // The coordinate is in cells, so a shift by 5 gives the chunk of 32 x 32 cells.
    TerrainChunk* chunk =
        terrainPtr->work ? TerrainChunkGet(&terrainPtr->work->chunkMgr, {coord.x >> 5, coord.y >> 5}) : nullptr;
    if (!chunk) {
        if (level)
            *level = 0;
        return nullptr;
    }
    // Reports the band as stored, without the clamping of TerrainTexChunkLevel.
    if (level)
        *level = chunk->textureBand;
    // The caller gets a handle of its own and has to close it.
    return chunk->lightTexture ? HandleDuplicate(chunk->lightTexture) : nullptr;
}

// ---------------------------------------------------------------------------
// The texture task's image phases.

void TerrainTexStartChunk(Terrain* terrain, TerrainChunk*) {
    // Drops images left by an unfinished chunk, as the light phase asserts that none is held.
    TerrainTexReleaseImages(&terrain->tex);
}

void TerrainTexAbortChunk(Terrain* terrain) {
    TerrainTexReleaseImages(&terrain->tex);
}

// Runs at most one step of the current phase; the phases themselves advance task->phase and
// task->step.
bool TerrainTexStep(Terrain* terrain, TerrainTask* task, TerrainAllowance* allowance) {
    ASSERT_TEXT(task, "task");
    TerrainTexState* state = &terrain->tex;
    switch (task->phase) {
        case 1:
            return TerrainTexShadowPhase(state, terrain, task, allowance);
        case 2:
            return TerrainTexLightPhase(state, terrain, task, allowance);
        case 3:
            return TerrainTexBlendPhase(state, terrain, task, allowance);
        case 4:
            return TerrainTexMipPhase(state, terrain, task, allowance);
        default:
            ASSERT_TEXT(false, "No valid case for switch variable 'task->phase'");
            return false;
    }
}
