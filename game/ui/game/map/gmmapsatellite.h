// The world map's satellite layer: satelliteCX x satelliteCY DXT3 textures
// of the world's satellite picture, whose alpha shows only what the
// character explored. One explored cell is one DXT3 block of the layer;
// when the explored area grows, the blocks around the change are rewritten
// in power-of-two patches that keep the picture's colour.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gr/gr.h"
#include "game/ui/game/map/gmmapchunk.h"
#include "game/ui/game/map/gmmapexplore.h"

class CMapSatelliteLayer {
public:
    // The textures (filled from the world's satellite files when it has
    // them) and the alpha pass over the whole layer.
    void Create(uint32_t world, MapExploredGridProc grid);
    void Destroy();

    // The explored cells changed within the world-map rectangle {x0, y0,
    // x1, y1}: the alpha of the blocks around it.
    void OnExplorationChanged(const float rect[4]);
    // Rewrites the alpha of the texels in the rectangle. Skipped while the
    // explored grid does not match the layer (not yet received, or another
    // world's); false then.
    bool UpdateAlpha(const MapTexelRect& texels);

    uint32_t TileSize() const { return m_tileSize; }
    uint32_t LayerWidth() const { return m_tileSize * m_satelliteCX; }
    uint32_t LayerHeight() const { return m_tileSize * m_satelliteCY; }
    const std::vector<HGrTexture>& Textures() const { return m_textures; }

private:
    std::vector<HGrTexture> m_textures;  // row by row
    uint32_t m_world = 0;
    uint32_t m_satelliteCX = 0, m_satelliteCY = 0;
    uint32_t m_tileSize = 0;
    uint32_t m_chunkCX = 0;
    MapExploredGridProc m_grid = nullptr;
};
