// The map's cube-map samples (cubemap.h).
#include "engine/map/cubemap/cubemap.h"

#include <vector>

#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grtex2d.h"
#include "engine/map/mapchunk.h"

namespace {

// Loads cube textures tied to world positions and picks one for a given point. Import checks the
// chunk's framing and decodes the images as it reads; a bad image becomes a solid cube, while bad
// framing discards the whole set. Lookups scan the samples linearly and fall back to a default
// cube built on first need. The set holds its texture handles until it is destroyed, and the
// MapGet functions run the same lookups on the current map's set.
constexpr uint32_t CUBEMAP_MAGIC = 0x45425543;
constexpr uint32_t CUBEMAP_VERSION = 2;
constexpr uint32_t DEFAULT_COLOR = 0xFF808080;
constexpr uint32_t FAILED_COLOR = 0xFFFFFFFF;
constexpr uint32_t FLAG_GENERAL = 1;

struct Sample {
    float x, y, z;
    HGrTextureCube texture;
    uint32_t flags;
};

HGrTextureCube SolidCube(uint32_t argb) {
    const GrColor color{argb};
    return GrBuildTextureCubeColor(&color, 0);
}

// Ends in a white cube when there are no bytes, the decode fails, the size is unusable or the
// texture cannot be created.
HGrTextureCube DecodeCube(uint32_t bytes, const void* data) {
    void*** faces = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{};
    if (bytes && GrImageDecodeCubeDds(bytes, data, &faces, &format, &dims, &levels) && faces) {
        // A cube texture needs sides of at least 4 that are powers of two,
        // and a level: a file may claim anything else.
        if (dims.x < 4 || dims.y < 4 || !MathIsPow2(dims.x) || !MathIsPow2(dims.y) || !levels) {
            // The faces still belong to this function here, so they are freed; the null then
            // steers past the create call to the fallback.
            GrImageFree(faces);
            faces = nullptr;
        }
    }
    if (faces) {
        const uint32_t size[2] = {dims.x, dims.y};
        // The flag hands the faces to the texture, so they are not freed here after a successful
        // create.
        HGrTextureCube cube = GrTextureCubeCreate(faces, format, size, levels, GR_TEXTURE_TRANSFER_OWNERSHIP);
        if (cube)
            return cube;
    }
    LogMsg(LOG_DIAGNOSTIC, L"Failed to load cubeMap sample cube texture data.");
    return SolidCube(FAILED_COLOR);
}

}  // namespace

struct CubeMap {
    std::vector<Sample> samples;
    HGrTextureCube defaultCube = nullptr;
};

namespace {

// Stops at the first bad field. Samples read so far stay in the set, and the caller must destroy
// it to close their textures.
bool ReadSamples(CubeMap* set, const uint8_t* cursor, const uint8_t* end) {
    uint32_t magic, version;
    if (!MapChunkReadU32(&cursor, end, &magic) || magic != CUBEMAP_MAGIC ||
        !MapChunkReadU32(&cursor, end, &version) || version != CUBEMAP_VERSION)
        return false;
    uint16_t count;
    // Tag 0 opens the sample list, and tag 255 must follow the last sample.
    if (!MapChunkRead(MAP_STAGE_STRIP, &cursor, end, 0, nullptr) || !MapChunkReadU16(&cursor, end, &count))
        return false;
    set->samples.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        uint32_t dataBytes, flags;
        float x, y, z;
        const uint8_t* image;
        if (!MapChunkReadU32(&cursor, end, &dataBytes) || !MapChunkReadF32(&cursor, end, &x) ||
            !MapChunkReadF32(&cursor, end, &y) || !MapChunkReadF32(&cursor, end, &z) ||
            !MapChunkReadU32(&cursor, end, &flags))
            return false;
        // A sample may carry zero image bytes; image then stays unset, which is why the next
        // statement passes null instead of reading it.
        if (dataBytes && !MapChunkReadArray(&cursor, end, dataBytes, 1, &image))
            return false;
        set->samples.push_back(Sample{x, y, z, DecodeCube(dataBytes, dataBytes ? image : nullptr), flags});
    }
    return MapChunkRead(MAP_STAGE_STRIP, &cursor, end, 255, nullptr);
}

}  // namespace

CubeMap* CubeMapCreate() {
    return new CubeMap();
}

CubeMap* CubeMapImport(unsigned bytes, const void* data) {
    if (!data)
        return nullptr;
    const uint8_t* cursor = static_cast<const uint8_t*>(data);
    CubeMap* set = CubeMapCreate();
    // The cursor goes in by value, and CubeMapDestroy closes the textures of the samples already
    // read.
    if (!ReadSamples(set, cursor, cursor + bytes)) {
        CubeMapDestroy(set);
        return nullptr;
    }
    return set;
}

void CubeMapDestroy(CubeMap* object) {
    if (!object)
        return;
    for (const Sample& sample : object->samples)
        HandleCloseSafe(sample.texture);
    HandleCloseSafe(object->defaultCube);
    delete object;
}

// Compares squared distances, which order the same as real ones and need no root. With samples at
// x -50 and then 50, the origin is 2500 from both, and the strict comparison keeps the earlier.
HGrTextureCube CubeMapGetNearest(CubeMap* object, const MathVec3& point) {
    const Sample* nearest = nullptr;
    float best = 0.0f;
    for (const Sample& sample : object->samples) {
        const float dx = sample.x - point.x, dy = sample.y - point.y, dz = sample.z - point.z;
        const float d = dx * dx + dy * dy + dz * dz;
        // The null test lets the first sample in, so the starting 0 in best is not compared
        // against.
        if (!nearest || d < best) {
            nearest = &sample;
            best = d;
        }
    }
    if (nearest)
        return nearest->texture;
    if (!object->defaultCube)
        object->defaultCube = SolidCube(DEFAULT_COLOR);
    return object->defaultCube;
}

HGrTextureCube CubeMapGetGeneral(CubeMap* object, uint32_t kind) {
    // The empty test must come before samples[0] is touched.
    if (kind != 1 || object->samples.empty() || !(object->samples[0].flags & FLAG_GENERAL))
        return nullptr;
    // The duplicate lets the caller close its handle while the set keeps its own.
    return HandleDuplicate(object->samples[0].texture);
}

uint32_t CubeMapCount(const CubeMap* object) {
    return (uint32_t)object->samples.size();
}

// ---------------------------------------------------------------------------
// The facade.

#include "base/os/oserr.h"
#include "engine/map/mapdata.h"

namespace {

CubeMap* CurrentCubeMap() {
    MapData* map = MapGetData();
    ASSERT_TEXT(map, "map");
    ASSERT_TEXT(map->cubeMap, "map->cubeMap");
    return map->cubeMap;
}

}  // namespace

HGrTextureCube MapGetNearestCubeMap(const MathVec3& point) {
    return CubeMapGetNearest(CurrentCubeMap(), point);
}

HGrTextureCube MapGetCubeMapByKind(uint32_t kind) {
    return CubeMapGetGeneral(CurrentCubeMap(), kind);
}
