// The map's environment (sky, light, fog, water values, wind), its water
// surface (mapwater.h) and its lights (envlight.cpp), as the map passes and
// the facade reach them. Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/map/mapparams.h"

struct Environment;
struct MapWater;
struct MapLights;
struct Terrain;

// The light record the terrain and the shores receive.
struct EnvLight {
    float diffuse[3];
    float ambient[3];
    float intensity;
};

// Water flags (EnvGetWaterFlags): what the water reflects.
enum : uint32_t {
    ENV_WATER_REFLECT_EXTRA = 1,  // the caller's extra models
    ENV_WATER_REFLECT_PROPS = 2,  // props and ground cover
    ENV_WATER_REFLECT_TERRAIN = 4,
};

Environment* EnvCreate(const MapParams* params);
// Null when the chunk is corrupt.
Environment* EnvCreateFromData(const MapParams* params, unsigned bytes, const void* data,
                               const wchar_t* deps, Terrain* terrain, MapWater* water);
void EnvDestroy(Environment* environment);
void EnvUpdate(Environment* environment, MapWater* water, float elapsed, const MathVec3& target,
               const MathVec3& viewDirection);
float EnvGetWaterLevel(Environment* environment);
void EnvGetLight(Environment* environment, EnvLight* light);
// The light part of the environment values as they are stored: colours in
// the low three bytes (blue, green, red from the lowest), intensities and
// the sun's elevation in radians.
struct EnvLightRecord {
    uint32_t ambientColor;
    float ambientIntensity;
    uint32_t sunColor;
    float sunIntensity;
    float sunAngle;
};
static_assert(sizeof(EnvLightRecord) == 20, "five words");
// Of the values applied last, and of the global record.
void EnvGetLightRecord(Environment* environment, EnvLightRecord* record);
void EnvGetGlobalLight(Environment* environment, EnvLightRecord* record);
void EnvGetSunDirection(Environment* environment, MathVec3* direction);
float EnvGetViewDistance(Environment* environment);
uint32_t EnvGetWaterState(Environment* environment);
uint32_t EnvGetWaterFlags(Environment* environment);
uint32_t EnvGetWaterMode(Environment* environment);
float EnvGetWindStrength(Environment* environment);
// Appends the cloud layer's models (placed for the camera point), the sky's
// and the fireworks', each with a reference the list owns.
void EnvRender(Environment* environment, const MathVec3& camera, TArray<HGrModel>* models);
void EnvSelectLightZone(Environment* environment, uint32_t zone);
// Red, green, blue.
void EnvGetFogColor(Environment* environment, uint8_t rgb[3]);
// 1 normal, 1.55 with the detail boost.
void EnvSetFogScale(float scale);

MapWater* MapWaterCreate(const MapParams* params);
// The Water chunk's content and its name list (zero-ended wide names ended
// by an empty one, may be null).
MapWater* MapWaterImport(unsigned bytes, const void* data, const wchar_t* names);
void MapWaterDestroy(MapWater* water);
float MapWaterGetZ(MapWater* water);
// Renders the reflection of the collected models.
void MapWaterRenderReflection(MapWater* water, uint32_t count, const HGrModel* models);
// Appends a reference of the water disc (the list's owner closes it).
void MapWaterDraw(MapWater* water, TArray<HGrModel>* models);

MapLights* MapLightsCreate();
bool MapLightsImport(MapLights* lights, unsigned bytes, const void* data);
void MapLightsDestroy(MapLights* lights);
