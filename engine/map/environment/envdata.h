// The environment's records and object: the values a map's look and weather
// take (clouds, colour grading, fog and haze, sun and ambient light, sky,
// water, wind), the global record, the region records that blend by the
// focus point, the tags that scripts fade to, and the fireworks override.
// env.h is what the map reaches; this header is the environment's own and
// its tests'. Game thread, except the name pool, whose reference counts are
// changed atomically.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/gr/grlight.h"
#include "engine/map/environment/env.h"

// Which parts a region overrides (EnvRecord::overrideFlags).
enum : uint32_t {
    ENV_PART_CLOUD = 1u << 0,
    ENV_PART_GRADE = 1u << 1,
    ENV_PART_FOG = 1u << 2,
    ENV_PART_LIGHT = 1u << 3,
    ENV_PART_AUX = 1u << 5,
    ENV_PART_SKY = 1u << 6,
    ENV_PART_WATER = 1u << 7,
    ENV_PART_WIND = 1u << 8,
};

struct EnvBgr {
    uint8_t b, g, r;
};
inline bool operator==(const EnvBgr& a, const EnvBgr& c) {
    return a.b == c.b && a.g == c.g && a.r == c.r;
}
inline bool operator!=(const EnvBgr& a, const EnvBgr& c) {
    return !(a == c);
}

// The values block: what blending, fading and the override copy as a unit.
struct EnvValues {
    float centerX, centerY;
    float innerRadiusSq, outerRadiusSq;
    uint32_t overrideFlags;
    // Cloud layer.
    float cloudOpacity, cloudFade, cloudAltitude, cloudTiling, cloudScrollSpeed;
    const wchar_t* cloudTexture;
    // Colour grading.
    float saturation, tintWeight, tintValue;
    EnvBgr tintColor;
    // Fog and haze (haze heights as z values).
    EnvBgr fogColor;
    float fogStart, fogEnd, hazeStart, hazeEnd;
    // Light.
    EnvBgr ambientColor;
    float ambientIntensity;
    EnvBgr sunColor;
    float sunIntensity;
    float sunAngle;
    const wchar_t* auxName;
    // Sky.
    float skyDomeScale, skyHazeOffset, skyHazeDistance;
    const wchar_t* skyTexture0;
    const wchar_t* skyTexture1;
    const wchar_t* skyTexture2;
    float skyScroll1, skyScroll2, sunSize;
    const wchar_t* sunTexture;
    // Water.
    uint32_t waterMode, waterFlags;
    float waterLevel;
    float waterValues[9];
    uint32_t waterColor1, waterColor2;
    const wchar_t* waterTexture1;
    const wchar_t* waterTexture2;
    // Wind.
    float windAzimuth, windElevation, windGust, windSpeed;
};

struct EnvTag {
    uint32_t tag;
    int32_t index;  // region position, -1 for the global record
    uint32_t disabled;
};

struct EnvRecord {
    EnvValues v;
    int32_t index = -1;
    EnvTag* tag = nullptr;
    std::vector<MathVec2> points;  // a polygon region's polygon
};

// The sun and camera lights (environment light).
struct EnvLightState {
    HGrLight cameraLight{};
    HGrLightZone zone0{};
    HGrLight sunLight{};
    MathVec3 sunDirection{1, 0, 0};
    HGrLight sunLight2{};
    HGrLightZone zone1{};
};

// The light part of a values block.
struct EnvLightValues {
    EnvBgr ambientColor;
    float ambientIntensity;
    EnvBgr sunColor;
    float sunIntensity;
    float sunAngle;
};
EnvLightValues EnvLightValuesOf(const EnvValues& values);

// The sky dome's radius and the water disc's extent.
constexpr float ENV_FAR_DISTANCE = 33941.0f;

struct FireworksShow;
struct CloudLayer;
struct Sky;

struct Environment {
    uint32_t cloudStale = 0;  // the cloud layer's selection must be rebuilt
    bool fireworks = false;   // the override's show is running
    FireworksShow* show = nullptr;
    uint32_t showKind = 0;
    EnvLightState light;
    uint32_t skyStale = 0;
    const wchar_t* skyOverrideTexture = nullptr;  // pooled
    EnvValues applied{};
    uint32_t waterState = 0;
    float fogScaleApplied = 1.0f;
    MathVec3 windDirection{1, 0, 0};
    EnvRecord global;
    std::vector<EnvRecord*> regions;
    EnvValues backup{};
    // Region partition: square cells over the map rectangle.
    float cellX0 = 0, cellY0 = 0, cellSize = 1;
    uint32_t cellsX = 0, cellsY = 0;
    std::vector<std::vector<uint32_t>> cells;
    std::vector<uint32_t> visitStamp;
    uint32_t stamp = 0;
    // Tag table, in chunk order (lookups find the first of a tag).
    std::vector<EnvTag*> tags;
    // Layer weight lists of the cloud layer and the sky: {index, weight}.
    std::vector<std::pair<int32_t, float>> cloudWeights, skyWeights;
    bool attached = false;
    CloudLayer* cloud = nullptr;
    Sky* sky = nullptr;
};

// The default record of a map without an Environment chunk.
const EnvValues& EnvDefaultValues();

// Builds an unattached environment from an Environment chunk, or null when
// the chunk is refused. The name list: zero-ended wide strings ended by an
// empty one (may be null).
Environment* EnvImportData(unsigned bytes, const void* data, const wchar_t* names);
void EnvAttach(Environment* environment, const MapParams* params, Terrain* terrain, MapWater* water);

// The process-wide name pool: case-insensitive, counted.
const wchar_t* EnvNameAcquire(const wchar_t* name);
void EnvNameRelease(const wchar_t* name);
// The reference count of a pooled name (0 when not pooled).
uint32_t EnvNameRefs(const wchar_t* name);
void EnvRecordAcquireNames(EnvValues* values);
void EnvRecordReleaseNames(EnvValues* values);

// Scripted changes.
void EnvFade(Environment* environment, uint32_t fromTag, uint32_t toTag, float seconds);
void EnvSetOverride(Environment* environment, const wchar_t* texture1, const wchar_t* texture2,
                    const wchar_t* texture3, const wchar_t* texture4, const wchar_t* skyTexture,
                    const wchar_t* soundName, uint32_t showKind);
void EnvClearOverride(Environment* environment);
float EnvGetFogScale();

// A region's weight at (x, y); false when the point is out of its range.
bool EnvRegionWeight(const EnvRecord& region, float x, float y, float* weight);
// The blend of the global record and the regions around (x, y), as the
// update puts it into effect (also fills the layer weight lists).
void EnvBlend(Environment* environment, float x, float y, EnvValues* out);
// Colour grading through the post-processing setters.
void EnvApplyColorGrading(const EnvValues& values, float elapsed);
// The region indices the partition holds for the cells under (x, y).
void EnvPartitionQuery(Environment* environment, float x, float y, std::vector<EnvRecord*>* out);

// The device's fog and haze, when there is a device.
void EnvDeviceFog(const GrColor* color, float start, float end);
void EnvDeviceHaze(float start, float end);

// Environment light.
void EnvLightInit(EnvLightState* light, const MapParams* params, const EnvLightValues& values);
void EnvLightUpdate(EnvLightState* light, const MathVec3& viewDirection, const EnvLightValues& last,
                    const EnvLightValues& blended);
void EnvLightSelectZone(EnvLightState* light, uint32_t zone);
MathVec3 EnvLightGetDirection(const EnvLightState* light);
void EnvLightDestroy(EnvLightState* light);
// The camera light's direction for a view direction.
MathVec3 EnvCameraLightDirection(const MathVec3& viewDirection);

// The water surface's calls of the environment (mapwater.h).
void MapWaterSetPatternFile(MapWater* water, const wchar_t* name);
void MapWaterSetPerturbationFile(MapWater* water, const wchar_t* name);
// Parameters: level, disc extent, nine values, wind x, y, colour 1, colour 2
// (as float bits).
void MapWaterUpdate(MapWater* water, float elapsed, const MathVec3& focus, const MathVec3& sunDirection,
                    const uint8_t sunColor[3], const float parameters[15], uint32_t* state);
