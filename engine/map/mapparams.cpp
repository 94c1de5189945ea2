// Map parameters (mapparams.h).
#include "engine/map/mapparams.h"

#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/str.h"
#include "engine/model/model.h"

namespace {

// Holds counts rather than sizes, so MapParamsInit can halve them as integers.
struct ChunkCount {
    unsigned x;
    unsigned y;
};

// The nearest whole number of chunks; a value no count can match (negative,
// not finite, too large) gives one whose product cannot equal it.
unsigned NearestChunks(float units) {
    // Dividing in double keeps the quotient finer than the float input.
    const double chunks = (double)units / CHUNK_DIMS;
    // The negated test also catches NaN, for which both comparisons are false, and keeps the cast
    // below within the range of unsigned.
    if (!(chunks >= 0.0 && chunks < 4294967295.0))
        return 0xFFFFFFFF;
    return (unsigned)(chunks + 0.5);
}

// Whether an extent is 1 to MAP_PARAMS_MAX_CHUNKS whole chunks, as float
// arithmetic on the rectangle (what the components do) sees it.
bool WholeChunks(float low, float high) {
    if (!std::isfinite(low) || !std::isfinite(high) || !(low < high))
        return false;
    // Two finite ends can still overflow here: -3e38 to 3e38 gives infinity, which the next test
    // refuses.
    const float extent = high - low;
    if (!(extent <= CHUNK_DIMS * MAP_PARAMS_MAX_CHUNKS))
        return false;
    const unsigned chunks = NearestChunks(extent);
    // Multiplying back shows whether rounding changed anything: 9216 gives 3 and passes, while
    // 4608 gives 2, hence 6144, and fails.
    return chunks >= 1 && (float)chunks * CHUNK_DIMS == extent;
}

// Building the word from single bytes works at any alignment and on any host byte order.
uint32_t MapparamsLoad32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

float LoadF32(const uint8_t* p) {
    const uint32_t bits = MapparamsLoad32(p);
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

}  // namespace

void MapParamsInit(MapParams* params, MapDims dims) {
    ASSERT(params);
    // A negative size gives 0xFFFFFFFF here and so fails the asserts below.
    const ChunkCount chunkDims{NearestChunks(dims.x), NearestChunks(dims.y)};
    ASSERT(chunkDims.x * CHUNK_DIMS == dims.x);
    ASSERT(chunkDims.y * CHUNK_DIMS == dims.y);
    // Integer halving leaves the odd chunk to x1 and y1: 9216 is 3 chunks, so x0 is -3072 and x1
    // is 6144.
    params->x0 = -(float)(chunkDims.x / 2) * CHUNK_DIMS;
    params->y0 = -(float)(chunkDims.y / 2) * CHUNK_DIMS;
    params->x1 = (float)(chunkDims.x - chunkDims.x / 2) * CHUNK_DIMS;
    params->y1 = (float)(chunkDims.y - chunkDims.y / 2) * CHUNK_DIMS;
    params->flags = 3u << MAP_PARAMS_LEVEL_SHIFT;
    ModelSetTextureDetail(1);
    params->flags |= MAP_PARAMS_FLAG_LEVEL3;
    std::memset(params->guid, 0, sizeof(params->guid));
}

bool MapParamsImport(MapParams* params, const wchar_t* filename, unsigned bytes, const void* data) {
    ASSERT(params);
    ASSERT(filename);
    if (!data || bytes < MAP_PARAMS_BYTES)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (MapparamsLoad32(p) != MAP_PARAMS_MAGIC || p[4] != MAP_PARAMS_VERSION)
        return false;

    // Filled aside and copied only at the end, so a refused chunk leaves *params alone.
    MapParams read;
    read.x0 = LoadF32(p + 5);
    read.y0 = LoadF32(p + 9);
    read.x1 = LoadF32(p + 13);
    read.y1 = LoadF32(p + 17);
    read.flags = MapparamsLoad32(p + 21);
    for (unsigned i = 0; i < 4; ++i)
        read.guid[i] = MapparamsLoad32(p + 25 + 4 * i);
    // Every component sizes itself from the rectangle and takes its extents
    // to be whole chunks.
    if (!WholeChunks(read.x0, read.x1) || !WholeChunks(read.y0, read.y1))
        return false;

    // Comes after the last refusal, so a bad chunk cannot switch the texture detail.
    const uint32_t level = read.flags >> MAP_PARAMS_LEVEL_SHIFT;
    if (level == 0) {
        read.flags |= 1u << MAP_PARAMS_LEVEL_SHIFT;
        ModelSetTextureDetail(0);
    } else if (level >= 3) {
        read.flags |= MAP_PARAMS_FLAG_LEVEL3;
    }
    ASSERT(filename[0]);
    // XOR undoes itself, so the mask that scrambled the GUID also restores it.
    const uint32_t mask = MapParamsNameMask(filename);
    for (uint32_t& word : read.guid)
        word ^= mask;
    *params = read;
    return true;
}

uint32_t MapParamsNameMask(const wchar_t* name) {
    ASSERT(name);
    ASSERT(name[0]);
    // The name must have a first character, or name + 1 would point past the terminator.
    return (StrHashI(name + 1) * 2) ^ StrHashI(name);
}

void MapParamsApplyDetail(const MapParams* params) {
    ASSERT(params);
    ModelSetTextureDetail((params->flags >> MAP_PARAMS_LEVEL_SHIFT) >= 3 ? 1 : 0);
}

void MapParamsClearDetail() {
    ModelSetTextureDetail(0);
}
