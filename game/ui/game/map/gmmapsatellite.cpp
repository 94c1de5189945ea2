// The satellite layer's textures and their explored alpha.
#include "game/ui/game/map/gmmapsatellite.h"

#include <cstring>

#include "base/os/oserr.h"
#include "engine/gr/img/imgblt.h"
#include "game/const/constmission.h"

namespace {

constexpr uint32_t kSatelliteEmptyFlags = 368;
constexpr uint32_t kSatelliteFileFlags = 2;
constexpr uint32_t kSatellitePatchFlags = 50;

}  // namespace

// Appends to m_textures, so an earlier layer must be released with Destroy first; leftover handles
// would shift the tile index UpdateAlpha uses.
void CMapSatelliteLayer::Create(uint32_t world, MapExploredGridProc grid) {
    ASSERT(grid);
    const WorldData* row = ConstWorldGet(world);
    m_world = world;
    m_grid = grid;
    m_satelliteCX = row->satelliteCX;
    m_satelliteCY = row->satelliteCY;
    m_chunkCX = row->chunkCX;
    // One texel stands for 8 map units. The integer division drops any remainder, and LayerWidth
    // is rebuilt from this rounded size.
    m_tileSize = row->chunkCX * MAP_CHUNK_UNITS / 8 / row->satelliteCX;
    const uint32_t dims[2] = {m_tileSize, m_tileSize};
    const int32_t origin[2] = {0, 0};
    for (uint32_t y = 0; y < m_satelliteCY; ++y) {
        for (uint32_t x = 0; x < m_satelliteCX; ++x) {
            HGrTexture texture = GrTextureCreateEmpty(GR_FORMAT_DXT3, dims, 1, kSatelliteEmptyFlags);
            if (const wchar_t* file = ConstWorldMapGetSatelliteFile(world, WorldMapTile{x, y})) {
                HGrTexture picture = GrTextureCreateFromFile(file, kSatelliteFileFlags);
                if (texture && picture)
                    GrTextureCopy(texture, origin, picture, 0);
                HandleCloseSafe(picture);
            }
            // Pushed even when creation failed, because tile x, y must stay at index y *
            // m_satelliteCX + x. UpdateAlpha skips the null entries.
            m_textures.push_back(texture);
        }
    }
    // Has to come after the loop, since it writes into the textures just stored and measures the
    // layer from the fields set above.
    UpdateAlpha(MapTexelRect{0, 0, (int32_t)LayerWidth(), (int32_t)LayerHeight()});
}

void CMapSatelliteLayer::Destroy() {
    for (HGrTexture texture : m_textures)
        HandleCloseSafe(texture);
    m_textures.clear();
}

void CMapSatelliteLayer::OnExplorationChanged(const float rect[4]) {
    UpdateAlpha(MapExploredTexelRect(rect, m_chunkCX * MAP_CHUNK_UNITS, LayerWidth()));
}

// Asks for the grid anew on each call, then builds one small DXT3 image per touched tile and
// copies only its alpha into the tile's texture.
bool CMapSatelliteLayer::UpdateAlpha(const MapTexelRect& texels) {
    const MapExploredGrid raw = m_grid(m_world);
    bool matches = false;
    const MapExploredGrid grid =
        MapExploredGridFor(*ConstWorldGet(m_world), raw.bits, raw.words, raw.width, raw.height, &matches);
    // The explored cells are the layer's blocks only while the grid is this
    // world's: until it arrives (or while the last world's is still held)
    // every cell counts as unexplored and the pass waits for the grid.
    if (!matches || LayerWidth() != grid.width * MAP_DXT_BLOCK_SIZE)
        return false;
    for (uint32_t ty = 0; ty < m_satelliteCY; ++ty) {
        for (uint32_t tx = 0; tx < m_satelliteCX; ++tx) {
            HGrTexture target = m_textures[ty * m_satelliteCX + tx];
            MapAlphaPatch patch{};
            if (!target || !MapExploredPatchFor(texels, tx * m_tileSize, ty * m_tileSize, m_tileSize, LayerWidth(),
                                                LayerHeight(), &patch))
                continue;
            // DXT3 data is stored in 4 x 4 texel blocks, so a patch can only start on a block
            // boundary.
            ASSERT(!(patch.x % MAP_DXT_BLOCK_SIZE) && !(patch.y % MAP_DXT_BLOCK_SIZE));
            const uint32_t dims[2] = {patch.w, patch.h};
            void* level = nullptr;
            void* image = GrImageAlloc(GR_FORMAT_DXT3, dims, 1, &level);
            // Each block takes 16 bytes, so a 64 x 32 patch is 16 * 8 * 16 = 2048 bytes. Zeroing
            // gives the colour halves a defined value before the alpha is written.
            std::memset(level, 0, (size_t)patch.w / 4 * (patch.h / 4) * 16);
            MapExploredWriteAlphaBlocks(grid, patch.x, patch.y, patch.w, patch.h, static_cast<uint8_t*>(level));
            HGrTexture source = GrTextureCreate(image, GR_FORMAT_DXT3, dims, 1, kSatellitePatchFlags);
            // The patch is in layer texels and the copy wants tile texels: with 512-texel tiles, x
            // 576 in tile column 1 becomes 64.
            const int32_t at[2] = {(int32_t)(patch.x - tx * m_tileSize), (int32_t)(patch.y - ty * m_tileSize)};
            // The patch has no picture of its own, so without the preserve flag its zeroed colour
            // would replace the satellite image.
            if (source)
                GrTextureCopy(target, at, source, GR_BLT_PRESERVE_DEST_RGB);
            HandleCloseSafe(source);
            GrImageFree(image);
        }
    }
    return true;
}
