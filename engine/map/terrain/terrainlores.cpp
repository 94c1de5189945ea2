// Low-resolution chunk textures: a far chunk's DXT1 colour image composed
// block by block from the DXT3 variant images of its tiles (texture phase
// 3) and mip-mapped by downsampling DXT1 blocks (phase 4), without ever
// decompressing a whole image. Game thread only.
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/img/imgfmt.h"
#include "engine/map/terrain/terrainlight.h"

namespace {

constexpr uint32_t TILE_LEVELS = TERRAIN_TEX_LEVELS;
// The image edge in texels for a chunk at level 0: 32 cells of 8 blocks of 4 texels. A chunk at
// level l0 starts from this size shifted right by l0.
constexpr uint32_t LORES_MAX_DIMS = 1024;
// Cell rows blended in one task step, by level. Each entry divides the 32 rows of a chunk, so a
// level ends exactly on a step: 32 steps at level 0, one at level 3.
constexpr uint32_t BLEND_ROWS[TILE_LEVELS] = {1, 4, 16, 32};
// Cost of a block in 1/1024 of an allowance unit, by level.
constexpr uint32_t BLEND_COST[TILE_LEVELS] = {700, 748, 983, 1147};
constexpr uint32_t MIP_COST = 265;
// Indexed by the variant 0 to 3: the cell of the tile image that the base layer is read from, in
// the numbering that an over-layer's mask uses.
constexpr uint8_t BASE_CELL[4] = {12, 2, 5, 8};
// Stands for an absent over-layer: its alpha half is all 0, so the combiner takes it as fully
// clear.
const uint8_t s_emptyBlock[16] = {};

// The smallest k with 2^k >= n; 0 and 1 both give 0. n may be at most 2^31, or the shift would
// leave the type's width.
uint32_t TerrainLoResLog2(uint32_t n) {
    uint32_t k = 0;
    while ((1u << k) < n)
        ++k;
    return k;
}

// The first 8 bytes of a DXT3 block hold sixteen 4-bit alphas, so 0xFF throughout means all texels
// opaque and 0 all clear.
bool AlphaAll(const uint8_t* block, uint8_t value) {
    for (uint32_t i = 0; i < 8; ++i)
        if (block[i] != value)
            return false;
    return true;
}

// The 16 texels of a colour half (always the four-colour palette).
void DecodeColours(const uint8_t* half, uint8_t texels[16][3]) {
    const uint32_t c[2] = {(uint32_t)half[0] | (uint32_t)half[1] << 8, (uint32_t)half[2] | (uint32_t)half[3] << 8};
    uint32_t palette[4][3];
    // Channels stay in their 5, 6 and 5 bit widths. Blending, averaging and encoding work on these
    // values, so nothing is rescaled on the way back.
    for (uint32_t i = 0; i < 2; ++i) {
        palette[i][0] = c[i] >> 11;
        palette[i][1] = c[i] >> 5 & 63;
        palette[i][2] = c[i] & 31;
    }
    for (uint32_t ch = 0; ch < 3; ++ch) {
        // The added 1 rounds thirds to the nearest: ends 31 and 0 give (62 + 0 + 1) / 3 = 21 and
        // (31 + 0 + 1) / 3 = 10.
        palette[2][ch] = (2 * palette[0][ch] + palette[1][ch] + 1) / 3;
        palette[3][ch] = (palette[0][ch] + 2 * palette[1][ch] + 1) / 3;
    }
    const uint32_t codes =
        (uint32_t)half[4] | (uint32_t)half[5] << 8 | (uint32_t)half[6] << 16 | (uint32_t)half[7] << 24;
    for (uint32_t p = 0; p < 16; ++p) {
        const uint32_t* e = palette[codes >> (2 * p) & 3];
        texels[p][0] = (uint8_t)e[0];
        texels[p][1] = (uint8_t)e[1];
        texels[p][2] = (uint8_t)e[2];
    }
}

// Brightness measure that orders texels in the encoder. Green counts up to 63 and red and blue up
// to 31, so the largest key is 93 + 315 + 31 = 439.
uint32_t Key(const uint8_t t[3]) {
    return 3u * t[0] + 5u * t[1] + t[2];
}

// The tile of the tile list that a tile id names; ids past the list fall
// to the solid tile.
const TerrainTileTexture* TileOf(const TerrainTexState* state, uint32_t id) {
    // An empty entry or a tile without a low-resolution image is passed over too, since the caller
    // indexes loRes without a check.
    if (id < state->atlas.tiles.Count() && state->atlas.tiles[id] && state->atlas.tiles[id]->loRes)
        return state->atlas.tiles[id];
    return TerrainTileTextureSolid();
}

}  // namespace

// Takes the darkest and brightest texels by Key as the two end colours, then gives each texel a
// palette code from its key's distance to the darkest. Channels must lie within 31, 63 and 31, as
// they are packed unmasked.
void TerrainTexEncodeColorBlock(const uint8_t texels[16][3], uint8_t out[8]) {
    // Column order: column 0 rows 0 .. 3 first.
    uint32_t dark = 0, bright = 0;
    uint32_t darkKey = 0xFFFFFFFFu, brightKey = 0;
    bool first = true;
    for (uint32_t col = 0; col < 4; ++col) {
        for (uint32_t row = 0; row < 4; ++row) {
            const uint32_t p = 4 * row + col;
            const uint32_t k = Key(texels[p]);
            // On equal keys the dark end keeps the first texel in column order and the bright end
            // takes the last, so the visiting order affects the output.
            if (k < darkKey) {
                darkKey = k;
                dark = p;
            }
            if (first || k >= brightKey) {
                brightKey = k;
                bright = p;
                first = false;
            }
        }
    }
    const uint32_t j = (uint32_t)texels[dark][0] << 11 | (uint32_t)texels[dark][1] << 5 | texels[dark][2];
    const uint32_t kk = (uint32_t)texels[bright][0] << 11 | (uint32_t)texels[bright][1] << 5 | texels[bright][2];
    const uint32_t range = brightKey - darkKey;
    uint32_t q = 1, h = 0x8000;
    if (range) {
        // q is three steps over the key range in 16.16 fixed point, and h is half a step in key
        // units, for rounding. With range 30, q = 6553 and h = 5: distance 10 gives 15 * 6553 >>
        // 16 = 1, distance 30 gives 35 * 6553 >> 16 = 3. A range of 0 skips the division and puts
        // all texels on step 0.
        q = 0x30000 / range;
        q = q < 0xFFFF ? q : 0xFFFF;
        h = 0x8000 / q;
        h = h >= 0x10000 ? 0xFFFF : h;
    }
    // Translate steps from dark to bright into DXT1 codes, where 0 and 1 are the ends and 2 and 3
    // the mixes nearer to each. DOWN serves a dark end stored first, UP one stored second.
    static const uint8_t CODES_DOWN[4] = {0, 2, 3, 1};
    static const uint8_t CODES_UP[4] = {1, 3, 2, 0};
    const uint8_t* codes = j >= kk ? CODES_DOWN : CODES_UP;
    // The larger packed colour goes first because DXT1 reads c0 > c1 as the four-colour palette.
    // Equal ends mean a key range of 0, so just code 0 occurs, which is c0 in the other mode as
    // well.
    const uint32_t c0 = j >= kk ? j : kk, c1 = j >= kk ? kk : j;
    uint32_t bits = 0;
    for (uint32_t p = 0; p < 16; ++p) {
        uint32_t v = (uint32_t)(((uint64_t)(Key(texels[p]) - darkKey + h) * q) >> 16);
        v = v > 255 ? 255 : v;
        bits |= (uint32_t)codes[v & 3] << (2 * p);
    }
    out[0] = (uint8_t)c0;
    out[1] = (uint8_t)(c0 >> 8);
    out[2] = (uint8_t)c1;
    out[3] = (uint8_t)(c1 >> 8);
    for (uint32_t i = 0; i < 4; ++i)
        out[4 + i] = (uint8_t)(bits >> (8 * i));
}

// Lays b1 and then b2 over b0, whose alpha is ignored. Where one layer alone decides the result,
// its colour half is copied as it is, which saves the decoding and the loss of a second encoding.
void TerrainTexCombineBlocks(const uint8_t* b0, const uint8_t* b1, const uint8_t* b2, uint8_t out[8]) {
    const bool opaque1 = AlphaAll(b1, 0xFF), clear1 = AlphaAll(b1, 0);
    if (AlphaAll(b2, 0xFF)) {
        memcpy(out, b2 + 8, 8);
        return;
    }
    const uint8_t* blocks[3] = {b0, b1, b2};
    uint32_t start = 0, end = 2;
    if (AlphaAll(b2, 0)) {
        if (opaque1) {
            memcpy(out, b1 + 8, 8);
            return;
        }
        if (clear1) {
            memcpy(out, b0 + 8, 8);
            return;
        }
        end = 1;
    } else if (opaque1) {
        // An opaque middle layer hides b0, so blending starts from b1.
        start = 1;
    }
    uint8_t texels[16][3];
    DecodeColours(blocks[start] + 8, texels);
    for (uint32_t k = start + 1; k <= end; ++k) {
        const uint8_t* block = blocks[k];
        if (AlphaAll(block, 0))
            continue;
        uint8_t layer[16][3];
        DecodeColours(block + 8, layer);
        for (uint32_t p = 0; p < 16; ++p) {
            // Two texels share a byte, the even one in the low nibble; times 17 widens 0..15 to
            // 0..255. Multiplying by 258 and shifting by 16 stands in for the division by 255:
            // nibble 8 over black with layer value 31 gives 136 * 31 * 258 >> 16 = 16.
            const uint32_t alpha = 17u * (block[p / 2] >> (4 * (p & 1)) & 15);
            for (uint32_t ch = 0; ch < 3; ++ch)
                texels[p][ch] = (uint8_t)(((alpha * layer[p][ch] + (255 - alpha) * texels[p][ch]) * 258) >> 16);
        }
    }
    TerrainTexEncodeColorBlock(texels, out);
}

// Takes colour halves of 8 bytes, in the order top left, top right, bottom left, bottom right, and
// makes one block of the halved image.
void TerrainTexDownsampleBlocks(const uint8_t* const blocks[4], uint8_t out[8]) {
    uint8_t source[4][16][3];
    for (uint32_t b = 0; b < 4; ++b)
        DecodeColours(blocks[b], source[b]);
    uint8_t texels[16][3];
    for (uint32_t j = 0; j < 4; ++j) {
        for (uint32_t i = 0; i < 4; ++i) {
            // Picks the source block by quadrant, then the 2 x 2 texels inside it: i = 3, j = 1
            // reads block 1, texels 10, 11, 14 and 15.
            const uint8_t(*s)[3] = source[(j / 2) * 2 + i / 2];
            const uint32_t x = 2 * (i % 2), y = 2 * (j % 2);
            for (uint32_t ch = 0; ch < 3; ++ch) {
                const uint32_t sum = s[4 * y + x][ch] + s[4 * y + x + 1][ch] + s[4 * (y + 1) + x][ch] +
                                     s[4 * (y + 1) + x + 1][ch];
                texels[4 * j + i][ch] = (uint8_t)(sum >> 2);
            }
        }
    }
    TerrainTexEncodeColorBlock(texels, out);
}

// Writes the w x w blocks of one cell at out, whose block rows lie rowBlocks apart. It takes one
// number from state->random per call, so the order of calls decides the drawn variants.
void TerrainTexBlendCell(TerrainTexState* state, const Terrain* terrain, uint32_t level, const uint32_t tiles[4],
                         uint8_t order, uint32_t variant, uint8_t* out, uint32_t rowBlocks) {
    ASSERT_TEXT(level < TILE_LEVELS, "level < TILE_LEVELS");
    const uint32_t tileCount = terrain->mapMgr.tiles.Count();
    uint32_t types[4];
    for (uint32_t k = 0; k < 4; ++k)
        types[k] = tiles[k] < tileCount ? terrain->mapMgr.tiles[tiles[k]] : 0u;
    // The layer rule draws a variant for every cell, used when the map
    // gives none.
    const uint32_t drawn = state->random.Next() & 3;
    // A variant of 0 means that the map names none.
    const uint32_t v = variant ? variant & 3 : drawn;
    TerrainOverLayer layers[4];
    uint32_t count = TerrainTexOverLayers(tiles, types, order, layers);
    uint32_t firstLayer = 0;
    if (count > 2) {
        // As on near chunks: the two highest-ranked over-layers stay.
        firstLayer = count - 2;
        if (!state->layersDropped) {
            state->layersDropped = true;
            LogMsg(2, L"Terrain cell needs more than three tile layers; the lowest are left out.");
        }
    }
    const uint32_t w = 8 >> level;
    const uint32_t cellBlocks = w * w;
    const uint8_t* source[3];
    uint32_t advance[3];
    const TerrainTileTexture* base = TileOf(state, tiles[order & 3]);
    // A cell's blocks lie together, 16 bytes each: at level 1 with v = 0 the base starts at 16 *
    // 12 * 16 = 3072. The sources therefore advance linearly while the output jumps by rows.
    source[0] = (const uint8_t*)base->loRes[level] + 16 * BASE_CELL[v] * cellBlocks;
    advance[0] = 16;
    for (uint32_t k = 0; k < 2; ++k) {
        if (firstLayer + k < count) {
            const TerrainOverLayer& layer = layers[firstLayer + k];
            source[1 + k] = (const uint8_t*)TileOf(state, layer.tile)->loRes[level] + 16 * (layer.mask & 15) * cellBlocks;
            advance[1 + k] = 16;
        } else {
            source[1 + k] = s_emptyBlock;
            advance[1 + k] = 0;
        }
    }
    for (uint32_t by = 0; by < w; ++by) {
        for (uint32_t bx = 0; bx < w; ++bx) {
            TerrainTexCombineBlocks(source[0], source[1], source[2], out + 8 * (by * rowBlocks + bx));
            for (uint32_t k = 0; k < 3; ++k)
                source[k] += advance[k];
        }
    }
}

// Does one step of a few cell rows. Returns false, with task and allowance untouched, when the
// allowance is too small; otherwise pays, blends and moves the task on.
bool TerrainTexBlendPhase(TerrainTexState* state, Terrain* terrain, TerrainTask* task,
                          TerrainAllowance* allowance) {
    ASSERT_TEXT(task, "task");
    TerrainChunk* chunk = TerrainTexTaskChunk(terrain, task);
    const uint32_t l0 = TerrainTexChunkLevel(chunk);
    // The step packs the level's offset from l0 in the high half and the next cell row in the low
    // half.
    const uint32_t offset = task->step >> 16, r0 = task->step & 0xFFFF;
    const uint32_t level = l0 + offset;
    ASSERT_TEXT(level < TILE_LEVELS, "level < TILE_LEVELS");
    const uint32_t w = 8 >> level;
    const uint32_t rows = BLEND_ROWS[level];
    uint32_t cost = (BLEND_COST[level] * (32 * w * w) * rows) >> 10;
    // The cap keeps one step affordable: level 0 comes to 700 * 2048 >> 10 = 1400 and is charged
    // 1000.
    cost = cost < 1000 ? cost : 1000;
    if (*allowance < cost)
        return false;
    *allowance -= cost;
    const TerrainDims coord = {task->x, task->y};
    TerrainTexBuildCornerOrder(state, terrain, coord);
    // Step 0 occurs just at the first row of the first level, so the image for all levels is
    // allocated once here. The previous buffer must be gone by then.
    if (task->step == 0) {
        TerrainTexSeedVariants(state, coord);
        ASSERT_TEXT(!state->m_loResBuffer, "!m_loResBuffer");
        const uint32_t size = LORES_MAX_DIMS >> l0;
        state->loResDims = size;
        // Down to one texel: 1024 gives 11 levels, 128 gives 8.
        state->loResLevelCount = TerrainLoResLog2(size) + 1;
        state->m_loResBuffer = TerrainTexImageAlloc(8, size, state->loResLevelCount, state->loResLevels);
    }
    const TerrainMapMgr& map = terrain->mapMgr;
    const uint32_t rowBlocks = CHUNK_SIZE * w;
    uint8_t* image = (uint8_t*)state->loResLevels[offset];
    const uint32_t bitsRow = map.tileBits.dimsX / 4;
    for (uint32_t r = r0; r < r0 + rows && r < CHUNK_SIZE; ++r) {
        for (uint32_t x = 0; x < CHUNK_SIZE; ++x) {
            const uint32_t sx = CHUNK_SIZE * task->x + x, sy = CHUNK_SIZE * task->y + r;
            // A cell's corners are shared with its neighbours, so the last column and row read one
            // entry beyond the chunk.
            const uint32_t tiles[4] = {map.tileIds.At(sx, sy), map.tileIds.At(sx + 1, sy), map.tileIds.At(sx, sy + 1),
                                       map.tileIds.At(sx + 1, sy + 1)};
            uint32_t variant = 0;
            // Four 2-bit variants a byte: sx = 6 is byte 1, shifted by 4. Cells outside the stored
            // bits keep 0 and take the drawn variant.
            if (sx < map.tileBits.dimsX && sy < map.tileBits.dimsY && bitsRow * sy + sx / 4 < map.tileBits.bytes.Count())
                variant = map.tileBits.bytes[bitsRow * sy + sx / 4] >> 2 * (sx % 4) & 3;
            TerrainTexBlendCell(state, terrain, level, tiles, state->cornerOrder[CHUNK_SIZE * r + x], variant,
                                image + 8 * (w * r * rowBlocks + w * x), rowBlocks);
        }
    }
    if (r0 + rows < CHUNK_SIZE) {
        task->step = (r0 + rows) | offset << 16;
    } else {
        // Seeded again so that the next level starts its draws as this one did. With one draw per
        // cell in the same order, a cell keeps its variant across levels.
        TerrainTexSeedVariants(state, coord);
        // Tile images end at this level; the smaller ones come from the mip phase.
        if (level == TILE_LEVELS - 1) {
            task->phase = 4;
            task->step = 0;
        } else {
            task->step = (offset + 1) << 16;
        }
    }
    return true;
}

// Fills all remaining levels in a single step, or returns false with nothing changed if the
// allowance is short. Needs the buffer that the blend phase allocated and filled.
bool TerrainTexMipPhase(TerrainTexState* state, Terrain* terrain, TerrainTask* task,
                        TerrainAllowance* allowance) {
    ASSERT_TEXT(task, "task");
    if (*allowance < MIP_COST)
        return false;
    *allowance -= MIP_COST;
    TerrainChunk* chunk = TerrainTexTaskChunk(terrain, task);
    ASSERT_TEXT(state->m_loResBuffer, "m_loResBuffer");
    const uint32_t l0 = TerrainTexChunkLevel(chunk);
    const uint32_t size = LORES_MAX_DIMS >> l0;
    // Starts at the first level the blend phase left out and goes upwards, since each level reads
    // the one before. With l0 = 1 the size is 512, offsets 0 to 2 are blended and k runs from 3 to
    // 9.
    for (uint32_t k = TILE_LEVELS - l0; k <= TerrainLoResLog2(size); ++k) {
        const uint32_t srcSize = size >> (k - 1);
        // Images under 4 texels still occupy one block.
        const uint32_t srcBlocks = srcSize / 4 ? srcSize / 4 : 1;
        const uint32_t dstBlocks = srcBlocks / 2 ? srcBlocks / 2 : 1;
        const uint8_t* src = (const uint8_t*)state->loResLevels[k - 1];
        uint8_t* dst = (uint8_t*)state->loResLevels[k];
        for (uint32_t by = 0; by < dstBlocks; ++by) {
            for (uint32_t bx = 0; bx < dstBlocks; ++bx) {
                // A source level of one block stands in for all four.
                const uint32_t x0 = 2 * bx < srcBlocks ? 2 * bx : srcBlocks - 1;
                // With one source block all four indices become 0. The halved image is then
                // repeated in each quarter of the new block, so its top-left texels hold the right
                // averages for the next level.
                const uint32_t x1 = 2 * bx + 1 < srcBlocks ? 2 * bx + 1 : srcBlocks - 1;
                const uint32_t y0 = 2 * by < srcBlocks ? 2 * by : srcBlocks - 1;
                const uint32_t y1 = 2 * by + 1 < srcBlocks ? 2 * by + 1 : srcBlocks - 1;
                const uint8_t* const quad[4] = {src + 8 * (y0 * srcBlocks + x0), src + 8 * (y0 * srcBlocks + x1),
                                                src + 8 * (y1 * srcBlocks + x0), src + 8 * (y1 * srcBlocks + x1)};
                TerrainTexDownsampleBlocks(quad, dst + 8 * (by * dstBlocks + bx));
            }
        }
    }
    // The buffer stays allocated in the state for the phase that follows.
    task->phase = 5;
    task->step = 0;
    return true;
}
