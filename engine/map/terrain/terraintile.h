// Ground tiles of a terrain: the tile textures and their files, the tile
// atlas, and the layering of a terrain cell (which tiles and which of their
// quadrants cover it). Game thread only.
//
// A tile file is held in the data archive either as delivered (an image file
// of a 256 x 256 DXT3 image) or in the bloated form: the image as an "attx"
// file with all 9 levels, then a chunked container of type 7 (chunk 1: the
// 128 x 128 variant image as a "dds" file, 4 levels, blocks in the cell
// layout; chunk 2: the 2-byte colour), then the trailer {u32 A, u32 0,
// u32 0x41545458}, A being where the container starts.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/random.h"
#include "base/services/riff.h"
#include "engine/gr/gr.h"

constexpr uint32_t HTILE_TEXEL_CX = 256;
constexpr uint32_t HTILE_TEXEL_CY = 256;
constexpr uint32_t LTILE_TEXEL_CX = 128;
constexpr uint32_t LTILE_TEXEL_CY = 128;
constexpr uint32_t MAP_TILE_MAX_COUNT = 63;
constexpr uint32_t HTILE_LEVELS = 9;
constexpr uint32_t LTILE_LEVELS = 4;
constexpr uint32_t TILE_FILE_TAG = 0x41545458;  // "XTTA"
constexpr uint32_t TILE_LAYER_UNUSED = 0xFFFF0000u;
constexpr uint32_t TILE_LAYER_ROTATED = 0x80000000u;

struct TerrainTileTexture {
    virtual ~TerrainTileTexture();
    TArray<wchar_t> name;       // terminated
    void** loRes = nullptr;     // 128 x 128 DXT3, 4 levels, cell layout
    void** hiRes = nullptr;     // 256 x 256 DXT3, 9 levels; null once in the atlas
    float u = 0.0f, v = 0.0f;   // slot corner in the atlas
    uint16_t colour = 0xFFFF;
};

// The quadrants a corner mask takes: first and second (0xFF: none); a
// rotated quadrant has bit 4 set.
struct TerrainCellQuadrants {
    uint8_t first, second;
};
constexpr uint8_t TILE_QUAD_ROTATED = 0x10;
constexpr uint8_t TILE_QUAD_NONE = 0xFF;
extern const TerrainCellQuadrants g_terrainCellTable[16];

struct TerrainTileAtlas {
    HGrTexture texture = nullptr;
    float nextU = 0.0f, nextV = 0.0f;
    uint32_t posX = 0, posY = 0;  // next free slot
    float blankU = 0.0f, blankV = 0.0f;
    uint32_t dimsX = 0, dimsY = 0;  // slots per row and column
    float slotU = 0.0f, slotV = 0.0f;
    float texelU = 0.0f, texelV = 0.0f;
    float blankCentreU = 0.0f, blankCentreV = 0.0f;
    float extentU = 0.0f, extentV = 0.0f;
    float quadOrigin[4][2] = {};
    TArray<TerrainTileTexture*> tiles;  // the tile list, in list order
};

// ---------------------------------------------------------------------------
// Tile files.

// True when the bytes end in a bloated-form trailer whose container offset
// lies inside the file (0 < A <= E - 12); *offset gets A.
bool TerrainTexFileIsBloated(uint32_t bytes, const void* data, uint32_t* offset);
// Bloats an image file held in memory into buffer (emptied first). False
// when it is no 256 x 256 DXT3 image or an encoding fails.
bool TerrainTexFileBloat(uint32_t bytes, const void* data, TArray<uint8_t>* buffer);
// The download step's conversion of a received tile texture (the bloat
// above; fileId is not read): false when the file is unusable.
bool MapCheckTerrainTexture(uint32_t fileId, uint32_t bytes, const void* data, TArray<uint8_t>* out);
// Writes the variant image (chunk 1) and the colour (chunk 2) of a
// 256 x 256 DXT3 image with all 9 levels.
void TerrainTexFileWriteVariant(HRiff container, void* const* levels);
void TerrainTexFileWriteColor(HRiff container, void* const* levels);
// Reads a bloated file into the tile's images and colour; false (images
// untouched) when it does not hold them.
bool TerrainTexFileRead(TerrainTileTexture* tile, uint32_t bytes, const void* data);

// The solid white tile's images.
void TerrainTileTextureSetSolid(TerrainTileTexture* tile);
TerrainTileTexture* TerrainTileTextureSolid();
// Loads a tile from an open file (null: none); writable: the file may be
// rewritten with its bloated form. Logs and substitutes the solid tile on
// failure.
TerrainTileTexture* TerrainTileTextureCreate(const wchar_t* path, HFile file, bool writable);
// 1 when both images were read, 0 when the solid images were substituted.
uint32_t TerrainTileTextureLoad(TerrainTileTexture* tile, HFile file, bool writable);

// The colour of a 5:6:5 DXT block's texel (0, 0) after the 8-bit expansion,
// packed back to 5:6:5.
uint16_t TerrainTexBlockColour(const uint8_t block[16]);
// 180-degree rotation of a DXT3 block.
void TerrainTexRotateBlock(const uint8_t in[16], uint8_t out[16]);

// ---------------------------------------------------------------------------
// Atlas.
void TerrainTileAtlasReset(TerrainTileAtlas* atlas, uint32_t count);
void TerrainTileAtlasAdd(TerrainTileAtlas* atlas, TerrainTileTexture* tile);
void TerrainTileAtlasDestroy(TerrainTileAtlas* atlas);

// ---------------------------------------------------------------------------
// Cell layering.

// The corner order byte of types T0 .. T3.
uint8_t TerrainTexCornerOrderByte(const uint32_t types[4]);

// A cell's over-layers (tile, corner mask); returns their count (0 .. 4).
struct TerrainOverLayer {
    uint32_t tile, mask;
};
uint32_t TerrainTexOverLayers(const uint32_t tiles[4], const uint32_t types[4], uint8_t order,
                              TerrainOverLayer out[4]);

// The three layer entries of a cell. At most three entries are kept: when a
// cell would need more, the lowest-ranked are dropped and *dropped is set.
void TerrainTexCellEntries(const uint32_t tiles[4], const uint32_t types[4], uint8_t order, uint32_t variant,
                           uint32_t entries[3], bool* dropped);

// Writes layer k's (u, v) into floats 6 + 2k of each of the four vertices
// (stride floats apart) from the entries.
void TerrainTexWriteLayerCoords(const TerrainTileAtlas* atlas, const uint32_t entries[3], float* vertices,
                                uint32_t stride);
