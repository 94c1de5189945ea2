// The terrain's own record and data: the height field and its per-sample
// fields in 32 x 32 blocks, the shadow store, the texturing settings that the
// terrain data supplies, and the codecs of the terrain data (the bit store,
// the height codec with its Huffman coder, the shadow run-length code) with
// the light intensity. Only the terrain's files include this header. Game
// thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/array2d.h"
#include "base/rtl/math.h"
#include "engine/map/terrain/terrain.h"
#include "engine/map/terrain/terraintile.h"

constexpr float XY_DIST = 96.0f;
constexpr uint32_t CHUNK_SIZE = 32;
constexpr uint32_t TERRAIN_TYPE_CLIENT = 0;
// The largest terrain: 4096 samples (128 chunks) per axis.
constexpr uint32_t TERRAIN_MAX_DIMS = 4096;
constexpr uint32_t TERRAIN_MAX_SAMPLES = 0x1000000;

// A chunk's shadow image: 272 rows of 272 bits, 34 bytes a row.
constexpr uint32_t TERRAIN_SHADOW_BITS = 272;
constexpr uint32_t TERRAIN_SHADOW_STRIDE = 34;
constexpr uint32_t TERRAIN_SHADOW_IMAGE_BYTES = TERRAIN_SHADOW_BITS * TERRAIN_SHADOW_STRIDE;
// The full-shadow cell mask kept beside each chunk's shadow.
constexpr uint32_t TERRAIN_SHADOW_BLOCK_BYTES = 128;

// The terrain data stream.
constexpr uint32_t TERRAIN_DATA_MAGIC = 0x87821134;
constexpr uint32_t TERRAIN_DATA_VERSION = 17;

struct TerrainDims {
    uint32_t x, y;
};

struct TerrainRect {
    uint32_t x0, y0, x1, y1;  // x1, y1 exclusive
};

// ---------------------------------------------------------------------------
// Block fields: (dims.x + 1) x (dims.y + 1) samples kept in 32 x 32 blocks so
// that the samples of one chunk lie together. The interior blocks come first
// in block order (the order of the terrain data's per-sample records); the
// extra sample column x = dims.x and row y = dims.y live in shared strip
// regions: the pointer of block (gridDims.x, by) points at element by % 32 of
// a column region (its element 32 r is sample (dims.x, 32 by + r)), the
// pointer of block (bx, gridDims.y) at element 32 (bx % 32) of a row region
// (its row 0 holds samples 32 bx .. 32 bx + 31 of row dims.y). Strip regions
// start zeroed, interior blocks do not.
template <class T>
class TerrainBlockField {
public:
    TerrainBlockField() = default;
    ~TerrainBlockField() { Release(); }
    TerrainBlockField(const TerrainBlockField&) = delete;
    TerrainBlockField& operator=(const TerrainBlockField&) = delete;

    // dims: multiples of 32, not 0.
    void Init(TerrainDims dims);
    void Release();

    // Sample (x, y), x <= dims.x, y <= dims.y.
    T& At(uint32_t x, uint32_t y) {
        return m_blocks[(y >> 5) * m_blocksPerRow + (x >> 5)][32 * (y & 31) + (x & 31)];
    }
    const T& At(uint32_t x, uint32_t y) const {
        return m_blocks[(y >> 5) * m_blocksPerRow + (x >> 5)][32 * (y & 31) + (x & 31)];
    }
    // The interior blocks, dims.x x dims.y elements in block order.
    T* Interior() { return m_storage; }
    const T* Interior() const { return m_storage; }
    T* const* Blocks() const { return m_blocks; }
    uint32_t BlockCount() const { return m_blockCount; }
    uint32_t BlocksPerRow() const { return m_blocksPerRow; }

    // Copies dims.x x dims.y elements in block order into the interior, then
    // the last interior column into the extra column and the last row (with
    // the corner) into the extra row.
    void ImportBlocks(const void* source);

private:
    TerrainDims m_dims = {0, 0};
    T** m_blocks = nullptr;
    T* m_storage = nullptr;
    uint32_t m_blockCount = 0;
    uint32_t m_blocksPerRow = 0;
};

// A row iterator over a rect of a block field: steps along block runs, and
// at the rect's right edge restarts at x0 of the next row.
template <class T>
struct TerrainRowIter {
    TArray2dRowRun<T> run;
    T* const* blocks;
    uint32_t blockCount, blocksPerRow;
    uint32_t x, y, x0, x1, y1;
};

template <class T>
void TerrainRowIterBegin(TerrainRowIter<T>* iter, TerrainBlockField<T>* field, const TerrainRect& rect) {
    iter->blocks = field->Blocks();
    iter->blockCount = field->BlockCount();
    iter->blocksPerRow = field->BlocksPerRow();
    iter->x = rect.x0;
    iter->y = rect.y0;
    iter->x0 = rect.x0;
    iter->x1 = rect.x1;
    iter->y1 = rect.y1;
    if (rect.x0 < rect.x1 && rect.y0 < rect.y1)
        Array2dRowRunBegin(&iter->run, iter->blocks, iter->blockCount, iter->blocksPerRow, rect.x0, rect.y0,
                           rect.x1);
    else
        iter->run = {nullptr, 0, 0, 0};
}

// The current sample; valid while the iterator has not passed the rect.
template <class T>
T* TerrainRowIterCurrent(TerrainRowIter<T>* iter) {
    return iter->run.ptr;
}

// One sample on; false once the rect is done.
template <class T>
bool TerrainRowIterNext(TerrainRowIter<T>* iter) {
    if (++iter->x < iter->x1) {
        if (--iter->run.run) {
            ++iter->run.ptr;
            return true;
        }
    } else {
        iter->x = iter->x0;
        if (++iter->y >= iter->y1)
            return false;
    }
    Array2dRowRunBegin(&iter->run, iter->blocks, iter->blockCount, iter->blocksPerRow, iter->x, iter->y,
                       iter->x1);
    return true;
}

// ---------------------------------------------------------------------------
// Shadow store: per chunk in row-major chunk order, the byte count and offset
// of its encoded shadow inside m_shadowData and its 128-byte cell mask.
struct TerrainShadowRecord {
    uint32_t bytes;
    uint32_t offset;
};

struct TerrainShadowStore {
    TerrainDims gridDims = {0, 0};
    uint32_t m_count = 0;
    TArray<TerrainShadowRecord> records;
    TArray<uint8_t> blocks;  // m_count x 128 bytes
    TArray<uint8_t> m_shadowData;

    // The 9248-byte image of chunk (x, y) ("index < m_count"); false when its
    // code does not decode.
    bool Decode(uint32_t x, uint32_t y, uint8_t* image) const;
};

// The terrain's 2-bit tile variants, four samples a byte, dims.x / 4 bytes a
// row from row 0.
struct TerrainTileBits {
    uint32_t dimsX = 0, dimsY = 0;
    TArray<uint8_t> bytes;
};

struct TerrainChunkBounds {
    float min, max;
};

// The map data of a terrain.
struct TerrainMapMgr {
    TerrainDims dims = {0, 0};
    TerrainBlockField<float> heights;
    TArray<TerrainChunkBounds> chunkBounds;
    TerrainBlockField<uint8_t> tileIds;
    TArray<uint32_t> tileTypes;
    TArray<uint8_t> tiles;
    TerrainBlockField<uint8_t> intensity;
    TerrainShadowStore shadow;
    TerrainTileBits tileBits;
    uint32_t debugDisplay = 0;

    uint32_t GetTileCount() const { return tiles.Count(); }
};

// What the terrain keeps of its texturing: the light parameters of the
// terrain data, the shiny parameters, the tile textures in their atlas with
// one colour per tile, and the layering's corner-order cache and variant
// generator.
constexpr uint32_t TERRAIN_TEX_MAX_LEVELS = 11;

struct TerrainTexState {
    TerrainTexState();
    ~TerrainTexState();
    TerrainTexState(const TerrainTexState&) = delete;
    TerrainTexState& operator=(const TerrainTexState&) = delete;

    float lightAngle = 0.6981317f;
    MathVec3 lightDir = {0.7660444f, 0.0f, 0.6427876f};
    float ambient = 0.55f;
    float diffuse = 0.7f;
    uint32_t colour = 0;
    float nScale = 1.0f, shinyHeight = 0.0f, shinyScale = 0.0f, shinyStrength = 0.0f;
    uint32_t hasShinyTexture = 0;
    HGrTexture shinyTexture = nullptr;  // the shiny ground's texture, or none
    uint32_t alternate = 0;
    // The texture quality in use (0 .. 4): the preference at creation, then
    // what TerrainApplyPrefs hands over; band selection and the materials
    // read it.
    uint32_t quality = 2;
    TerrainTileAtlas atlas;
    TArray<uint16_t> tileColors;
    CRandom random;
    // The chunk whose corner order is held (0xFFFFFFFF: none).
    uint32_t cornerX = 0xFFFFFFFFu, cornerY = 0xFFFFFFFFu;
    uint8_t cornerOrder[32 * 32] = {};
    // Set once a cell of this terrain needed more layers than it can show.
    bool layersDropped = false;

    // Drawing: the display mode (0 .. 4), the overlay texture of mode 1, the
    // blank texture of the debug views (made when first needed), and per
    // material option whether the device took it (TERRAIN_PROGRAM_*).
    uint32_t displayMode = 0;
    HGrTexture overlayTexture = nullptr;
    HGrTexture blankTexture = nullptr;
    uint32_t programStates[3] = {1, 1, 1};

    // The images of the chunk whose texture task runs: its shadow bits
    // (TERRAIN_SHADOW_IMAGE_BYTES), its light texels (256 x 256, every mip
    // level written over the top-left of the one before), the light map
    // (DXT5) and the low-resolution colour image (DXT1) once allocated, each
    // with its level addresses.
    TArray<uint8_t> shadowImage;
    TArray<uint8_t> lightBuffer;
    void* m_lightMap = nullptr;
    void* lightLevels[TERRAIN_TEX_MAX_LEVELS] = {};
    uint32_t lightDims = 0, lightLevelCount = 0;
    void* m_loResBuffer = nullptr;
    void* loResLevels[TERRAIN_TEX_MAX_LEVELS] = {};
    uint32_t loResDims = 0, loResLevelCount = 0;
};
struct Terrain {
    uint32_t type;
    TerrainDims dims;
    TerrainDims gridDims;
    uint32_t flags;
    MathRect rect;
    TerrainMapMgr mapMgr;
    TerrainTexState tex;
    uint32_t viewRadius;  // chunks
    // The chunks, their tasks and the per-frame update (terrainchunk.h).
    struct TerrainWork* work;
};
using TerrainRecord = Terrain;

// Default terrains and imported ones: the record with every field sized from
// dims (heights, tile ids and intensity not filled), the rect unchanged.
Terrain* ITerrainAlloc(const MathRect& rect, TerrainDims dims, uint32_t flags);
void ITerrainFree(Terrain* terrain);
// chunkBounds of every chunk from heights.
void ITerrainUpdateChunkBounds(Terrain* terrain);

// Texturing settings (each replaces what was there).
void TerrainTexSetLightAngle(Terrain* terrain, float angle);
void TerrainTexSetShiny(TerrainTexState* state, const wchar_t* path, float strength, float scale, float nScale,
                        float height);
// The six shiny constants, named by g_terrainShinyConstantNames (trnShinyScale,
// trnNScale, trnShinyHeight, trnShinyStrength, trnConst0, trnShinyStep); a zero scale or
// height gives zero vectors rather than a division by zero.
void TerrainTexShinyConstants(const TerrainTexState* state, float out[6][4]);
extern const char* const g_terrainShinyConstantNames[6];
// The light-map colour of bytes blue b0, green b1, red b2: scaled down to a
// brightest channel of 0.15, packed to 5:6:5 in both halves.
uint32_t TerrainTexLightColorPack(uint8_t b0, uint8_t b1, uint8_t b2);
// The two lighting constants: lightAmbient and lightDiffusePlusAmbient from
// 0xAARRGGBB colours, their intensities and the light direction's z.
void TerrainTexLightingConstants(uint32_t diffuseColor, float diffuseIntensity, uint32_t ambientColor,
                                 float ambientIntensity, float directionZ, float ambient[4],
                                 float diffusePlusAmbient[4]);
// ---------------------------------------------------------------------------
// Chunk materials (terraintexmat.cpp).

// The material options whose acceptance by the device is remembered.
enum : uint32_t {
    TERRAIN_OPTION_NEAR_PROGRAM = 0,
    TERRAIN_OPTION_NEAR_STAGES = 1,
    TERRAIN_OPTION_FAR_PROGRAM = 2,
};
// Option states: not yet tried, refused, accepted.
enum : uint32_t {
    TERRAIN_PROGRAM_REFUSED = 0,
    TERRAIN_PROGRAM_UNTRIED = 1,
    TERRAIN_PROGRAM_ACCEPTED = 2,
};
// Device capability bits the material choice reads (device metric 19).
enum : uint32_t {
    TERRAIN_CAP_PIXEL_PROGRAMS = 0x200,
    TERRAIN_CAP_8000 = 0x8000,
    TERRAIN_CAP_400000 = 0x400000,
    TERRAIN_CAP_800000 = 0x800000,
};
// The layer word of the colour layers: 0x180, with 0x2000 from quality 3.
uint32_t TerrainTexMaterialWord(uint32_t quality);
// What the material choice asks of the device: its capability bits and
// whether it can draw a material (the default device's answers unless a
// test sets others).
struct TerrainTexDevice {
    uint32_t caps;
    bool (*validate)(HGrMaterial material);
};
TerrainTexDevice TerrainTexDefaultDevice();
// The chunk's material (a new reference) for the display mode: a near chunk
// over the atlas, a far one over its colour texture; both with the light
// texture. cube: the environment's cube map nearest to a shiny chunk, null
// for a chunk that is not shiny. Fatal for a display mode above 4 and for
// mode 1 without an overlay texture.
HGrMaterial TerrainTexNearMaterial(TerrainTexState* state, const TerrainTexDevice& device, uint32_t quality,
                                   HGrTexture light, HGrTexture cube = nullptr);
HGrMaterial TerrainTexFarMaterial(TerrainTexState* state, const TerrainTexDevice& device, uint32_t quality,
                                  HGrTexture colour, HGrTexture light, HGrTexture cube = nullptr);
// Whether a chunk whose highest sample has this height is drawn shiny.
bool TerrainTexShinyEligible(const TerrainTexState* state, float highest);
// The constant names of the terrain's programs, register i for name i.
extern const char* const g_terrainProgramConstants[15];

// The lighting constants of the environment's light (colours 0 .. 1, the
// ambient already scaled by its intensity; light->intensity the diffuse
// one) and the light direction's z.
void TerrainTexLightingFromEnv(const EnvLight* light, float directionZ, float ambient[4],
                               float diffusePlusAmbient[4]);

// Loads the tile list: the strings one after another up to the first empty
// one (null: none). Only archive file id paths are opened; any other path
// gives the solid white tile. Lists longer than MAP_TILE_MAX_COUNT keep
// their first MAP_TILE_MAX_COUNT paths.
void TerrainTexLoadTiles(TerrainTexState* state, const wchar_t* paths);
// Stores the quality (the caller refreshes the chunks).
void TerrainTexSetQuality(TerrainTexState* state, uint32_t quality);
// Brings the corner order of chunk (cx, cy) up to date.
void TerrainTexBuildCornerOrder(TerrainTexState* state, const Terrain* terrain, TerrainDims chunk);
// Seeds the variant generator for a chunk.
void TerrainTexSeedVariants(TerrainTexState* state, TerrainDims chunk);
// The three layer entries of cell (x, y) of a chunk whose corner order is
// held, writing their atlas coordinates into the cell's four vertices
// (stride floats apart, layer k at floats 6 + 2k). Advances the variant
// generator once.
void TerrainTexCellLayers(TerrainTexState* state, const Terrain* terrain, uint32_t x, uint32_t y,
                          float* vertices, uint32_t stride);

// ---------------------------------------------------------------------------
// The bit store of the stored records: bits most significant first from
// big-endian words; bits past the end read as 0.
struct TerrainBitStore {
    const uint8_t* start;
    uint64_t bitCount;  // bits of the range
    uint64_t bitPos;    // bits read
};

void TerrainBitStoreInit(TerrainBitStore* store, const uint8_t* start, const uint8_t* end);
// n in 1 .. 31 ("bitCount < 8 * sizeof(dword)").
uint32_t TerrainBitStoreRead(TerrainBitStore* store, uint32_t n);
// The next n bits (n <= 31) without consuming them.
uint32_t TerrainBitStorePeek(const TerrainBitStore* store, uint32_t n);
uint64_t TerrainBitStoreRemaining(const TerrainBitStore* store);
void TerrainBitStoreAlign(TerrainBitStore* store);
// Bits read, rounded up to bytes, at most the range's bytes.
uint64_t TerrainBitStoreBytesConsumed(const TerrainBitStore* store);

// ---------------------------------------------------------------------------
// Canonical Huffman decoding.
constexpr uint32_t TERRAIN_HUFFMAN_MAX_LENGTH = 18;
constexpr uint32_t TERRAIN_HUFFMAN_SYMBOLS = 1024;

struct TerrainHuffman {
    uint32_t symbolCount;
    uint32_t maxLength;
    uint32_t counts[TERRAIN_HUFFMAN_MAX_LENGTH + 1];
    uint32_t total;
    TArray<uint16_t> symbols;
    // Decoder tables.
    uint16_t tableSymbol[256];
    uint8_t tableLength[256];
    uint32_t firstIndex[TERRAIN_HUFFMAN_MAX_LENGTH + 1];
    uint32_t firstCode[TERRAIN_HUFFMAN_MAX_LENGTH + 1];
    int64_t lastCode[TERRAIN_HUFFMAN_MAX_LENGTH + 1];
};

void TerrainHuffmanInit(TerrainHuffman* huffman, uint32_t symbolCount, uint32_t maxLength);
// Reads a table whose counts are (8-bit field + 1) bits wide. False when the
// data ends after the counts, or when the table is no prefix code: more than
// symbolCount symbols, a count field wider than 31 bits, more codes of a
// length than the length holds, or codes whose lengths break Kraft's
// inequality.
bool TerrainHuffmanReadTable(TerrainHuffman* huffman, TerrainBitStore* store);
void TerrainHuffmanBuildDecoder(TerrainHuffman* huffman);
// A code that matches no length decodes as symbol 0.
uint32_t TerrainHuffmanDecode(const TerrainHuffman* huffman, TerrainBitStore* store);
void TerrainHuffmanRelease(TerrainHuffman* huffman);

// Decodes the height stream of dims (multiples of 32) at *cursor into
// dims.x x dims.y floats in block order at `out`; moves the cursor past the
// bytes consumed. False when the stream is cut or a table is refused.
// (The floats are stored bytewise: `out` need not be aligned.)
bool TerrainDecodeHeights(TerrainDims dims, const uint8_t** cursor, const uint8_t* end, uint8_t* out);

// ---------------------------------------------------------------------------
// Shadow run-length code.
struct TerrainBitWriter {
    uint8_t* cursor;
    uint8_t* limit;
    uint32_t accum;
    uint32_t freeBits;  // 32 when empty
};
void TerrainBitWriterStart(TerrainBitWriter* writer, uint8_t* start, uint8_t* limit);
void TerrainBitWriterWrite(TerrainBitWriter* writer, uint32_t value, uint32_t bitCount);
void TerrainBitWriterFlush(TerrainBitWriter* writer);

bool TerrainShadowDecode(uint32_t bytes, const uint8_t* source, uint8_t* image, uint32_t bitsPerRow,
                         uint32_t stride, uint32_t rows);
// Encodes up to `limit` bytes into `out`; *byteCount is the number of bytes
// the whole code takes. False when that is more than limit (the bytes past
// the limit are not written).
bool TerrainShadowEncode(const uint8_t* image, uint32_t bitsPerRow, uint32_t stride, uint32_t rows,
                         uint32_t limit, uint8_t* out, uint32_t* byteCount);

// ---------------------------------------------------------------------------
// Light intensity.

// The unit normal of triangle (p, q, r): (r - q) x (p - q) scaled by the
// fast reciprocal square root of its squared length.
void TriangleUnitNormal(const MathVec3& p, const MathVec3& q, const MathVec3& r, MathVec3* normal);
// The intensity of a sample of height h from its neighbours' heights (left,
// up, right, down).
uint8_t TerrainTexSampleIntensity(float h, float left, float up, float right, float down,
                                  const MathVec3& lightDir);
// Appends dims.x x dims.y intensity bytes in block order computed from
// dims.x x dims.y f32 heights in block order (dims multiples of 32, or 0;
// the heights need not be aligned and may lie in `output` itself).
// Asserts "lightDir.y == 0".
void TerrainTexComputeIntensity(TerrainDims dims, const MathVec3& lightDir, const uint8_t* blockHeights,
                                TArray<uint8_t>* output);
// Recomputes intensity over a sample rect from heights and lightDir.
void TerrainTexRelightRect(Terrain* terrain, const TerrainRect& rect);

// ---------------------------------------------------------------------------
// Accessors.
void TerrainGetRect(TerrainRowIter<float>* iter, Terrain* terrain, const TerrainRect& rect);
void TerrainGetTileRect(TerrainRowIter<uint8_t>* iter, Terrain* terrain, const TerrainRect& rect);
void TerrainGetSegmentGrid(Terrain* terrain, TerrainDims* dims, TArray<float>* grid);
uint32_t TerrainGetSurfaceType(Terrain* terrain, uint32_t x, uint32_t y);
const uint32_t* TerrainGetTileTypes(Terrain* terrain, uint32_t* count);

// The import of bloated data that TerrainCreate runs: the terrain, or null.
Terrain* TerrainImportData(const MathRect& mapRect, uint32_t flags, unsigned bytes, const void* data,
                           const wchar_t* deps, MapProgress* progress);
// The bloat of stored data into `buffer` for a map of rect mapRect.
bool TerrainBloatRect(const MathRect& mapRect, unsigned bytes, const void* data, MapProgress* progress,
                      TArray<uint8_t>* buffer);
