// The map's point lights (maplights.h).
#include "engine/map/maplights.h"

#include <cstring>

#include "base/rtl/handle.h"

namespace {

// Turns a packed chunk into graphics lights: the import checks the header and the size once,
// decodes each record and passes it to the add, which fills two parallel vectors. The destroy
// closes the light handles before it frees the object.
constexpr uint32_t LIGHT_MAGIC = 0x4554494C;  // "LITE"
constexpr uint8_t LIGHT_VERSION = 2;
constexpr unsigned LIGHT_HEADER_BYTES = 7;
constexpr unsigned LIGHT_RECORD_BYTES = 24;

// Copies the bytes because records start at offset 7, so their fields need not be aligned.
uint32_t MapLightsReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

MapLights* MapLightsCreate() {
    MapLights* lights = new MapLights();
    lights->infos.reserve(9);
    lights->lights.reserve(64);
    return lights;
}

bool MapLightsImport(MapLights* lights, unsigned bytes, const void* data) {
    // Five bytes cover just the magic and the version; the count behind them has its own check.
    if (!data || bytes < 5)
        return false;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (MapLightsReadU32(p) != LIGHT_MAGIC || p[4] != LIGHT_VERSION)
        return false;
    if (bytes < LIGHT_HEADER_BYTES)
        return false;
    const unsigned count = (unsigned)p[5] | (unsigned)p[6] << 8;
    // Dividing avoids an overflow of count times record size. With 55 bytes, (55 - 7) / 24 allows
    // 2 records. All checks come before the first add, so a refused chunk adds no light.
    if ((bytes - LIGHT_HEADER_BYTES) / LIGHT_RECORD_BYTES < count)
        return false;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* r = p + LIGHT_HEADER_BYTES + i * LIGHT_RECORD_BYTES;
        MapLightInfo info;
        info.x = (float)(int32_t)MapLightsReadU32(r);
        info.y = (float)(int32_t)MapLightsReadU32(r + 4);
        info.z = (float)(int32_t)MapLightsReadU32(r + 8);
        info.nearRange = (float)MapLightsReadU32(r + 12);
        info.farRange = (float)MapLightsReadU32(r + 16);
        info.color[0] = r[20];
        info.color[1] = r[21];
        info.color[2] = r[22];
        info.color[3] = 0;
        // Byte 0 gives -30, 128 gives 0 and 255 gives 29.765625.
        info.intensity = (float)(0.234375 * (double)r[23] - 30.0);
        MapLightsAdd(lights, info);
    }
    return true;
}

uint32_t MapLightsAdd(MapLights* lights, const MapLightInfo& info) {
    lights->infos.push_back(info);
    HGrLight light = GrLightCreate(GR_LIGHT_OMNI, info.color, info.intensity);
    lights->lights.push_back(light);
    GrLightSetDiffuse(light, info.color, info.intensity);
    const MathVec3 position{info.x, info.y, info.z};
    GrLightSetPosition(light, &position, false);
    GrLightSetRange(light, info.nearRange, info.farRange);
    return (uint32_t)lights->infos.size() - 1;
}

void MapLightsDestroy(MapLights* lights) {
    if (!lights)
        return;
    // The vector holds plain handles, so deleting it alone would not close them.
    for (HGrLight light : lights->lights)
        HandleCloseSafe(light);
    delete lights;
}
