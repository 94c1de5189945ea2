// The tile atlas (one texture holding every tile's image beside a blank
// slot) and the layering of a terrain cell: the corner order, the layer rule
// and the atlas coordinates of a cell's three layers.
#include <cstring>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "engine/gr/img/imgmem.h"
#include "engine/map/terrain/terraintile.h"

namespace {

// Moves the cursor to the next slot, left to right and then down. Callers use posX, posY, nextU
// and nextV for the current slot first and advance afterwards. Once the last slot is taken posY
// equals dimsY, and a further call trips the second assertion.
void AtlasAdvance(TerrainTileAtlas* atlas) {
    ASSERT_TEXT(atlas->posX < atlas->dimsX, "m_advTilePos.x < m_tileDims.x");
    ASSERT_TEXT(atlas->posY < atlas->dimsY, "m_advTilePos.y < m_tileDims.y");
    atlas->nextU += atlas->slotU;
    if (++atlas->posX == atlas->dimsX) {
        atlas->posX = 0;
        // Set back to zero rather than reduced, so the sums of slotU start afresh on each row.
        atlas->nextU = 0.0f;
        ++atlas->posY;
        atlas->nextV += atlas->slotV;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Atlas.

void TerrainTileAtlasReset(TerrainTileAtlas* atlas, uint32_t count) {
    // Lays out an empty atlas for count tiles and fills its first slot with the blank. It leaves
    // atlas->tiles alone, so coordinates that tiles got from an earlier layout no longer apply
    // until they go through TerrainTileAtlasAdd again.
    ASSERT_TEXT(count <= MAP_TILE_MAX_COUNT, "count <= MAP_TILE_MAX_COUNT");
    HandleCloseSafe(atlas->texture);
    atlas->texture = nullptr;
    atlas->nextU = atlas->nextV = 0.0f;
    atlas->posX = atlas->posY = 0;
    uint32_t n = 1, l = 0;
    // The smallest power of two that holds the tiles and the blank slot. For count = 5 this ends
    // with n = 8 and l = 3, which gives an atlas of 4 by 2 slots; an odd exponent makes it wider
    // than high.
    while (n < count + 1) {
        n <<= 1;
        ++l;
    }
    atlas->dimsX = 1u << (l - l / 2);
    atlas->dimsY = 1u << (l / 2);
    const float w = (float)atlas->dimsX, h = (float)atlas->dimsY;
    atlas->slotU = 1.0f / w;
    atlas->slotV = 1.0f / h;
    atlas->texelU = 1.0f / (256.0f * w);
    atlas->texelV = 1.0f / (256.0f * h);
    // A quadrant is 128 texels wide, and 8.5 are left out at either side, so 111 are drawn. The
    // margin keeps filtered samples from picking up the neighbouring quadrant or slot.
    atlas->extentU = 0.5f / w - 17.0f * atlas->texelU;
    atlas->extentV = 0.5f / h - 17.0f * atlas->texelV;
    for (uint32_t q = 0; q < 4; ++q) {
        atlas->quadOrigin[q][0] = ((q & 1) ? 0.5f / w : 0.0f) + 8.5f * atlas->texelU;
        atlas->quadOrigin[q][1] = ((q & 2) ? 0.5f / h : 0.0f) + 8.5f * atlas->texelV;
    }
    const uint32_t dims[2] = {256 * atlas->dimsX, 256 * atlas->dimsY};
    atlas->texture = GrTextureCreateEmpty(GR_FORMAT_DXT3, dims, 6, 0x350);
    // The blank slot: fully transparent mid grey.
    const uint32_t tileDims[2] = {HTILE_TEXEL_CX, HTILE_TEXEL_CY};
    void** levels = ImgMemAlloc(GR_FORMAT_DXT3, Coord2u{HTILE_TEXEL_CX, HTILE_TEXEL_CY}, HTILE_LEVELS, nullptr);
    static const uint8_t BLOCK[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0};
    for (uint32_t k = 0; k < HTILE_LEVELS; ++k) {
        // Blocks along one side of the level. DXT3 stores 4 by 4 texels in 16 bytes, and a level
        // narrower than 4 texels still takes a whole block: 256 texels need 64 blocks, 2 texels
        // need 1.
        const uint32_t across = (256u >> k) >= 4 ? (256u >> k) / 4 : 1;
        uint8_t* out = static_cast<uint8_t*>(levels[k]);
        for (uint32_t i = 0; i < across * across; ++i)
            memcpy(out + 16 * i, BLOCK, 16);
    }
    HGrTexture blankTexture = GrTextureCreate(levels, GR_FORMAT_DXT3, tileDims, HTILE_LEVELS, 2);
    MemFree(levels);
    const int32_t pos[2] = {(int32_t)(256 * atlas->posX), (int32_t)(256 * atlas->posY)};
    const int32_t rect[4] = {0, 0, 256, 256};
    if (atlas->texture && blankTexture)
        GrTextureBlt(atlas->texture, pos, blankTexture, rect, 0, 0);
    HandleCloseSafe(blankTexture);
    atlas->blankU = atlas->nextU;
    atlas->blankV = atlas->nextV;
    atlas->blankCentreU = atlas->blankU + 0.5f * atlas->slotU;
    atlas->blankCentreV = atlas->blankV + 0.5f * atlas->slotV;
    // Steps past the blank, so the first tile lands in the second slot. This is the extra one in
    // count + 1 above.
    AtlasAdvance(atlas);
}

// Copies the tile's image into the current slot and records where it went. The tile is not
// appended to atlas->tiles here, though layer entries refer to tiles by their index in that array.
void TerrainTileAtlasAdd(TerrainTileAtlas* atlas, TerrainTileTexture* tile) {
    tile->u = atlas->nextU;
    tile->v = atlas->nextV;
    const uint32_t dims[2] = {HTILE_TEXEL_CX, HTILE_TEXEL_CY};
    HGrTexture texture = GrTextureCreate(tile->hiRes, GR_FORMAT_DXT3, dims, HTILE_LEVELS, 3);
    // The tile keeps no pointer to its image levels once they have been handed over, so it can't
    // be added a second time without loading them again.
    tile->hiRes = nullptr;
    const int32_t pos[2] = {(int32_t)(256 * atlas->posX), (int32_t)(256 * atlas->posY)};
    if (atlas->texture && texture)
        GrTextureCopy(atlas->texture, pos, texture, 0);
    HandleCloseSafe(texture);
    AtlasAdvance(atlas);
}

// The atlas owns its tiles: they are deleted here, so they must come from new and must not be used
// afterwards.
void TerrainTileAtlasDestroy(TerrainTileAtlas* atlas) {
    HandleCloseSafe(atlas->texture);
    atlas->texture = nullptr;
    for (uint32_t i = 0; i < atlas->tiles.Count(); ++i)
        delete atlas->tiles[i];
    atlas->tiles.SetCount(0, 0);
}

// ---------------------------------------------------------------------------
// Cell layering.

uint8_t TerrainTexCornerOrderByte(const uint32_t types[4]) {
    // Sorts the corners by type and packs their numbers two bits apiece, lowest type in the low
    // bits. Equal types need not keep corner order: types {2, 2, 1, 3} swap corners 0 and 2,
    // giving 2, 1, 0, 3 and the byte 0xC6. The order of the exchanges therefore decides which
    // corner speaks for a type.
    struct Pair {
        uint32_t value, corner;
    };
    Pair p[4] = {{types[0], 0}, {types[1], 1}, {types[2], 2}, {types[3], 3}};
    static const uint8_t SEQUENCE[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (const auto& s : SEQUENCE) {
        if (p[s[0]].value > p[s[1]].value) {
            const Pair t = p[s[0]];
            p[s[0]] = p[s[1]];
            p[s[1]] = t;
        }
    }
    return (uint8_t)(p[0].corner | p[1].corner << 2 | p[2].corner << 4 | p[3].corner << 6);
}

// Groups the corners above the lowest type into one layer per type. The order must come from
// TerrainTexCornerOrderByte for the same types, since equal types are merged only when adjacent.
// With types {2, 2, 1, 3} the result is tiles[1] with mask 3, then tiles[3] with mask 8.
uint32_t TerrainTexOverLayers(const uint32_t tiles[4], const uint32_t types[4], uint8_t order,
                              TerrainOverLayer out[4]) {
    const uint32_t r[4] = {order & 3u, order >> 2 & 3u, order >> 4 & 3u, order >> 6 & 3u};
    uint32_t i = 1;
    while (i < 4 && types[r[i]] == types[r[0]])
        ++i;
    // One type throughout: the base covers the cell, and r[i] below would be out of range.
    if (i == 4)
        return 0;
    uint32_t count = 0;
    TerrainOverLayer group = {tiles[r[i]], 1u << r[i]};
    uint32_t groupType = types[r[i]];
    for (uint32_t j = i + 1; j < 4; ++j) {
        if (types[r[j]] != groupType) {
            out[count++] = group;
            // The mask starts empty because the line after the branch adds this corner.
            group = {tiles[r[j]], 0};
            groupType = types[r[j]];
        }
        group.mask |= 1u << r[j];
    }
    out[count++] = group;
    return count;
}

// An entry holds the tile index in its low 16 bits, the quadrant in the two bits above and
// possibly the rotated flag. dropped is set but not cleared here, so the caller must initialise
// it.
void TerrainTexCellEntries(const uint32_t tiles[4], const uint32_t types[4], uint8_t order, uint32_t variant,
                           uint32_t entries[3], bool* dropped) {
    entries[0] = tiles[order & 3] | (variant & 3) << 16;
    entries[1] = entries[2] = TILE_LAYER_UNUSED;
    TerrainOverLayer layers[4];
    const uint32_t count = TerrainTexOverLayers(tiles, types, order, layers);
    // Every entry a cell needs, lowest first; the highest three are kept.
    uint32_t wanted[8];
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const TerrainCellQuadrants& q = g_terrainCellTable[layers[i].mask];
        const uint8_t quads[2] = {q.first, q.second};
        for (uint8_t quad : quads) {
            if (quad == TILE_QUAD_NONE)
                continue;
            wanted[n++] = layers[i].tile | (uint32_t)(quad & 3) << 16 |
                          ((quad & TILE_QUAD_ROTATED) ? TILE_LAYER_ROTATED : 0u);
        }
    }
    uint32_t first = 0;
    if (n > 2) {
        // The base and the two highest-ranked over-layer entries stay.
        first = n - 2;
        *dropped = true;
    }
    // With three wanted entries, first is 1, and wanted[1] and wanted[2] go to entries 1 and 2.
    for (uint32_t k = first; k < n; ++k)
        entries[1 + k - first] = wanted[k];
}

// The stride counts floats, not bytes. Coordinates fill floats 6 to 11 of each of the four
// vertices, ordered by u first and then v.
void TerrainTexWriteLayerCoords(const TerrainTileAtlas* atlas, const uint32_t entries[3], float* vertices,
                                uint32_t stride) {
    for (uint32_t k = 0; k < 3; ++k) {
        float uv[4][2];
        const uint32_t e = entries[k];
        const uint32_t tile = e & 0xFFFF;
        // An unused layer, or a tile index beyond the array, draws from a one-texel square at the
        // middle of the blank slot, well away from neighbouring images.
        if (e == TILE_LAYER_UNUSED || tile >= atlas->tiles.Count()) {
            const float u = atlas->blankCentreU, v = atlas->blankCentreV;
            const float du = atlas->texelU, dv = atlas->texelV;
            const float blank[4][2] = {{u, v}, {u + du, v}, {u, v + dv}, {u + du, v + dv}};
            memcpy(uv, blank, sizeof(uv));
        } else {
            const TerrainTileTexture* t = atlas->tiles[tile];
            const uint32_t q = e >> 16 & 3;
            const float ua = t->u + atlas->quadOrigin[q][0], va = t->v + atlas->quadOrigin[q][1];
            const float eu = atlas->extentU, ev = atlas->extentV;
            if (e & TILE_LAYER_ROTATED) {
                // Half a turn: each corner takes the coordinates of the one diagonally opposite.
                const float rot[4][2] = {{ua + eu, va + ev}, {ua, va + ev}, {ua + eu, va}, {ua, va}};
                memcpy(uv, rot, sizeof(uv));
            } else {
                const float plain[4][2] = {{ua, va}, {ua + eu, va}, {ua, va + ev}, {ua + eu, va + ev}};
                memcpy(uv, plain, sizeof(uv));
            }
        }
        for (uint32_t c = 0; c < 4; ++c) {
            vertices[c * stride + 6 + 2 * k] = uv[c][0];
            vertices[c * stride + 6 + 2 * k + 1] = uv[c][1];
        }
    }
}
