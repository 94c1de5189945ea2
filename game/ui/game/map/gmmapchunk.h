// The world map's detailed chunk tiles: one archive image per chunk of
// 512 x 512 world-map units, requested for the chunks the visible rectangle
// touches, read asynchronously, decoded at most one per frame, faded in
// over a quarter second and dropped 10 seconds after they were last
// visible. Each tile's vertices carry the explored share of their corner,
// which picks a value of the shared fade ramp.
//
// The chunk image's decode and size rule (MapChunkDecode) stand apart for
// the fuzz target.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/file.h"
#include "base/rtl/hash.h"
#include "engine/gr/gr.h"
#include "game/ui/game/map/gmmapexplore.h"

// A chunk image that decoded: the image library's level table, format,
// size (powers of two, at least 4) and level count.
struct MapChunkImage {
    void** bits = nullptr;
    uint32_t format = 0;
    Coord2u dims = {0, 0};
    uint32_t levels = 0;
};
// Decodes a chunk file's bytes. False (nothing to free) for data that is
// not an image, or an image whose sides are not powers of two of at least 4
// (a texture of it could not be made); the caller frees a decoded image
// with GrImageFree unless a texture took it.
bool MapChunkDecode(const void* data, uint32_t bytes, MapChunkImage* image);

struct CMapChunk : THashKeyVal<uint64_t> {
    THashLink<CMapChunk> hashLink;
    uint32_t column = 0, row = 0;
    float fadeTime = 0.25f;  // seconds of fade-in left
    HFile file = nullptr;
    float lastUsed = 0;      // the view's clock
    HGrModel model = nullptr;
};

// The explored grid of a world (empty while it does not match the world).
using MapExploredGridProc = MapExploredGrid (*)(uint32_t world);
// The path of a chunk's file; false when the world has none.
using MapChunkPathProc = bool (*)(uint32_t world, uint32_t column, uint32_t row, const wchar_t** path);

enum : uint32_t {
    MAP_CHUNK_MATERIAL_OFF = 0,        // the device cannot draw chunk tiles
    MAP_CHUNK_MATERIAL_UNTESTED = 1,
    MAP_CHUNK_MATERIAL_VALID = 2,
};

class CMapChunkCache {
public:
    // path: null for the world's archive files (ConstWorldMapGetChunkFile).
    void Create(uint32_t world, MapExploredGridProc grid, MapChunkPathProc path = nullptr);
    void Destroy();

    // The chunks of columns col0 .. col0 + columns - 1 and rows row0 ..
    // row0 + rows - 1 within the world: kept, or created and opened. While
    // *firstUpdate is set, opened chunks are completed at once, without a
    // fade; it is cleared after a request of at least one cell.
    void RequestVisible(int32_t col0, int32_t row0, uint32_t columns, uint32_t rows, float clock, bool* firstUpdate);
    // Completes the first loading chunk that is ready (one decode at most)
    // and runs the fades.
    void Tick(float dt);
    // Drops the chunks not visible for 10 seconds of the clock.
    void Evict(float clock);
    CMapChunk* Find(uint32_t column, uint32_t row) const;
    // Rebuilds the tiles of the chunks in columns cx0 .. cx1 - 1, rows
    // cy0 .. cy1 - 1 from the explored cells now.
    void RefreshAlphas(int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1);

    uint32_t MaterialFlags() const { return m_materialFlags; }
    uint32_t ChunkCount() const;
    bool IsLoading(const CMapChunk* chunk) const;
    bool IsFading(const CMapChunk* chunk) const;
    HGrTexture FadeRamp() const { return m_fadeRamp; }

private:
    bool CompleteChunk(CMapChunk* chunk, bool force);
    HGrGeoset BuildGeoset(const CMapChunk* chunk) const;
    void DestroyChunk(CMapChunk* chunk);

    HGrTexture m_fadeRamp = nullptr;
    THash<CMapChunk, THashKeyVal<uint64_t>> m_chunks;
    std::vector<CMapChunk*> m_fading;
    std::vector<CMapChunk*> m_loading;
    uint32_t m_materialFlags = MAP_CHUNK_MATERIAL_UNTESTED;
    uint32_t m_world = 0;
    uint32_t m_chunkCX = 0, m_chunkCY = 0;
    MapExploredGridProc m_grid = nullptr;
    MapChunkPathProc m_path = nullptr;
};
