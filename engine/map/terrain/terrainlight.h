// The images a chunk's texture task makes: its light map (phases 1 and 2:
// shadow bits and light texels encoded as DXT5, alpha the darkness) and a
// far chunk's low-resolution colour texture (phases 3 and 4: DXT1 blended
// block by block from the tiles' variant images, then mip-mapped). Only the
// terrain's files include this header. Game thread only.
#pragma once

#include <cstdint>

#include "engine/gr/gr.h"
#include "engine/map/terrain/terrain_int.h"
#include "engine/map/terrain/terrainchunk.h"

// The texture levels of a chunk's images (light maps and low-resolution
// textures alike).
constexpr uint32_t TERRAIN_TEX_LEVELS = 4;
// The chunk a texture task works on (its coordinates checked against the
// chunk grid), and the level of its images: its texture band within
// 0 .. TERRAIN_TEX_LEVELS - 1.
TerrainChunk* TerrainTexTaskChunk(Terrain* terrain, const TerrainTask* task);
uint32_t TerrainTexChunkLevel(const TerrainChunk* chunk);

// ---------------------------------------------------------------------------
// Light maps.

// What a texel filler is handed for one cell: the shadow value z, the corner
// intensities a (x, y), b (x + 1, y), c (x, y + 1), d (x + 1, y + 1), the
// level (0 .. 3) and its n = 8 >> level texels per cell side.
struct TerrainLightFill {
    uint32_t z;
    uint32_t a, b, c, d;
    uint32_t level, n;
};
// Texel (i, j) of a cell before shadowing.
void TerrainTexLightTexel(const TerrainLightFill& fill, uint32_t i, uint32_t j, uint32_t* texel);
// The n x n texels of cell (x, y) of the chunk, shadowed by the shadow image,
// at out with the row stride.
void TerrainTexFillLightCell(const TerrainLightFill& fill, const uint8_t* shadowImage, uint32_t x, uint32_t y,
                             uint8_t* out, uint32_t stride);
// Cell rows row0 .. row0 + rows - 1 of a chunk into the terrain's light buffer.
void TerrainTexFillLightRows(Terrain* terrain, TerrainDims chunk, uint32_t level, uint32_t row0, uint32_t rows);
// One DXT5 block of 16 light values (row by row): alphas 255 - min and
// 255 - max, the colour half the light-map colour.
void TerrainTexEncodeLightBlock(const uint8_t values[16], uint32_t colour, uint8_t out[16]);
// Every mip level of a size x size light buffer (row stride size) into the
// DXT5 levels; the buffer is overwritten by the smaller levels' texels.
void TerrainTexEncodeLightMap(uint8_t* buffer, uint32_t size, uint32_t colour, void* const* levels);
// Phase 1 (cost 300) and phase 2 (fill steps, then the encoding).
bool TerrainTexShadowPhase(TerrainTexState* state, Terrain* terrain, TerrainTask* task,
                           TerrainAllowance* allowance);
bool TerrainTexLightPhase(TerrainTexState* state, Terrain* terrain, TerrainTask* task,
                          TerrainAllowance* allowance);
// The light texture of the chunk holding a sample (a new handle, or null when
// the chunk has none or is not loaded); *level gets its texture band (0
// without a chunk).
HGrTexture TerrainGetLightEntry(Terrain* terrainPtr, TerrainDims coord, int32_t* level);

// ---------------------------------------------------------------------------
// Low-resolution chunk textures.

// One DXT1 block from a DXT3 base and two DXT3 layers.
void TerrainTexCombineBlocks(const uint8_t* b0, const uint8_t* b1, const uint8_t* b2, uint8_t out[8]);
// One DXT1 block from a 2 x 2 group (top-left, top-right, bottom-left,
// bottom-right).
void TerrainTexDownsampleBlocks(const uint8_t* const blocks[4], uint8_t out[8]);
// The DXT1 encoding of 16 texels (R 0..31, G 0..63, B 0..31; row by row).
void TerrainTexEncodeColorBlock(const uint8_t texels[16][3], uint8_t out[8]);
// One cell at absolute level L (0 .. 3): w x w blocks, w = 8 >> L, at out
// whose block rows are rowBlocks blocks apart.
void TerrainTexBlendCell(TerrainTexState* state, const Terrain* terrain, uint32_t level, const uint32_t tiles[4],
                         uint8_t order, uint32_t variant, uint8_t* out, uint32_t rowBlocks);
// Phase 3 (cell rows per call by level) and phase 4 (the smaller levels).
bool TerrainTexBlendPhase(TerrainTexState* state, Terrain* terrain, TerrainTask* task,
                          TerrainAllowance* allowance);
bool TerrainTexMipPhase(TerrainTexState* state, Terrain* terrain, TerrainTask* task,
                        TerrainAllowance* allowance);

// Frees whatever images a cancelled or finished task still holds.
void TerrainTexReleaseImages(TerrainTexState* state);
// A zeroed DXT image of size x size texels with levelCount levels
// (blockBytes a block); levels gets each level's address. Freed with
// MemFree (TerrainTexReleaseImages for the task's images).
void* TerrainTexImageAlloc(uint32_t blockBytes, uint32_t size, uint32_t levelCount, void** levels);
// A texture made from the image, which is freed; null without one.
HGrTexture TerrainTexTakeImage(void** image, void* const* levels, uint32_t format, uint32_t size,
                               uint32_t levelCount);
