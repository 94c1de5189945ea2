// Empty environments, water and lights until they come (env.h).
#include "engine/map/environment/env.h"

#include "engine/map/mapstandin.h"

struct Environment {
    uint32_t lightZone;
};
struct MapWater {
    float z;
};
struct MapLights {
    uint32_t count;
};

namespace {

uint32_t s_waterState;
uint32_t s_waterFlags;
uint8_t s_fog[3];

}  // namespace

Environment* EnvCreate(const MapParams* params) {
    MapStandInRecord("EnvCreate(%g, %g)", params->x1 - params->x0, params->y1 - params->y0);
    return new Environment();
}

Environment* EnvCreateFromData(const MapParams*, unsigned bytes, const void* data, const wchar_t* deps,
                               Terrain*, MapWater*) {
    MapStandInRecord("EnvCreateFromData(%u, %s)", bytes, deps ? "deps" : "no deps");
    return MapStandInRecordsValid(bytes, data) ? new Environment() : nullptr;
}

void EnvDestroy(Environment* environment) {
    MapStandInRecord("EnvDestroy()");
    delete environment;
}

void EnvUpdate(Environment*, MapWater*, float elapsed, const MathVec3&, const MathVec3&) {
    MapStandInRecord("EnvUpdate(%g)", elapsed);
}

float EnvGetWaterLevel(Environment*) {
    MapStandInRecord("EnvGetWaterLevel()");
    return 0.0f;
}

void EnvGetLight(Environment*, EnvLight* light) {
    MapStandInRecord("EnvGetLight()");
    *light = EnvLight{{1.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, 1.0f};
}

void EnvGetSunDirection(Environment*, MathVec3* direction) {
    MapStandInRecord("EnvGetSunDirection()");
    *direction = MathVec3{0.0f, 0.0f, 1.0f};
}

float EnvGetViewDistance(Environment*) {
    MapStandInRecord("EnvGetViewDistance()");
    return 10000.0f;
}

uint32_t EnvGetWaterState(Environment*) {
    return s_waterState;
}

uint32_t EnvGetWaterFlags(Environment*) {
    return s_waterFlags;
}

float EnvGetWindStrength(Environment*) {
    return 0.0f;
}

void EnvRender(Environment*, TArray<HGrModel>*) {
    MapStandInRecord("EnvRender()");
}

void EnvSelectLightZone(Environment* environment, uint32_t zone) {
    MapStandInRecord("EnvSelectLightZone(%u)", zone);
    environment->lightZone = zone;
}

void EnvGetFogColor(Environment*, uint8_t rgb[3]) {
    for (int i = 0; i < 3; ++i)
        rgb[i] = s_fog[i];
}

void EnvSetFogScale(float scale) {
    MapStandInRecord("EnvSetFogScale(%g)", scale);
}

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

MapLights* MapLightsCreate() {
    MapStandInRecord("MapLightsCreate()");
    return new MapLights();
}

bool MapLightsImport(MapLights*, unsigned bytes, const void* data) {
    MapStandInRecord("MapLightsImport(%u)", bytes);
    return MapStandInRecordsValid(bytes, data);
}

void MapLightsDestroy(MapLights* lights) {
    MapStandInRecord("MapLightsDestroy()");
    delete lights;
}

void EnvStandInSetWater(uint32_t state, uint32_t flags) {
    s_waterState = state;
    s_waterFlags = flags;
}

void EnvStandInSetFogColor(uint8_t red, uint8_t green, uint8_t blue) {
    s_fog[0] = red;
    s_fog[1] = green;
    s_fog[2] = blue;
}
