// Tile textures and their files: the solid white tile, the bloat of a
// delivered file (variant image and colour), and the load of a tile from the
// archive.
#include "engine/map/terrain/terraintile.h"

#include <cstring>
#include <cwchar>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "base/os/osalloc.h"
#include "engine/gr/img/imgatex.h"
#include "engine/gr/img/imgblt.h"
#include "engine/gr/img/imgdds.h"
#include "engine/gr/img/imgmem.h"
#include "engine/gr/img/imgscale.h"

namespace {

// Turns a 256 x 256 DXT3 image into a full mip chain, a 128 x 128 sheet of 16 cells and one
// overall colour, and reads that form back into a tile. TerrainTileTextureLoad drives it: bytes
// already in the bloated form are read directly, others go through TerrainTexFileBloat first, and
// both routes end in TerrainTexFileRead. The bloat must complete the mip chain before it writes
// the chunks, because the cells are cut from level 2 and the colour from level 8. A load that
// fails leaves the tile with solid white images, which the tile owns like loaded ones.
constexpr uint32_t BLOCK_BYTES = 16;

// Levels smaller than 4 x 4 still occupy one whole block: 256 gives 64 at level 0 and 1 at levels
// 6, 7 and 8.
uint32_t BlocksAcross(uint32_t dim, uint32_t level) {
    const uint32_t d = dim >> level;
    return d >= 4 ? d / 4 : 1;
}

uint32_t TerraintileReadU32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void FillBlocks(void* const* levels, uint32_t dim, uint32_t levelCount, const uint8_t block[16]) {
    for (uint32_t k = 0; k < levelCount; ++k) {
        uint8_t* out = static_cast<uint8_t*>(levels[k]);
        const uint32_t n = BlocksAcross(dim, k) * BlocksAcross(dim, k);
        for (uint32_t i = 0; i < n; ++i)
            memcpy(out + BLOCK_BYTES * i, block, BLOCK_BYTES);
    }
}

// A level count of 0 asks for the full chain; TerrainTexFileWriteVariant relies on this when it
// clears 8 levels of a 128 image.
void** AllocDxt3(uint32_t dim, uint32_t levels) {
    return ImgMemAlloc(GR_FORMAT_DXT3, Coord2u{dim, dim}, levels, nullptr);
}

// Takes the address of the pointer so that it can be nulled, which makes a repeated call or an
// empty image harmless.
void FreeImage(void*** image) {
    if (*image)
        MemFree(*image);
    *image = nullptr;
}

Coord2u LevelDims(const Coord2u& dims, uint32_t level) {
    return {dims.x >> level ? dims.x >> level : 1, dims.y >> level ? dims.y >> level : 1};
}

// A DXT3 image of dim x dim with at least `levels` levels from the image
// library's readers that can hold one (ATEX/ATTX, DDS; tried in the
// graphics layer's order); null for anything else. The header is checked
// before any image memory is taken.
void** DecodeDxt3(uint32_t bytes, const void* data, uint32_t dim, uint32_t levels) {
    if (!bytes || !data)
        return nullptr;
    uint32_t format = GR_FORMATS, count = 0, kind = 0;
    Coord2u dims = {0, 0};
    const bool atex = ImgAtexProbe(data, bytes, &format, &dims, &count);
    if (!atex && !(ImgDdsProbe(data, bytes, &format, &dims, &count, &kind) && kind == IMG_DDS_PLAIN))
        return nullptr;
    // Dimensions and format must match exactly, but more levels than requested are accepted.
    if (format != GR_FORMAT_DXT3 || dims.x != dim || dims.y != dim || count < levels)
        return nullptr;
    // Sized by the file's own level count, so the result may hold more levels than the caller
    // asked for. The caller frees it.
    void** bits = ImgMemAlloc(format, dims, count, nullptr);
    if (atex)
        ImgAtexDecode(data, bytes, format, dims, count, bits, nullptr);
    else
        ImgDdsDecode(data, bytes, format, dims, count, bits, nullptr);
    return bits;
}

// Levels `provided` .. the full chain, each scaled from the one above in
// ARGB 8888 (sharpness 0).
void Resample(void* const* levels, uint32_t format, const Coord2u& dims, uint32_t provided) {
    // `provided` must be at least 1, since each new level reads the one above it, and `levels`
    // must have room for the full chain.
    const uint32_t full = ImgCalcLevelCount(dims);
    if (provided >= full)
        return;
    void** temp = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, full, nullptr);
    uint32_t passes = 0;
    ImgBlt(temp, nullptr, GR_FORMAT_ARGB_8888, nullptr, levels, nullptr, format, nullptr, dims, provided, 0,
           &passes);
    // Scaling stays in ARGB and compression happens once at the end, so block compression losses
    // do not build up from level to level.
    for (uint32_t i = provided; i < full; ++i)
        ImgScale(static_cast<uint32_t*>(temp[i]), LevelDims(dims, i), static_cast<const uint32_t*>(temp[i - 1]),
                 LevelDims(dims, i - 1), 0.0f);
    // Writing starts at level `provided`; the levels supplied by the caller keep their original
    // blocks.
    ImgBlt(levels + provided, nullptr, format, nullptr, temp + provided, nullptr, GR_FORMAT_ARGB_8888, nullptr,
           LevelDims(dims, provided), full - provided, 0, &passes);
    MemFree(temp);
}

// DXT3 layout: 8 bytes of 4-bit alpha, all opaque, then two 5:6:5 endpoints, both white, then
// 2-bit indices, all choosing the first endpoint.
const uint8_t SOLID_WHITE[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};

}  // namespace

// Indexed by corner mask. The low two bits of an entry pick the quadrant, bit 0 the column and bit
// 1 the row. Entry 6 is quadrant 1 rotated, with quadrant 1 unrotated over it. The result is baked
// into chunk 1 of bloated files, so a change here does not reach files already converted.
const TerrainCellQuadrants g_terrainCellTable[16] = {
    {0 | TILE_QUAD_ROTATED, 0},             {3 | TILE_QUAD_ROTATED, TILE_QUAD_NONE},
    {1, TILE_QUAD_NONE},                    {0 | TILE_QUAD_ROTATED, TILE_QUAD_NONE},
    {1 | TILE_QUAD_ROTATED, TILE_QUAD_NONE}, {2, TILE_QUAD_NONE},
    {1 | TILE_QUAD_ROTATED, 1},             {2, 1},
    {3, TILE_QUAD_NONE},                    {3 | TILE_QUAD_ROTATED, 3},
    {2 | TILE_QUAD_ROTATED, TILE_QUAD_NONE}, {0 | TILE_QUAD_ROTATED, 3},
    {0, TILE_QUAD_NONE},                    {0, 3 | TILE_QUAD_ROTATED},
    {0, 1},                                 {2 | TILE_QUAD_ROTATED, 2},
};

TerrainTileTexture::~TerrainTileTexture() {
    FreeImage(&loRes);
    FreeImage(&hiRes);
}

// ---------------------------------------------------------------------------
// Blocks.

void TerrainTexRotateBlock(const uint8_t in[16], uint8_t out[16]) {
    // Built in a local block so that `in` and `out` may be the same memory.
    uint8_t b[16];
    // Texel i moves to 15 - i. Alpha packs two texels per byte, so the bytes are reversed and
    // their nibbles swapped: 0xA3 in byte 7 becomes 0x3A in byte 0.
    for (uint32_t i = 0; i < 8; ++i) {
        const uint8_t a = in[7 - i];
        b[i] = (uint8_t)(a >> 4 | a << 4);
    }
    // The endpoints do not depend on texel position and are copied unchanged.
    memcpy(b + 8, in + 8, 4);
    // Each index byte is one row of four texels; the rows are reversed, then the 2-bit fields
    // within each: 0x1B becomes 0xE4.
    for (uint32_t i = 0; i < 4; ++i) {
        const uint8_t x = in[15 - i];
        b[12 + i] = (uint8_t)((x & 3) << 6 | (x >> 2 & 3) << 4 | (x >> 4 & 3) << 2 | x >> 6);
    }
    memcpy(out, b, 16);
}

uint16_t TerrainTexBlockColour(const uint8_t block[16]) {
    const uint32_t c[2] = {(uint32_t)block[8] | (uint32_t)block[9] << 8,
                           (uint32_t)block[10] | (uint32_t)block[11] << 8};
    uint32_t p[4][3];
    for (uint32_t i = 0; i < 2; ++i) {
        const uint32_t r5 = c[i] >> 11, g6 = c[i] >> 5 & 63, b5 = c[i] & 31;
        p[i][0] = r5 << 3 | r5 >> 2;
        p[i][1] = g6 << 2 | g6 >> 4;
        p[i][2] = b5 << 3 | b5 >> 2;
    }
    // DXT3 colour is always in four-colour mode, so the endpoints need no comparison. Endpoints
    // 255 and 0 give 170 and 85.
    for (uint32_t ch = 0; ch < 3; ++ch) {
        p[2][ch] = (2 * p[0][ch] + p[1][ch] + 1) / 3;
        p[3][ch] = (p[0][ch] + 2 * p[1][ch] + 1) / 3;
    }
    const uint32_t* e = p[block[12] & 3];
    // Rounds back to 5:6:5. The subtraction keeps full intensity in range: 255 gives (255 - 7 + 4)
    // / 8 = 31, where plain rounding would give 32 and spill into the neighbouring field.
    const uint32_t r = (e[0] - e[0] / 32 + 4) / 8, g = (e[1] - e[1] / 64 + 2) / 4, b = (e[2] - e[2] / 32 + 4) / 8;
    return (uint16_t)(r << 11 | g << 5 | b);
}

// ---------------------------------------------------------------------------
// Bloat.

void TerrainTexFileWriteVariant(HRiff container, void* const* levels) {
    // P: level 2 of the image, 64 x 64 (16 x 16 blocks), with its lower levels.
    void* const* p = levels + 2;
    const Coord2u pDims = {64, 64};
    // R: each quadrant of P rotated by 180 degrees in place.
    void** r = AllocDxt3(64, 0);
    const uint8_t* src = static_cast<const uint8_t*>(p[0]);
    uint8_t* dst = static_cast<uint8_t*>(r[0]);
    for (uint32_t by = 0; by < 16; ++by) {
        for (uint32_t bx = 0; bx < 16; ++bx) {
            // Bit 3 keeps the block in its quadrant while the low three bits are mirrored: column
            // 2 goes to 5, column 10 to 13. The texels inside each block are turned by
            // TerrainTexRotateBlock.
            const uint32_t rx = (bx & 8) + 7 - (bx & 7), ry = (by & 8) + 7 - (by & 7);
            TerrainTexRotateBlock(src + BLOCK_BYTES * (16 * by + bx), dst + BLOCK_BYTES * (16 * ry + rx));
        }
    }
    Resample(r, GR_FORMAT_DXT3, pDims, 1);
    // L: the cells at 32 x 32, each its first quadrant with the second
    // blended over it.
    void** l = AllocDxt3(128, 0);
    const Coord2u lDims = {128, 128};
    // The blits below fill only the first 4 levels; clearing gives the rest of the chain defined
    // contents.
    for (uint32_t k = 0; k < 8; ++k)
        memset(l[k], 0, BLOCK_BYTES * BlocksAcross(128, k) * BlocksAcross(128, k));
    for (uint32_t m = 0; m < 16; ++m) {
        // Cell m sits at column m % 4 and row m / 4, so m = 6 lands at (64, 32).
        const Coord2u at = {32 * (m % 4), 32 * (m / 4)};
        const uint8_t quads[2] = {g_terrainCellTable[m].first, g_terrainCellTable[m].second};
        for (uint32_t i = 0; i < 2; ++i) {
            if (quads[i] == TILE_QUAD_NONE)
                continue;
            const uint32_t q = quads[i] & 3;
            const Rect2u rect = {32 * (q & 1), 32 * (q >> 1), 32 * (q & 1) + 32, 32 * (q >> 1) + 32};
            void* const* from = (quads[i] & TILE_QUAD_ROTATED) ? r : p;
            uint32_t passes = 0;
            // The loop index is also the blit's blend setting: 0 for the first quadrant, 1 for the
            // second, which therefore has to come after it. Four levels are the limit, as a 32 x
            // 32 cell shrinks to a single block at level 3.
            ImgBltRect(l, nullptr, GR_FORMAT_DXT3, at, lDims, nullptr, from, nullptr, GR_FORMAT_DXT3, rect, pDims,
                       nullptr, LTILE_LEVELS, i, &passes);
        }
    }
    FreeImage(&r);
    // Re-lay the first 4 levels cell by cell.
    void** cells = AllocDxt3(128, LTILE_LEVELS);
    // Gathers each cell's blocks into one contiguous run. At level 0, cell 5 is read from block 8
    // * 32 + 8 = 264 onwards and written from block 5 * 64 = 320. The tile's loRes keeps this
    // order, so it cannot be used as an ordinary 128 x 128 image.
    for (uint32_t k = 0; k < LTILE_LEVELS; ++k) {
        const uint32_t across = BlocksAcross(128, k), cell = 8 >> k;
        const uint8_t* in = static_cast<const uint8_t*>(l[k]);
        uint8_t* out = static_cast<uint8_t*>(cells[k]);
        for (uint32_t m = 0; m < 16; ++m)
            for (uint32_t y = 0; y < cell; ++y)
                for (uint32_t x = 0; x < cell; ++x)
                    memcpy(out + BLOCK_BYTES * (m * cell * cell + y * cell + x),
                           in + BLOCK_BYTES * ((cell * (m / 4) + y) * across + cell * (m % 4) + x), BLOCK_BYTES);
    }
    TArray<uint8_t>* chunk = RiffChunkWriteLock(container, 1);
    ImgDdsWrite(cells, nullptr, GR_FORMAT_DXT3, lDims, LTILE_LEVELS, chunk);
    RiffChunkWriteUnlock(container, 1);
    FreeImage(&cells);
    FreeImage(&l);
}

// Level 8 is the 1 x 1 level, so its texel (0, 0) stands for the whole tile. Stored low byte
// first, as TerrainTexFileRead expects.
void TerrainTexFileWriteColor(HRiff container, void* const* levels) {
    const uint16_t colour = TerrainTexBlockColour(static_cast<const uint8_t*>(levels[8]));
    const uint8_t bytes[2] = {(uint8_t)colour, (uint8_t)(colour >> 8)};
    TArray<uint8_t>* chunk = RiffChunkWriteLock(container, 2);
    ByteArrayAppend(chunk, bytes, 2);
    RiffChunkWriteUnlock(container, 2);
}

bool TerrainTexFileBloat(uint32_t bytes, const void* data, TArray<uint8_t>* buffer) {
    buffer->SetCount(0, 0);
    // Only level 0 is required; any further levels in the delivered file are ignored.
    void** decoded = DecodeDxt3(bytes, data, HTILE_TEXEL_CX, 1);
    if (!decoded)
        return false;
    // All 9 levels rebuilt from level 0.
    void** image = AllocDxt3(HTILE_TEXEL_CX, HTILE_LEVELS);
    // Copies the 64 x 64 compressed blocks as they are, so level 0 suffers no second compression.
    memcpy(image[0], decoded[0], BLOCK_BYTES * 64 * 64);
    FreeImage(&decoded);
    const Coord2u dims = {HTILE_TEXEL_CX, HTILE_TEXEL_CY};
    Resample(image, GR_FORMAT_DXT3, dims, 1);
    if (!ImgAttxWrite(image, nullptr, GR_FORMAT_DXT3, dims, HTILE_LEVELS, buffer)) {
        buffer->SetCount(0, 0);
        FreeImage(&image);
        return false;
    }
    // Taken after the image and before the container is appended, so it is both the image's size
    // and the container's start.
    const uint32_t offset = buffer->Count();
    HRiff container = RiffCreate(7);
    TerrainTexFileWriteVariant(container, image);
    TerrainTexFileWriteColor(container, image);
    RiffSave(container, buffer);
    HandleClose(container);
    const uint32_t trailer[3] = {offset, 0, TILE_FILE_TAG};
    uint8_t raw[12];
    // Stored byte by byte, low byte first, whatever the host's byte order.
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t b = 0; b < 4; ++b)
            raw[4 * i + b] = (uint8_t)(trailer[i] >> 8 * b);
    ByteArrayAppend(buffer, raw, sizeof(raw));
    FreeImage(&image);
    return true;
}

// ---------------------------------------------------------------------------
// Reading.

bool TerrainTexFileIsBloated(uint32_t bytes, const void* data, uint32_t* offset) {
    // Guards the reads from the end and the subtraction below against running under zero.
    if (bytes < 12)
        return false;
    const uint8_t* end = static_cast<const uint8_t*>(data) + bytes;
    if (TerraintileReadU32(end - 4) != TILE_FILE_TAG || TerraintileReadU32(end - 8) != 0)
        return false;
    const uint32_t a = TerraintileReadU32(end - 12);
    if (a == 0 || a > bytes - 12)
        return false;
    *offset = a;
    return true;
}

bool TerrainTexFileRead(TerrainTileTexture* tile, uint32_t bytes, const void* data) {
    uint32_t offset = 0;
    if (!TerrainTexFileIsBloated(bytes, data, &offset))
        return false;
    const uint8_t* base = static_cast<const uint8_t*>(data);
    // Cannot wrap, because the trailer check limits offset to bytes - 12. Equality passes that
    // check and leaves an empty container, which is refused next.
    const uint32_t riffBytes = bytes - offset - 12;
    if (!riffBytes || !RiffGetType(riffBytes, base + offset))
        return false;
    HRiff container = RiffOpen(RIFF_OPEN_IN_PLACE, riffBytes, base + offset);
    bool ok = false;
    void** lo = nullptr;
    void** hi = nullptr;
    unsigned chunkBytes = 0;
    if (const void* chunk = RiffChunkLock(container, 1, &chunkBytes)) {
        lo = DecodeDxt3(chunkBytes, chunk, LTILE_TEXEL_CX, LTILE_LEVELS);
        RiffChunkUnlock(container, 1);
    }
    if (lo) {
        if (const void* chunk = RiffChunkLock(container, 2, &chunkBytes)) {
            if (chunkBytes == 2) {
                const uint8_t* c = static_cast<const uint8_t*>(chunk);
                // Set before the large image is decoded, so a failure there leaves the new colour
                // in place; TerrainTileTextureLoad then ends with the solid tile's colour unless a
                // later read succeeds.
                tile->colour = (uint16_t)(c[0] | c[1] << 8);
                // The image file is everything in front of the container, hence offset as its
                // length.
                hi = DecodeDxt3(offset, data, HTILE_TEXEL_CX, HTILE_LEVELS);
                ok = hi != nullptr;
            }
            RiffChunkUnlock(container, 2);
        }
    }
    HandleClose(container);
    // Here hi is null, as ok is set only from a successful decode, so just lo needs freeing.
    if (!ok) {
        FreeImage(&lo);
        return false;
    }
    // The old images are released only once both new ones exist.
    FreeImage(&tile->loRes);
    FreeImage(&tile->hiRes);
    tile->loRes = lo;
    tile->hiRes = hi;
    return true;
}

// ---------------------------------------------------------------------------
// Tiles.

void TerrainTileTextureSetSolid(TerrainTileTexture* tile) {
    // Releases earlier images first, so this can be called on a tile that is already loaded.
    FreeImage(&tile->loRes);
    FreeImage(&tile->hiRes);
    tile->loRes = AllocDxt3(LTILE_TEXEL_CX, LTILE_LEVELS);
    FillBlocks(tile->loRes, LTILE_TEXEL_CX, LTILE_LEVELS, SOLID_WHITE);
    tile->hiRes = AllocDxt3(HTILE_TEXEL_CX, HTILE_LEVELS);
    FillBlocks(tile->hiRes, HTILE_TEXEL_CX, HTILE_LEVELS, SOLID_WHITE);
    tile->colour = 0xFFFF;
}

TerrainTileTexture* TerrainTileTextureSolid() {
    TerrainTileTexture* tile = new TerrainTileTexture;
    static const wchar_t NAME[] = L"SolidWhite";
    // The count includes the terminator: 11 for this name.
    tile->name = TArray<wchar_t>(NAME, sizeof(NAME) / sizeof(wchar_t));
    TerrainTileTextureSetSolid(tile);
    return tile;
}

uint32_t TerrainTileTextureLoad(TerrainTileTexture* tile, HFile file, bool writable) {
    // Returns 0 like a failed read, so TerrainTileTextureCreate logs a missing file too.
    if (!file) {
        TerrainTileTextureSetSolid(tile);
        return 0;
    }
    FileRef ref;
    FileRefInit(&ref, tile->name.Ptr());
    uint32_t result = 0;
    unsigned bytes = 0;
    const void* data = FileHandleLock(file, &bytes);
    if (TerrainTexFileRead(tile, bytes, data)) {
        result = 1;
        FileHandleUnlock(file, data);
    } else if (uint32_t offset = 0; TerrainTexFileIsBloated(bytes, data, &offset)) {
        // A bloated file whose parts do not read.
        FileHandleUnlock(file, data);
    } else {
        LogMsg(1, L"Bloating terrain texture: '%s'", ref.Str());
        TArray<uint8_t> bloated;
        const bool made = TerrainTexFileBloat(bytes, data, &bloated);
        // The bloated bytes are a separate buffer, so the lock can be dropped before the file is
        // rewritten.
        FileHandleUnlock(file, data);
        if (made) {
            // Written back, the file is read through its bloated form; a file
            // that cannot take it is read from the bloated bytes this once.
            bool fromFile = false;
            if (writable && FileHandleWrite(file, bloated.Ptr(), bloated.Count())) {
                // Locked afresh because the earlier pointer and size belong to the old contents.
                data = FileHandleLock(file, &bytes);
                fromFile = TerrainTexFileRead(tile, bytes, data);
                FileHandleUnlock(file, data);
            }
            result = fromFile || TerrainTexFileRead(tile, bloated.Count(), bloated.Ptr()) ? 1 : 0;
        }
    }
    if (!result)
        TerrainTileTextureSetSolid(tile);
    return result;
}

TerrainTileTexture* TerrainTileTextureCreate(const wchar_t* path, HFile file, bool writable) {
    TerrainTileTexture* tile = new TerrainTileTexture;
    // The name has to be set before the load, which uses it for its log line. `path` must be a
    // terminated string.
    tile->name = TArray<wchar_t>(path, (unsigned)wcslen(path) + 1);
    if (!TerrainTileTextureLoad(tile, file, writable)) {
        FileRef ref;
        FileRefInit(&ref, tile->name.Ptr());
        LogMsg(2, L"Terrain texture '%s' failed to load.Solid texture substituted.", ref.Str());
    }
    // The tile is returned even after a failed load, then carrying the solid images, and belongs
    // to the caller.
    return tile;
}
