// The terrain data stream: the bloat of its stored form and the import of
// its bloated form.
//
// The stream is outside input: every flaw ends in a false or null result,
// never in an assertion. The bloat leaves the buffer as it found it when it
// fails.
#include <cmath>
#include <cstring>

#include "engine/map/mapchunk.h"
#include "engine/map/mapdata.h"
#include "engine/map/mapstandin.h"
#include "engine/map/terrain/terrain_int.h"

namespace {

// Record tags.
enum : uint32_t {
    // These values are part of the stream, so changing one changes the format. The records do not
    // come in numeric order: the tile list (4) and tile types (5) stand before the tile bits (3).
    TAG_PARAMS = 0,
    TAG_HEIGHTS = 1,
    TAG_TILE_IDS = 2,
    TAG_TILE_BITS = 3,
    // Shares its value with the tile bits, so position alone tells the two apart: tile bits follow
    // the tile types, the shiny record follows the shadows.
    TAG_SHINY = 3,
    TAG_TILE_LIST = 4,
    TAG_TILE_TYPES = 5,
    TAG_SHADOWS = 7,
    // Occurs in the bloated form alone. The bloat computes this record from the heights and the
    // light angle.
    TAG_INTENSITY = 9,
    TERRAINDATA_TAG_END = 255,
};

constexpr unsigned PARAMS_STORED_BYTES = 9;
// Two dims, view distance and angle at 4 bytes each, a 2-byte colour, then ambient and diffuse at
// 4 each: 16 + 2 + 8 = 26. BloatParams must append exactly this much after the head.
constexpr unsigned PARAMS_BLOATED_BYTES = 26;
// One byte followed by four floats.
constexpr unsigned SHINY_BYTES = 17;
// The float nearest to pi / 2.
constexpr float HALF_PI = 1.5707964f;

// One weighted progress step around fn.
template <class Fn>
bool Step(MapProgress* progress, float weight, Fn fn) {
    // The false result of a failed step stops the && chain in the caller, so later steps neither
    // run nor add their weight.
    MapProgressPush(progress, weight);
    if (!fn())
        return false;
    MapProgressPop(progress);
    return true;
}

void TerraindataAppendF32(TArray<uint8_t>* buffer, float value) {
    uint32_t bits;
    // Copies the bit pattern; a cast would convert the value to an integer instead.
    memcpy(&bits, &value, 4);
    MapChunkAppendU32(buffer, bits);
}

float ReadF32At(const uint8_t* p) {
    float value;
    // memcpy works at any alignment, which the records need: the ambient float lies at offset 18
    // of the parameters, the shiny floats at offsets 1, 5, 9 and 13.
    memcpy(&value, p, 4);
    return value;
}

uint32_t ReadU32At(const uint8_t* p) {
    // Assembles the value low byte first, whatever the alignment or the host's byte order. Each
    // byte is widened before its shift, so a high byte of 0x80 or more does not shift into the
    // sign of an int.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

bool Available(const uint8_t* cursor, const uint8_t* end, uint64_t bytes) {
    // Compares lengths instead of forming cursor + bytes, which could run past the address range
    // for a huge size. The cursor must not be beyond end, or the negative difference would turn
    // into a huge unsigned one.
    return (uint64_t)(end - cursor) >= bytes;
}

// Whether dims of a terrain fit the map rect and the size limits.
bool DimsFit(TerrainDims dims, const MathRect& rect) {
    // Zero fails the lower limit. Sizes must be multiples of the chunk because later code divides
    // the terrain into whole chunks with no remainder.
    for (uint32_t d : {dims.x, dims.y})
        if (d < CHUNK_SIZE || d > TERRAIN_MAX_DIMS || d % CHUNK_SIZE)
            return false;
    // The comparison is exact. Samples times spacing must give the side of the rect with no
    // tolerance, so a rect one sample wider than the dims is refused.
    return dims.x * XY_DIST == rect.x1 - rect.x0 && dims.y * XY_DIST == rect.y1 - rect.y0;
}

// A stored packed list: 8 bits count (1 .. 255), 3 bits width (1 .. 7), the
// values, then up to the byte boundary.
bool ReadPackedList(const uint8_t** cursor, const uint8_t* end, uint8_t* values, uint32_t* count) {
    if (!Available(*cursor, end, 1))
        return false;
    TerrainBitStore store;
    TerrainBitStoreInit(&store, *cursor, end);
    // The count has 8 bits, so it never exceeds 255 and the caller's array of 256 values is large
    // enough.
    const uint32_t n = TerrainBitStoreRead(&store, 8);
    const uint32_t width = TerrainBitStoreRead(&store, 3);
    // A list of no entries, or of entries of no bits, describes no tiles.
    if (!n || !width)
        return false;
    // Head and values take 11 + width * n bits, and adding 7 rounds up to whole bytes. For n = 3
    // and width 2 that is (6 + 18) / 8 = 3 bytes. The check precedes the loop so that no value is
    // read past the end.
    if (!Available(*cursor, end, (width * n + 18) / 8))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        values[i] = (uint8_t)TerrainBitStoreRead(&store, width);
    // Skips the padding bits so that the bytes consumed are whole and the cursor lands on the tag
    // of the next record. The cursor and count change on success alone.
    TerrainBitStoreAlign(&store);
    *cursor += TerrainBitStoreBytesConsumed(&store);
    *count = n;
    return true;
}

// What earlier records leave for later ones: the dims give the sizes of records that store none,
// and the angle and heights feed the intensity.
struct BloatContext {
    MathRect mapRect;
    TerrainDims dims;
    float lightAngle;
    // An offset into the output buffer, not a pointer, because the buffer keeps growing after the
    // heights and may move.
    unsigned heightsPos;
};

bool TerraindataBloatHeader(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* buffer) {
    uint32_t magic, version;
    if (!MapChunkReadU32(cursor, end, &magic) || !MapChunkReadU32(cursor, end, &version))
        return false;
    // Both words must match exactly, and they are checked before anything is appended. They are
    // the same in both forms.
    if (magic != TERRAIN_DATA_MAGIC || version != TERRAIN_DATA_VERSION)
        return false;
    MapChunkAppendU32(buffer, magic);
    MapChunkAppendU32(buffer, version);
    return true;
}

// Expands the 9 stored bytes to the 26 of the bloated record. All checks come before the first
// append, and the dims and angle are handed on through the context.
bool BloatParams(BloatContext* context, const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* buffer) {
    const uint8_t* p;
    if (!MapChunkRead(MAP_STAGE_STRIP, cursor, end, TAG_PARAMS, nullptr) ||
        !MapChunkReadArray(cursor, end, PARAMS_STORED_BYTES, 1, &p))
        return false;
    // The top two bits of the first byte must be 10; its low six bits hold the view distance. For
    // example, 0x85 passes with distance 5, while 0x45 and 0xC5 fail.
    if ((p[0] & 0xC0) != 0x80 || p[1] != 96)
        return false;
    // The stored order is y before x, the reverse of the bloated one. Each byte holds chunks minus
    // one, so 1 means 2 * 32 = 64 samples and no byte can give an empty terrain.
    const TerrainDims dims = {CHUNK_SIZE * (p[3] + 1u), CHUNK_SIZE * (p[2] + 1u)};
    if (!DimsFit(dims, context->mapRect))
        return false;
    // The constants reduce to pi / 508 per step, so byte 127 gives pi / 4 and byte 254 gives pi /
    // 2, the upper limit that ImportParams accepts.
    const float angle = (float)p[4] * 282.74335f / 45720.0f;
    MapChunkWrite(MAP_STAGE_BLOAT, TAG_PARAMS, PARAMS_BLOATED_BYTES, nullptr, buffer);
    MapChunkAppendU32(buffer, dims.x);
    MapChunkAppendU32(buffer, dims.y);
    // The distance is stored in steps of 3072, so 5 becomes 15360 and the largest value, 63,
    // becomes 193536.
    TerraindataAppendF32(buffer, (float)(p[0] & 0x3F) * 3072.0f);
    TerraindataAppendF32(buffer, angle);
    MapChunkAppendU16(buffer, p[5] | p[6] << 8);
    // Maps the byte range 0 .. 255 onto 0 .. 2 for ambient here and for diffuse below.
    TerraindataAppendF32(buffer, (float)p[7] * 2.0f / 255.0f);
    TerraindataAppendF32(buffer, (float)p[8] * 2.0f / 255.0f);
    context->dims = dims;
    context->lightAngle = angle;
    return true;
}

// The stored record carries no length. The decoder advances the cursor itself, and the output size
// follows from the dims, so BloatParams must have run.
bool BloatHeights(BloatContext* context, const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* buffer) {
    if (!MapChunkRead(MAP_STAGE_STRIP, cursor, end, TAG_HEIGHTS, nullptr))
        return false;
    // DimsFit has bounded the dims, so the product stays within 32 bits: 4096 * 4096 * 4 is
    // 67108864.
    const unsigned bytes = context->dims.x * context->dims.y * 4;
    MapChunkWrite(MAP_STAGE_BLOAT, TAG_HEIGHTS, bytes, nullptr, buffer);
    // Taken after the head is written, so it marks the first height and not the tag.
    context->heightsPos = buffer->Count();
    buffer->SetCount(0, context->heightsPos + bytes);
    // The pointer is fetched after the buffer has grown, since growing may move the storage. The
    // decoder then writes straight into the reserved room.
    return TerrainDecodeHeights(context->dims, cursor, end, buffer->Ptr() + context->heightsPos);
}

// A record whose content is the same bytes in both forms.
bool TerraindataBloatCopy(uint32_t tag, unsigned bytes, const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* buffer) {
    const uint8_t* data;
    if (!MapChunkRead(MAP_STAGE_STRIP, cursor, end, tag, nullptr) || !MapChunkReadArray(cursor, end, bytes, 1, &data))
        return false;
    MapChunkWrite(MAP_STAGE_BLOAT, tag, bytes, nullptr, buffer);
    ByteArrayAppend(buffer, data, bytes);
    return true;
}

// Turns a bit-packed list into one byte per value behind a count byte. Values 1, 2, 3 become a
// record of size 4 holding 3, 1, 2, 3.
bool BloatList(uint32_t tag, const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* buffer) {
    uint8_t values[256];
    uint32_t n;
    if (!MapChunkRead(MAP_STAGE_STRIP, cursor, end, tag, nullptr) || !ReadPackedList(cursor, end, values, &n))
        return false;
    MapChunkWrite(MAP_STAGE_BLOAT, tag, n + 1, nullptr, buffer);
    const uint8_t count = (uint8_t)n;
    ByteArrayAppend(buffer, &count, 1);
    ByteArrayAppend(buffer, values, n);
    return true;
}

// Reads nothing from the stored stream, hence no cursor. It needs the angle from BloatParams and
// the finished heights from BloatHeights, so it must run after both.
bool BloatIntensity(const BloatContext* context, TArray<uint8_t>* buffer) {
    const unsigned bytes = context->dims.x * context->dims.y;
    MapChunkWrite(MAP_STAGE_BLOAT, TAG_INTENSITY, bytes, nullptr, buffer);
    // The light turns in the x-z plane: angle 0 points along x, pi / 2 along z, and y stays 0.
    const MathVec3 lightDir = {cosf(context->lightAngle), 0.0f, sinf(context->lightAngle)};
    TerrainTexComputeIntensity(context->dims, lightDir, buffer->Ptr() + context->heightsPos, buffer);
    return true;
}

// Each chunk stores a 32-bit size, that many bytes of data, and a block of fixed length. The loop
// only walks over these to check them and find the end of the record; the whole span is then
// copied unchanged in one piece.
bool BloatShadows(const BloatContext* context, const uint8_t** cursor, const uint8_t* end,
                  TArray<uint8_t>* buffer) {
    if (!MapChunkRead(MAP_STAGE_STRIP, cursor, end, TAG_SHADOWS, nullptr))
        return false;
    const uint8_t* start = *cursor;
    const uint32_t chunks = (context->dims.x / CHUNK_SIZE) * (context->dims.y / CHUNK_SIZE);
    for (uint32_t i = 0; i < chunks; ++i) {
        uint32_t bytes;
        const uint8_t* data;
        // The data pointers are not used. What counts is that both reads move the cursor and fail
        // at the end of the stream.
        if (!MapChunkReadU32(cursor, end, &bytes) || !MapChunkReadArray(cursor, end, bytes, 1, &data) ||
            !MapChunkReadArray(cursor, end, TERRAIN_SHADOW_BLOCK_BYTES, 1, &data))
            return false;
    }
    const uint64_t total = (uint64_t)(*cursor - start);
    // The buffer counts its bytes in 32 bits, so the new head and content must fit in what is
    // left.
    if (total > 0xFFFFFFFFu - buffer->Count() - MAP_CHUNK_HEAD_BYTES)
        return false;
    unsigned sizePos;
    // The size goes in as 0 and is filled in by MapChunkEnd once the content stands behind it.
    MapChunkWrite(MAP_STAGE_BLOAT, TAG_SHADOWS, 0, &sizePos, buffer);
    ByteArrayAppend(buffer, start, (unsigned)total);
    MapChunkEnd(MAP_STAGE_BLOAT, sizePos, buffer);
    return true;
}

bool BloatShiny(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* buffer) {
    // Looks at the tag without consuming it. If it is another one, nothing is written and
    // TerraindataBloatEnd reads the same byte next.
    if (*cursor >= end || **cursor != TAG_SHINY)
        return true;
    return TerraindataBloatCopy(TAG_SHINY, SHINY_BYTES, cursor, end, buffer);
}

bool TerraindataBloatEnd(const uint8_t** cursor, const uint8_t* end, TArray<uint8_t>* buffer) {
    if (!MapChunkRead(MAP_STAGE_STRIP, cursor, end, TERRAINDATA_TAG_END, nullptr))
        return false;
    MapChunkWrite(MAP_STAGE_BLOAT, TERRAINDATA_TAG_END, 0, nullptr, buffer);
    return true;
}

// ---------------------------------------------------------------------------
// Import.

struct ImportContext {
    MathRect mapRect;
    uint32_t flags;
    // Null until ImportParams allocates it. TerrainImportData uses this to decide whether a
    // failure has something to free.
    Terrain* terrain;
};

// The content of a bloated record: its head, then `bytes` bytes of content.
bool ReadRecord(uint32_t tag, const uint8_t** cursor, const uint8_t* end, uint64_t bytes, const uint8_t** data) {
    if (!MapChunkRead(MAP_STAGE_RAW, cursor, end, tag, nullptr))
        return false;
    if (!Available(*cursor, end, bytes))
        return false;
    *data = *cursor;
    *cursor += bytes;
    return true;
}

bool ImportParams(ImportContext* context, const uint8_t** cursor, const uint8_t* end) {
    const uint8_t* p;
    if (!ReadRecord(TAG_PARAMS, cursor, end, PARAMS_BLOATED_BYTES, &p))
        return false;
    const TerrainDims dims = {ReadU32At(p), ReadU32At(p + 4)};
    const float view = ReadF32At(p + 8), angle = ReadF32At(p + 12);
    const uint32_t colour = p[16] | p[17] << 8;
    const float ambient = ReadF32At(p + 18), diffuse = ReadF32At(p + 22);
    // The dims are raw 32-bit values here, so the product is formed in 64 bits. In 32 bits, 65536
    // * 65536 would wrap to 0 and pass.
    if ((uint64_t)dims.x * dims.y > TERRAIN_MAX_SAMPLES || !DimsFit(dims, context->mapRect))
        return false;
    // The conditions are written as negated ranges so that NaN fails too: each comparison with NaN
    // is false. An infinite view distance passes and is capped below.
    if (!(view >= 0.0f) || !(angle >= 0.0f && angle <= HALF_PI))
        return false;
    // Allocated after every check of this record, so the returns above have nothing to release.
    Terrain* terrain = ITerrainAlloc(context->mapRect, dims, context->flags);
    context->terrain = terrain;
    // At least the 7 x 7 chunks around the camera; whole chunks, rounded.
    const float radius = view / 3072.0f + 0.5f;
    // The limit is tested before the conversion, because converting a float too large for the
    // integer type is undefined. A view of 4.4 chunks gives 4.9 and so 4; 4.6 gives 5.1 and so 5.
    const uint32_t chunks = radius < 128.0f ? (uint32_t)radius : 128;
    terrain->viewRadius = chunks > 3 ? chunks : 3;
    const float least = 0.01f;
    terrain->tex.ambient = MathMax(&ambient, &least);
    TerrainTexSetLightAngle(terrain, angle);
    // Puts the 16-bit colour in both halves: 0x1234 becomes 0x12341234.
    terrain->tex.colour = colour | colour << 16;
    terrain->tex.diffuse = MathMax(&diffuse, &least);
    return true;
}

bool ImportHeights(ImportContext* context, const uint8_t** cursor, const uint8_t* end) {
    Terrain* terrain = context->terrain;
    const uint8_t* data;
    if (!ReadRecord(TAG_HEIGHTS, cursor, end, (uint64_t)terrain->dims.x * terrain->dims.y * 4, &data))
        return false;
    terrain->mapMgr.heights.ImportBlocks(data);
    // The bounds are derived from the heights, so they are updated after the import of the blocks.
    ITerrainUpdateChunkBounds(terrain);
    return true;
}

// Serves the tile ids and the intensity, which both hold one byte per sample. The field must
// belong to the terrain in the context, whose dims set the length.
bool ImportBytes(uint32_t tag, TerrainBlockField<uint8_t>* field, ImportContext* context, const uint8_t** cursor,
                 const uint8_t* end) {
    const uint8_t* data;
    if (!ReadRecord(tag, cursor, end, (uint64_t)context->terrain->dims.x * context->terrain->dims.y, &data))
        return false;
    field->ImportBlocks(data);
    return true;
}

bool ImportList(uint32_t tag, const uint8_t** cursor, const uint8_t* end, const uint8_t** values, uint32_t* count) {
    const uint8_t* data;
    // The first read covers the count byte alone; the count then says how many more bytes must be
    // there. Values are returned as a pointer into the stream.
    if (!ReadRecord(tag, cursor, end, 1, &data) || !Available(*cursor, end, *data))
        return false;
    *count = *data;
    *values = *cursor;
    *cursor += *count;
    return true;
}

bool ImportTiles(ImportContext* context, const uint8_t** cursor, const uint8_t* end) {
    const uint8_t* values;
    uint32_t count;
    if (!ImportList(TAG_TILE_LIST, cursor, end, &values, &count))
        return false;
    TArray<uint8_t>& tiles = context->terrain->mapMgr.tiles;
    // Emptied so that the list replaces the contents of the array and does not extend them.
    tiles.SetCount(0, 0);
    ByteArrayAppend(&tiles, values, count);
    return true;
}

// Must run after the tile ids and the tile list are imported, since it checks both against the
// types.
bool ImportTileTypes(ImportContext* context, const uint8_t** cursor, const uint8_t* end) {
    const uint8_t* values;
    uint32_t count;
    if (!ImportList(TAG_TILE_TYPES, cursor, end, &values, &count))
        return false;
    TerrainMapMgr& map = context->terrain->mapMgr;
    map.tileTypes.SetCount(count, count);
    // Keeps the low seven bits: 0x85 becomes 5.
    for (uint32_t i = 0; i < count; ++i)
        map.tileTypes[i] = values[i] & 0x7F;
    // The surface type query reads tileTypes[tileIds]: every tile id must
    // name a tile that has a type.
    const uint32_t tileCount = map.GetTileCount();
    // More types than tiles are accepted, fewer are not.
    if (count < tileCount)
        return false;
    const uint8_t* ids = map.tileIds.Interior();
    const size_t samples = (size_t)map.dims.x * map.dims.y;
    // Ids count from 0, so with 4 tiles the ids 0 .. 3 pass and 4 is already refused.
    for (size_t i = 0; i < samples; ++i)
        if (ids[i] >= tileCount)
            return false;
    return true;
}

bool ImportTileBits(ImportContext* context, const uint8_t** cursor, const uint8_t* end) {
    Terrain* terrain = context->terrain;
    const uint8_t* data;
    // Two bits per sample, hence a quarter of the sample count in bytes.
    if (!ReadRecord(TAG_TILE_BITS, cursor, end, (uint64_t)terrain->dims.x * terrain->dims.y / 4, &data))
        return false;
    uint8_t* bits = terrain->mapMgr.tileBits.bytes.Ptr();
    const uint32_t rowBytes = terrain->dims.x / 4;
    // The stream goes chunk by chunk, 32 rows of 8 bytes each, while the target holds rows across
    // the whole terrain. With 64 samples across, a target row has 16 bytes: row 2 of chunk (1, 0)
    // moves from (32 + 2) * 8 = 272 to 2 * 16 + 8 = 40.
    for (uint32_t cy = 0; cy < terrain->gridDims.y; ++cy)
        for (uint32_t cx = 0; cx < terrain->gridDims.x; ++cx)
            for (uint32_t r = 0; r < CHUNK_SIZE; ++r)
                memcpy(bits + (size_t)(32 * cy + r) * rowBytes + 8 * cx,
                       data + (((size_t)cy * terrain->gridDims.x + cx) * CHUNK_SIZE + r) * 8, 8);
    return true;
}

bool ImportShadows(ImportContext* context, const uint8_t** cursor, const uint8_t* end) {
    // Reads the head alone, because the length of the content is known only after walking the
    // chunks.
    if (!MapChunkRead(MAP_STAGE_RAW, cursor, end, TAG_SHADOWS, nullptr))
        return false;
    TerrainShadowStore& shadow = context->terrain->mapMgr.shadow;
    shadow.m_shadowData.SetCount(0, 0);
    for (uint32_t i = 0; i < shadow.m_count; ++i) {
        uint32_t bytes;
        const uint8_t *data, *block;
        if (!MapChunkReadU32(cursor, end, &bytes) || !MapChunkReadArray(cursor, end, bytes, 1, &data) ||
            !MapChunkReadArray(cursor, end, TERRAIN_SHADOW_BLOCK_BYTES, 1, &block))
            return false;
        // The variable part of each chunk is appended to one shared array, and the record notes
        // its size and place there.
        shadow.records[i] = {bytes, ByteArrayAppend(&shadow.m_shadowData, data, bytes)};
        // Blocks have one fixed length, so the index of the chunk is enough to find its block.
        memcpy(shadow.blocks.Ptr() + (size_t)i * TERRAIN_SHADOW_BLOCK_BYTES, block, TERRAIN_SHADOW_BLOCK_BYTES);
    }
    return true;
}

bool ImportShiny(ImportContext* context, const uint8_t** cursor, const uint8_t* end) {
    // Remembered so that the cursor can go back when the record is absent; the end record is then
    // read from the same place.
    const uint8_t* start = *cursor;
    uint32_t bytes;
    if (!MapChunkRead(MAP_STAGE_RAW, cursor, end, TAG_SHINY, &bytes)) {
        *cursor = start;
        return true;
    }
    if (!Available(*cursor, end, SHINY_BYTES))
        return false;
    const uint8_t* p = *cursor;
    *cursor += SHINY_BYTES;
    // In the stream the order is nScale, height, scale, strength, from offset 1 on. The call takes
    // them in another order, so the offsets do not ascend. The byte at offset 0 is not used here.
    TerrainTexSetShiny(&context->terrain->tex, nullptr, ReadF32At(p + 13), ReadF32At(p + 9), ReadF32At(p + 1),
                       ReadF32At(p + 5));
    return true;
}

}  // namespace

bool TerrainBloatRect(const MathRect& mapRect, unsigned bytes, const void* data, MapProgress* progress,
                      TArray<uint8_t>* buffer) {
    ASSERT_TEXT(!bytes || data, "!stripDataLength || stripData");
    ASSERT_TEXT(buffer, "buffer");
    BloatContext context = {mapRect, {0, 0}, 0.0f, 0};
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    // The buffer may already hold other data, so a failure cuts it back to this length and not to
    // zero.
    const unsigned before = buffer->Count();
    // The steps follow the stored order and && stops at the first failure. The lambdas capture by
    // reference, so context.dims is read when a step runs, after BloatParams has filled it in.
    const bool ok =
        Step(progress, 0.04f, [&] { return TerraindataBloatHeader(&cursor, end, buffer); }) &&
        Step(progress, 0.1f, [&] { return BloatParams(&context, &cursor, end, buffer); }) &&
        Step(progress, 0.1f, [&] { return BloatHeights(&context, &cursor, end, buffer); }) &&
        Step(progress, 0.1f,
             [&] { return TerraindataBloatCopy(TAG_TILE_IDS, context.dims.x * context.dims.y, &cursor, end, buffer); }) &&
        Step(progress, 0.1f, [&] { return BloatList(TAG_TILE_LIST, &cursor, end, buffer); }) &&
        Step(progress, 0.1f, [&] { return BloatList(TAG_TILE_TYPES, &cursor, end, buffer); }) &&
        Step(progress, 0.1f,
             [&] { return TerraindataBloatCopy(TAG_TILE_BITS, context.dims.x * context.dims.y / 4, &cursor, end, buffer); }) &&
        Step(progress, 0.1f, [&] { return BloatIntensity(&context, buffer); }) &&
        Step(progress, 0.1f, [&] { return BloatShadows(&context, &cursor, end, buffer); }) &&
        Step(progress, 0.04f, [&] { return BloatShiny(&cursor, end, buffer); }) &&
        Step(progress, 0.04f, [&] { return TerraindataBloatEnd(&cursor, end, buffer); });
    if (!ok)
        buffer->SetCount(0, before);
    return ok;
}

bool TerrainBloatData(MapBloatState* state, unsigned bytes, const void* data, MapProgress* progress,
                      TArray<uint8_t>* target) {
    MapStandInRecord("TerrainBloatData(%u)", bytes);
    // No terrain data (a map with terrain textures alone): nothing to bloat.
    if (!bytes)
        return true;
    const MathRect rect = {state->params.x0, state->params.y0, state->params.x1, state->params.y1};
    return TerrainBloatRect(rect, bytes, data, progress, target);
}

Terrain* TerrainImportData(const MathRect& mapRect, uint32_t flags, unsigned bytes, const void* data,
                           const wchar_t* deps, MapProgress* progress) {
    ASSERT_TEXT(!bytes || data, "!dataLength || data");
    (void)deps;
    ImportContext context = {mapRect, flags, nullptr};
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    const uint8_t* end = cursor + bytes;
    // Set once the parameters step has allocated the terrain. The later lambdas capture it by
    // reference and therefore see the set value.
    TerrainMapMgr* map = nullptr;
    auto header = [&] {
        uint32_t magic, version;
        return MapChunkReadU32(&cursor, end, &magic) && MapChunkReadU32(&cursor, end, &version) &&
               magic == TERRAIN_DATA_MAGIC && version == TERRAIN_DATA_VERSION;
    };
    // The order matches what the bloat writes, with the intensity between tile bits and shadows.
    // Moving a step breaks the reading, and ImportTileTypes also depends on the ids and tiles
    // before it.
    const bool ok =
        Step(progress, 0.04f, header) &&
        Step(progress, 0.1f,
             [&] {
                 if (!ImportParams(&context, &cursor, end))
                     return false;
                 map = &context.terrain->mapMgr;
                 return true;
             }) &&
        Step(progress, 0.1f, [&] { return ImportHeights(&context, &cursor, end); }) &&
        Step(progress, 0.1f, [&] { return ImportBytes(TAG_TILE_IDS, &map->tileIds, &context, &cursor, end); }) &&
        Step(progress, 0.1f, [&] { return ImportTiles(&context, &cursor, end); }) &&
        Step(progress, 0.1f, [&] { return ImportTileTypes(&context, &cursor, end); }) &&
        Step(progress, 0.1f, [&] { return ImportTileBits(&context, &cursor, end); }) &&
        Step(progress, 0.12f, [&] { return ImportBytes(TAG_INTENSITY, &map->intensity, &context, &cursor, end); }) &&
        Step(progress, 0.12f, [&] { return ImportShadows(&context, &cursor, end); }) &&
        Step(progress, 0.04f, [&] { return ImportShiny(&context, &cursor, end); }) &&
        Step(progress, 0.12f, [&] { return MapChunkRead(MAP_STAGE_RAW, &cursor, end, TERRAINDATA_TAG_END, nullptr); });
    if (!ok) {
        // Failures in the header or the parameters come before the allocation. After it, one call
        // here releases the partly filled terrain, so the import functions do no cleanup of their
        // own.
        if (context.terrain)
            ITerrainFree(context.terrain);
        return nullptr;
    }
    // The caller now owns the terrain.
    return context.terrain;
}
