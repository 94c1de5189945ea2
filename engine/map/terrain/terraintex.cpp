// The terrain's tile list and the layering of its cells: the load of the
// tile textures into the atlas, the corner-order cache and the variant
// generator that the near geometry uses.
#include <cstring>
#include <cwchar>

#include "engine/gr/grmatconst.h"

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/map/terrain/terrainlight.h"
#include "engine/map/terrain/terrain_int.h"

// Builds the terrain's tile atlas from a path list, picks the tile layers of each cell, and
// computes the constants for shiny and lit terrain. Loading fills the atlas and the tile colours.
// For a chunk, the corner orders are cached and the generator is seeded, then the cells are
// layered one by one from that shared state. Layering takes its map position from the cached
// chunk, so the cache must be built for the same chunk first. Cells must also be visited in a
// fixed order after seeding, or their variants change.
TerrainTexState::TerrainTexState() {
    random.Seed(0);
    quality = (uint32_t)TerrainGetPref(TERRAIN_PREF_TEXTURE_QUALITY);
}

void TerrainTexSetQuality(TerrainTexState* state, uint32_t quality) {
    state->quality = quality;
}

TerrainTexState::~TerrainTexState() {
    HandleCloseSafe(overlayTexture);
    HandleCloseSafe(blankTexture);
    HandleCloseSafe(shinyTexture);
    TerrainTileAtlasDestroy(&atlas);
    TerrainTexReleaseImages(this);
}

void TerrainTexLoadTiles(TerrainTexState* state, const wchar_t* paths) {
    TerrainTileAtlasDestroy(&state->atlas);
    state->tileColors.SetCount(0, 0);
    uint32_t count = 0;
    const wchar_t* list[MAP_TILE_MAX_COUNT];
    // The paths are zero-terminated strings laid end to end, closed by an empty one; null counts
    // as an empty list. Only pointers are kept, so the buffer has to outlive this call.
    for (const wchar_t* p = paths; p && *p; p += wcslen(p) + 1) {
        if (count == MAP_TILE_MAX_COUNT) {
            LogMsg(2, L"Terrain lists more than %u tile textures; the rest are ignored.", MAP_TILE_MAX_COUNT);
            break;
        }
        list[count++] = p;
    }
    // Tiles come from the data archive only: a tile named by map data never
    // opens (nor rewrites) a disk file.
    HFile files[MAP_TILE_MAX_COUNT] = {};
    bool writable[MAP_TILE_MAX_COUNT] = {};
    for (uint32_t i = 0; i < count; ++i) {
        // A rejected path keeps its index with a null file. Its tile is still created below, so
        // later tiles don't shift against the ids in the map.
        if (!ExtractArchiveFileId(list[i], nullptr)) {
            LogMsg(2, L"Terrain texture '%s' is not an archive file.", list[i]);
            continue;
        }
        // Reading is tried first, so a path that can't be read is never opened for writing. A file
        // that refuses write access keeps its read handle.
        HFile reader = FileHandleOpen(list[i], FILE_OPEN_READ);
        if (!reader)
            continue;
        HFile both = FileHandleOpen(list[i], FILE_OPEN_READ | FILE_OPEN_WRITE);
        if (both) {
            HandleClose(reader);
            files[i] = both;
            writable[i] = true;
        } else {
            files[i] = reader;
        }
    }
    // An empty list still gets one slot, filled by a solid tile, while the tile colours stay
    // empty.
    const uint32_t slots = count ? count : 1;
    TerrainTileAtlasReset(&state->atlas, slots);
    state->atlas.tiles.SetCount(0, 0);
    if (!count) {
        TerrainTileTexture* tile = TerrainTileTextureSolid();
        state->atlas.tiles.Add(tile);
        TerrainTileAtlasAdd(&state->atlas, tile);
    }
    state->tileColors.SetCount(count, count);
    for (uint32_t i = 0; i < count; ++i) {
        TerrainTileTexture* tile = TerrainTileTextureCreate(list[i], files[i], writable[i]);
        state->atlas.tiles.Add(tile);
        TerrainTileAtlasAdd(&state->atlas, tile);
        state->tileColors[i] = tile->colour;
    }
    for (uint32_t i = 0; i < count; ++i)
        HandleCloseSafe(files[i]);
}

void TerrainTexBuildCornerOrder(TerrainTexState* state, const Terrain* terrain, TerrainDims chunk) {
    // Chunk coordinates are the whole cache key: a repeat call for the same chunk returns at once,
    // without looking at the terrain again.
    if (state->cornerX == chunk.x && state->cornerY == chunk.y)
        return;
    const TerrainMapMgr& map = terrain->mapMgr;
    ASSERT_TEXT(map.tiles.Count(), "tileTypes");
    const uint32_t tileCount = map.tiles.Count();
    auto type = [&](uint32_t x, uint32_t y) -> uint32_t {
        // A tile id past the end of the tile list counts as type 0 instead of indexing out of
        // range.
        const uint32_t id = map.tileIds.At(x, y);
        return id < tileCount ? map.tiles[id] : 0u;
    };
    for (uint32_t y = 0; y < CHUNK_SIZE; ++y) {
        for (uint32_t x = 0; x < CHUNK_SIZE; ++x) {
            const uint32_t sx = CHUNK_SIZE * chunk.x + x, sy = CHUNK_SIZE * chunk.y + y;
            // Corner k adds bit 0 to x and bit 1 to y. The last column and row read corners shared
            // with the next chunk.
            const uint32_t types[4] = {type(sx, sy), type(sx + 1, sy), type(sx, sy + 1), type(sx + 1, sy + 1)};
            state->cornerOrder[CHUNK_SIZE * y + x] = TerrainTexCornerOrderByte(types);
        }
    }
    state->cornerX = chunk.x;
    state->cornerY = chunk.y;
}

void TerrainTexSeedVariants(TerrainTexState* state, TerrainDims chunk) {
    // The same chunk always restarts the same sequence; chunk (2, 3) seeds 0x20003.
    state->random.Seed(chunk.x << 16 ^ chunk.y);
}

void TerrainTexCellLayers(TerrainTexState* state, const Terrain* terrain, uint32_t x, uint32_t y,
                          float* vertices, uint32_t stride) {
    const TerrainMapMgr& map = terrain->mapMgr;
    const uint32_t sx = CHUNK_SIZE * state->cornerX + x, sy = CHUNK_SIZE * state->cornerY + y;
    const uint32_t tileCount = map.tiles.Count();
    uint32_t tiles[4], types[4];
    const uint32_t at[4][2] = {{sx, sy}, {sx + 1, sy}, {sx, sy + 1}, {sx + 1, sy + 1}};
    for (uint32_t k = 0; k < 4; ++k) {
        tiles[k] = map.tileIds.At(at[k][0], at[k][1]);
        types[k] = tiles[k] < tileCount ? map.tiles[tiles[k]] : 0u;
    }
    uint32_t variant = 0;
    // Each cell has two bits, four cells to a byte, lowest bits first. With dimsX 32, cell (6, 1)
    // reads byte 8 + 1 = 9 and shifts by 4. Cells outside the stored bits keep variant 0.
    const uint32_t row = map.tileBits.dimsX / 4;
    if (sx < map.tileBits.dimsX && sy < map.tileBits.dimsY && row * sy + sx / 4 < map.tileBits.bytes.Count())
        variant = map.tileBits.bytes[row * sy + sx / 4] >> 2 * (sx % 4) & 3;
    // Drawn even when the map sets a variant, so that editing one cell's bits doesn't alter the
    // draws of the cells after it.
    const uint32_t drawn = state->random.Next() & 3;
    if (!variant)
        variant = drawn;
    uint32_t entries[3];
    bool dropped = false;
    TerrainTexCellEntries(tiles, types, state->cornerOrder[CHUNK_SIZE * y + x], variant, entries, &dropped);
    // Logged once per state, since many cells may overflow.
    if (dropped && !state->layersDropped) {
        state->layersDropped = true;
        LogMsg(2, L"Terrain cell (%u, %u) needs more than three tile layers; the lowest are left out.", sx, sy);
    }
    TerrainTexWriteLayerCoords(&state->atlas, entries, vertices, stride);
}

// ---------------------------------------------------------------------------
// Shader constants and light colour.

const char* const g_terrainShinyConstantNames[6] = {"trnShinyScale", "trnNScale", "trnShinyHeight",
                                                    "trnShinyStrength", "trnConst0", "trnShinyStep"};

void TerrainTexShinyConstants(const TerrainTexState* state, float out[6][4]) {
    // A zero scale or height gives a zero constant instead of a division by zero. A scale of 64
    // gives 0.015625, a height of 50 gives -0.01.
    const float scale = state->shinyScale != 0.0f ? 1.0f / state->shinyScale : 0.0f;
    const float height = state->shinyHeight != 0.0f ? -1.0f / (2.0f * state->shinyHeight) : 0.0f;
    // Rows follow the order of the constant names, which are paired with them by index.
    const float values[6][4] = {
        {scale, scale, scale, scale},
        {state->nScale, 0.0f, 0.0f, 0.0f},
        {height, 0.0f, 0.0f, 0.0f},
        {state->shinyStrength, state->shinyStrength, state->shinyStrength, state->shinyStrength},
        {1.0f, 0.0f, 0.0f, 0.0f},
        {-0.472f, 17.857141f, -2.0f, 3.0f},
    };
    memcpy(out, values, sizeof(values));
}

void TerrainTexSetShiny(TerrainTexState* state, const wchar_t* path, float strength, float scale, float nScale,
                        float height) {
    HandleCloseSafe(state->shinyTexture);
    state->shinyStrength = strength;
    state->shinyScale = scale;
    state->nScale = nScale;
    state->shinyHeight = height;
    // Loaded from the archive without waiting.
    state->shinyTexture = path ? GrTextureCreateFromFile(path, 0) : nullptr;
    state->hasShinyTexture = state->shinyTexture ? 1 : 0;
    // Without a default device the values stay in the state only; the call has to be repeated once
    // a device exists.
    if (!GrDeviceHasDefault())
        return;
    float values[6][4];
    TerrainTexShinyConstants(state, values);
    for (uint32_t i = 0; i < 6; ++i)
        GrDeviceSetConstant(nullptr, GrMaterialConstGet(g_terrainShinyConstantNames[i]), values[i]);
}

uint32_t TerrainTexLightColorPack(uint8_t b0, uint8_t b1, uint8_t b2) {
    uint32_t b[3] = {b0, b1, b2};
    // Colours whose brightest channel exceeds 0.15 are scaled down to it, keeping their hue;
    // darker ones, black included, pass unchanged. For bytes (0, 0, 255) the last becomes 38.
    const uint32_t top = b0 > b1 ? (b0 > b2 ? b0 : b2) : (b1 > b2 ? b1 : b2);
    const float m = (float)top / 255.0f;
    if (m > 0.15f)
        for (uint32_t& v : b)
            v = MathRoundToUnsigned((float)v * (0.15f / m));
    // The last byte is red and the first blue. Adding 128 rounds to nearest: 38 becomes 5 of 31,
    // so that example packs to 0x2800, repeated in both halves as 0x28002800.
    const uint32_t red = (b[2] * 31 + 128) / 255, green = (b[1] * 63 + 128) / 255, blue = (b[0] * 31 + 128) / 255;
    const uint32_t c = red << 11 | green << 5 | blue;
    return c | c << 16;
}

void TerrainTexLightingConstants(uint32_t diffuseColor, float diffuseIntensity, uint32_t ambientColor,
                                 float ambientIntensity, float directionZ, float ambient[4],
                                 float diffusePlusAmbient[4]) {
    const float w = directionZ * diffuseIntensity;
    for (uint32_t ch = 0; ch < 3; ++ch) {
        const uint32_t shift = 16 - 8 * ch;  // red, green, blue
        const float d = (float)(diffuseColor >> shift & 0xFF) / 255.0f;
        const float a = (float)(ambientColor >> shift & 0xFF) / 255.0f * ambientIntensity;
        const float sum = a + w * d;
        ambient[ch] = a;
        // Only the sum is capped: ambient 0.25 plus weighted diffuse 0.8 gives 1, while the
        // ambient output stays 0.25.
        diffusePlusAmbient[ch] = sum < 1.0f ? sum : 1.0f;
    }
    ambient[3] = diffusePlusAmbient[3] = 1.0f;
}
