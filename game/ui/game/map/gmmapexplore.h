// The exploration mask of the world map: the character's explored cells
// (one bit per cell of 32 x 32 world-map units, row by row) turned into
// the explored fraction of every cell corner, the alpha blocks of the
// satellite layer's DXT3 textures and the vertices of a chunk tile.
//
// Plain functions over memory: no graphics, no clients.
#pragma once

#include <cstdint>

struct WorldData;

// World-map units per explored cell, cells per chunk side, units per chunk.
constexpr uint32_t MAP_EXPLORED_CELL_UNITS = 32;
constexpr uint32_t MAP_CHUNK_CELLS = 16;
constexpr uint32_t MAP_CHUNK_UNITS = 512;
// Texels per side of a DXT block: one block of the satellite layer per cell.
constexpr uint32_t MAP_DXT_BLOCK_SIZE = 4;
// A chunk tile: 16 x 16 quads.
constexpr uint32_t MAP_CHUNK_VERTICES = MAP_CHUNK_CELLS * MAP_CHUNK_CELLS * 4;
constexpr uint32_t MAP_CHUNK_INDICES = MAP_CHUNK_CELLS * MAP_CHUNK_CELLS * 6;

// The explored cells. Cells outside the grid, or whose word lies beyond the
// bits given, count as unexplored; so does every cell of an empty grid.
struct MapExploredGrid {
    const uint32_t* bits = nullptr;
    uint32_t words = 0;
    uint32_t width = 0;   // cells; a multiple of 32
    uint32_t height = 0;

    bool IsExplored(int64_t x, int64_t y) const;
};

// The grid as the character client reports it for a world whose layers it
// must match: a grid whose width is not the world's chunk columns x 16 (no
// data yet, or that of another world), or whose bits are too few for its
// size, is returned empty and *matches set false.
MapExploredGrid MapExploredGridFor(const WorldData& world, const uint32_t* bits, uint32_t words, uint32_t width,
                                   uint32_t height, bool* matches);

// The 3 x 3 neighbourhood of a cell: bit 3i + j is cell (x - 1 + j, y - 1 + i).
uint32_t MapExploredNeighbourhood(const MapExploredGrid& grid, int64_t x, int64_t y);
// The explored share of the four cells meeting at each corner of the
// middle cell: top left, top right, bottom left, bottom right.
void MapExploredCorners(uint32_t neighbourhood, float corners[4]);
// The 64-bit alpha half of the cell's DXT3 block: 4 bits per texel, row
// after row, each floor(15 a) of the corners' bilinear blend at
// 0, 0.25, 0.5, 0.75; 0 when no cell around is explored.
uint64_t MapExploredBlockAlpha(const MapExploredGrid& grid, int64_t x, int64_t y);

// Writes the alpha halves of a DXT3 image of w x h texels (multiples of 4)
// whose texel (0, 0) is texel (x, y) of the satellite layer (multiples of 4):
// block (bx, by) is cell (x / 4 + bx, y / 4 + by). The colour halves are
// left as they are.
void MapExploredWriteAlphaBlocks(const MapExploredGrid& grid, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                 uint8_t* blocks);

// A rectangle of texels {x0, y0, x1, y1}, ends excluded.
struct MapTexelRect {
    int32_t x0, y0, x1, y1;
};

// The texels of the satellite layer (layerWidth texels across, chunkUnits
// world-map units wide) that an explored-area change over the world-map
// rectangle {x0, y0, x1, y1} touches, 16 texels of margin included.
MapTexelRect MapExploredTexelRect(const float rect[4], uint32_t chunkUnits, uint32_t layerWidth);

// The patch of one satellite texture (T x T texels at (X0, Y0) of a layer of
// layerWidth x layerHeight) to rewrite for the texel rectangle: false when
// they do not overlap. The patch starts at the rectangle's start (aligned
// down to 4) within the texture; its sides are the covered lengths rounded
// up to powers of two within 4 .. T; a patch that would end beyond the
// layer is moved back to end at its edge.
struct MapAlphaPatch {
    uint32_t x, y, w, h;  // layer texels
};
bool MapExploredPatchFor(const MapTexelRect& texels, uint32_t X0, uint32_t Y0, uint32_t T, uint32_t layerWidth,
                         uint32_t layerHeight, MapAlphaPatch* patch);

// A chunk tile's vertex: view-space position, the chunk image's texture
// coordinates and the fade ramp's (f, f) from the corner's explored share.
struct MapChunkVertex {
    float x, y, z;
    float u0, v0;
    float u1, v1;
};

// The 16 x 16 quads of the chunk over rect {x0, y0, x1, y1} (world-map x,
// the chunk's lower and upper y), quad (i, j) over cell (cellX + j,
// cellY + i): MAP_CHUNK_VERTICES vertices and MAP_CHUNK_INDICES indices.
void MapChunkBuildVertices(const float rect[4], const MapExploredGrid& grid, int64_t cellX, int64_t cellY,
                           MapChunkVertex* vertices, uint16_t* indices);
