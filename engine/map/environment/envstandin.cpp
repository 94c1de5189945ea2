// Empty water until it comes (env.h), and the water calls of
// the environment (envdata.h).
#include "engine/map/environment/envdata.h"

#include "base/rtl/str.h"
#include "engine/map/mapstandin.h"

struct MapWater {
    float z;
};

namespace {

uint32_t s_waterState;

// The record's form of a texture name: UTF-8, never a wide string handed to
// the C library's formatting (whose wide characters need not be ours).
struct NameText {
    explicit NameText(const wchar_t* name) { StrToUtf8(text, name ? name : L"", sizeof(text)); }
    char text[200];
};

}  // namespace

MapWater* MapWaterCreate(const MapParams* params) {
    MapStandInRecord("MapWaterCreate(%g, %g)", params->x1 - params->x0, params->y1 - params->y0);
    return new MapWater();
}

MapWater* MapWaterImport(unsigned bytes, const void* data) {
    MapStandInRecord("MapWaterImport(%u)", bytes);
    return MapStandInRecordsValid(bytes, data) ? new MapWater() : nullptr;
}

void MapWaterDestroy(MapWater* water) {
    MapStandInRecord("MapWaterDestroy()");
    delete water;
}

float MapWaterGetZ(MapWater* water) {
    MapStandInRecord("MapWaterGetZ()");
    return water ? water->z : 0.0f;
}

void MapWaterRenderReflection(MapWater*, uint32_t count, const HGrModel*) {
    MapStandInRecord("MapWaterRenderReflection(%u)", count);
}

void MapWaterDraw(MapWater*, TArray<HGrModel>*) {
    MapStandInRecord("MapWaterDraw()");
}

void MapWaterStandInSetState(uint32_t state) {
    s_waterState = state;
}

void MapWaterSetPatternFile(MapWater*, const wchar_t* name) {
    MapStandInRecord("MapWaterSetPatternFile(%s)", NameText(name).text);
}

void MapWaterSetPerturbationFile(MapWater*, const wchar_t* name) {
    MapStandInRecord("MapWaterSetPerturbationFile(%s)", NameText(name).text);
}

void MapWaterUpdate(MapWater*, float elapsed, const MathVec3&, const MathVec3&, const uint8_t[3], const float[15],
                    uint32_t* state) {
    *state = s_waterState;
    (void)elapsed;
}
