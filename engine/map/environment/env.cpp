// The environment object: life cycle, the region partition, tags and fades,
// the fireworks override and the queries.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "engine/gr/gr.h"
#include "engine/gr/grpostproc.h"
#include "engine/map/environment/envcloud.h"
#include "engine/map/environment/envdata.h"
#include "engine/map/environment/envskydome.h"
#include "engine/map/environment/fireworks.h"

// Sets up and tears down an environment, indexes its regions in a grid, and answers questions
// about light, fog, water and wind. Attaching builds the light, clouds, sky and grid from the
// stored records and seeds the applied values, which most queries read. Fades and the fireworks
// override rewrite stored records and mark the sky stale. Names inside a set of values are held by
// acquire and release, so a copy that is to own them needs its own acquire. The fog scale is one
// static shared by all environments.
void EnvFreeRecords(Environment* env);

namespace {

constexpr float TILE = 96.0f;
// A cell starts out 96 * 16 = 1536 units wide.
constexpr uint32_t TILES_PER_CELL = 16;
constexpr uint32_t MAX_CELLS = 256;  // per side

float s_fogScale = 1.0f;

// Clamps to the grid. With origin 0, size 1536 and count 4, 2000 gives cell 1, -5 gives 0 and 9000
// gives 3. The range is settled before the cast, as converting an out-of-range float to an integer
// is undefined.
uint32_t CellOf(float value, float origin, float size, uint32_t count) {
    const float cell = (value - origin) / size;
    if (!(cell >= 0))  // also NaN
        return 0;
    if (!(cell < static_cast<float>(count)))
        return count - 1;
    return static_cast<uint32_t>(cell);
}

void BuildPartition(Environment* env, const MapParams* params) {
    // At least one unit per side, so an empty or reversed rectangle still gets a cell.
    const float width = std::max(params->x1 - params->x0, 1.0f);
    const float height = std::max(params->y1 - params->y0, 1.0f);
    env->cellX0 = params->x0;
    env->cellY0 = params->y0;
    env->cellSize = TILE * TILES_PER_CELL;
    // A map 4000 wide needs ceil(4000 / 1536) = 3 cells.
    env->cellsX = std::min<uint32_t>(MAX_CELLS, static_cast<uint32_t>(std::ceil(width / env->cellSize)));
    env->cellsY = std::min<uint32_t>(MAX_CELLS, static_cast<uint32_t>(std::ceil(height / env->cellSize)));
    env->cellsX = std::max<uint32_t>(env->cellsX, 1);
    env->cellsY = std::max<uint32_t>(env->cellsY, 1);
    // Cells are square, so the larger quotient wins and both axes stay covered. When the cap cuts
    // in, cells grow: 500000 units over 256 cells makes them about 1953 wide.
    env->cellSize = std::max(width / env->cellsX, height / env->cellsY);
    env->cells.assign(size_t(env->cellsX) * env->cellsY, {});
    env->visitStamp.assign(env->regions.size(), 0);
    for (uint32_t i = 0; i < env->regions.size(); ++i) {
        EnvRecord* region = env->regions[i];
        region->index = static_cast<int32_t>(i);
        // The radius is stored squared; the root gives half the side of the square around the
        // region. A negative value is clamped first, since its root would be NaN.
        const float half = std::sqrt(std::max(region->v.outerRadiusSq, 0.0f));
        const uint32_t cx0 = CellOf(region->v.centerX - half, env->cellX0, env->cellSize, env->cellsX);
        const uint32_t cx1 = CellOf(region->v.centerX + half, env->cellX0, env->cellSize, env->cellsX);
        const uint32_t cy0 = CellOf(region->v.centerY - half, env->cellY0, env->cellSize, env->cellsY);
        const uint32_t cy1 = CellOf(region->v.centerY + half, env->cellY0, env->cellSize, env->cellsY);
        // Both bounds are inclusive. A region beyond the map is clamped into the border cells, so
        // a cell lists candidates, not proven hits.
        for (uint32_t y = cy0; y <= cy1; ++y)
            for (uint32_t x = cx0; x <= cx1; ++x)
                env->cells[size_t(y) * env->cellsX + x].push_back(i);
    }
}

GrColor FogColor(const EnvBgr& c) {
    return {0xFF000000u | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b};
}

EnvTag* FindTag(Environment* env, uint32_t tag) {
    for (EnvTag* node : env->tags)
        if (node->tag == tag)
            return node;
    return nullptr;
}

// No tag, or a negative index, means the global record.
EnvRecord* RecordOf(Environment* env, const EnvTag* tag) {
    if (!tag || tag->index < 0)
        return &env->global;
    return env->regions[size_t(tag->index)];
}

void EndOverride(Environment* env) {
    env->fireworks = false;
    FireworksDestroy(env->show);
    env->show = nullptr;
    EnvNameRelease(env->skyOverrideTexture);
    env->skyOverrideTexture = nullptr;
    // The global record's names are released before the backup overwrites them. The backup's
    // references pass to the global record, and clearing the backup leaves them with one owner.
    EnvRecordReleaseNames(&env->global.v);
    env->global.v = env->backup;
    env->backup = EnvValues{};
}

}  // namespace

// Without a device (tools, the map's own tests) there is no screen to fog.
void EnvDeviceFog(const GrColor* color, float start, float end) {
    if (GrDeviceHasDefault())
        GrDeviceSetFog(nullptr, color, start, end);
}

void EnvDeviceHaze(float start, float end) {
    if (GrDeviceHasDefault())
        GrDeviceSetHaze(nullptr, start, end);
}

// Collects the regions listed in the cells under a 16-unit square at x, y. It does not test
// distances; the caller gets candidates.
void EnvPartitionQuery(Environment* env, float x, float y, std::vector<EnvRecord*>* out) {
    out->clear();
    if (env->cells.empty())
        return;
    // A new stamp marks all regions as unseen without clearing the array. A region listed in four
    // touched cells is appended once.
    ++env->stamp;
    const uint32_t cx0 = CellOf(x, env->cellX0, env->cellSize, env->cellsX);
    const uint32_t cx1 = CellOf(x + 16, env->cellX0, env->cellSize, env->cellsX);
    const uint32_t cy0 = CellOf(y, env->cellY0, env->cellSize, env->cellsY);
    const uint32_t cy1 = CellOf(y + 16, env->cellY0, env->cellSize, env->cellsY);
    for (uint32_t cy = cy0; cy <= cy1; ++cy)
        for (uint32_t cx = cx0; cx <= cx1; ++cx)
            for (uint32_t i : env->cells[size_t(cy) * env->cellsX + cx])
                if (env->visitStamp[i] != env->stamp) {
                    env->visitStamp[i] = env->stamp;
                    out->push_back(env->regions[i]);
                }
}

Environment* EnvCreate(const MapParams* params) {
    Environment* env = new Environment;
    env->global.v = EnvDefaultValues();
    EnvRecordAcquireNames(&env->global.v);
    EnvAttach(env, params, nullptr, nullptr);
    return env;
}

Environment* EnvCreateFromData(const MapParams* params, unsigned bytes, const void* data, const wchar_t* deps,
                               Terrain* terrain, MapWater* water) {
    Environment* env = EnvImportData(bytes, data, deps);
    if (env)
        EnvAttach(env, params, terrain, water);
    return env;
}

void EnvAttach(Environment* env, const MapParams* params, Terrain* terrain, MapWater* water) {
    env->windDirection = {1, 0, 0};
    // Lets the queries answer from the global values before a first update.
    env->applied = env->global.v;
    env->waterState = 0;
    env->fogScaleApplied = s_fogScale;
    EnvLightInit(&env->light, params, EnvLightValuesOf(env->global.v));
    // Only created when not yet present, so a cloud layer or sky already set is kept.
    if (!env->cloud)
        env->cloud = CloudLayerCreate(env);
    if (!env->sky)
        env->sky = SkyCreate(env);
    SkySetFarDistance(env->sky, ENV_FAR_DISTANCE);
    CloudLayerSetMapRect(env->cloud, params->x0, params->y0, params->x1, params->y1);
    // Needs the regions in place, since it sizes the visit stamps and numbers the regions from
    // that list.
    BuildPartition(env, params);
    if (terrain)
        CloudLayerBuildAlphaTextures(env->cloud, terrain);
    const EnvValues& g = env->global.v;
    if (g.waterTexture1)
        MapWaterSetPatternFile(water, g.waterTexture1);
    if (g.waterTexture2)
        MapWaterSetPerturbationFile(water, g.waterTexture2);
    const GrColor fog = FogColor(g.fogColor);
    // The scale stretches only the far end; the fog start stays as stored.
    EnvDeviceFog(&fog, g.fogStart, g.fogEnd * s_fogScale);
    EnvDeviceHaze(-g.hazeStart, -g.hazeEnd);
    env->attached = true;
}

void EnvDestroy(Environment* env) {
    if (!env)
        return;
    // The override must end while the records still exist, because it writes the backup into the
    // global one.
    if (env->fireworks)
        EndOverride(env);
    // Read ahead of EnvFreeRecords, after which env is not used again.
    const bool attached = env->attached;
    SkyDestroy(env->sky);
    env->sky = nullptr;
    CloudLayerDestroy(env->cloud);
    env->cloud = nullptr;
    EnvLightDestroy(&env->light);
    EnvFreeRecords(env);
    // The device fog, haze and post-processing are reset only if this environment was attached.
    if (attached) {
        const GrColor black{0};
        EnvDeviceFog(&black, 0, 0);
        EnvDeviceHaze(0, 0);
        PostProcReset();
    }
}

// Overwrites the record of fromTag with the values of toTag at once; the last parameter is unused.
// An unknown fromTag resolves to the global record, while an unknown toTag is logged and changes
// nothing.
void EnvFade(Environment* env, uint32_t fromTag, uint32_t toTag, float) {
    EnvTag* from = FindTag(env, fromTag);
    EnvTag* to = FindTag(env, toTag);
    if (!to) {
        LogMsgA(2, "EnvFade() could not find tagged environment %u", toTag);
        return;
    }
    if (from == to)
        return;
    EnvRecord* target = RecordOf(env, from);
    EnvRecord* source = RecordOf(env, to);
    EnvValues copy = source->v;
    // Acquiring before releasing keeps a name that both records share from losing its last
    // reference in between.
    EnvRecordAcquireNames(&copy);
    EnvRecordReleaseNames(&target->v);
    const EnvValues keep = target->v;
    target->v = copy;
    // The target keeps its own place, radii and override flags; only the look is taken over.
    target->v.centerX = keep.centerX;
    target->v.centerY = keep.centerY;
    target->v.innerRadiusSq = keep.innerRadiusSq;
    target->v.outerRadiusSq = keep.outerRadiusSq;
    target->v.overrideFlags = keep.overrideFlags;
    env->cloudStale = 1;
    env->skyStale = 1;
}

void EnvSetOverride(Environment* env, const wchar_t* texture1, const wchar_t* texture2, const wchar_t* texture3,
                    const wchar_t* texture4, const wchar_t* skyTexture, const wchar_t* soundName,
                    uint32_t showKind) {
    // A second override is ignored while one runs, or the backup would be taken from already
    // overridden values.
    if (env->fireworks)
        return;
    env->fireworks = true;
    env->show = FireworksCreate(texture1, texture2, texture3, texture4, soundName, showKind);
    env->showKind = showKind;
    env->backup = env->global.v;
    // The backup takes its own references, so the sky names released from the global record below
    // are still held for the restore.
    EnvRecordAcquireNames(&env->backup);
    EnvValues& g = env->global.v;
    g.ambientIntensity = 0.2f;
    g.sunIntensity = 0.896094f;
    g.sunSize = 0;
    g.ambientColor = {76, 74, 69};
    g.skyHazeDistance = 1.0f;
    g.sunColor = {0xFF, 0x7F, 0x76};
    g.saturation = 0.6f;
    g.fogColor = {0, 0, 0};
    EnvNameRelease(g.skyTexture1);
    EnvNameRelease(g.skyTexture2);
    g.skyTexture1 = g.skyTexture2 = nullptr;
    env->skyStale = 1;
    env->skyOverrideTexture = EnvNameAcquire(skyTexture);
}

void EnvClearOverride(Environment* env) {
    if (env->fireworks)
        EndOverride(env);
    // Set even when no override was running.
    env->skyStale = 1;
}

void EnvGetLight(Environment* env, EnvLight* light) {
    const EnvValues& v = env->applied;
    light->diffuse[0] = v.sunColor.r / 255.0f;
    light->diffuse[1] = v.sunColor.g / 255.0f;
    light->diffuse[2] = v.sunColor.b / 255.0f;
    // Ambient is scaled by its intensity here, while diffuse is left unscaled and its intensity
    // goes out separately. Red 76 at intensity 0.2 gives about 0.06.
    light->ambient[0] = v.ambientColor.r / 255.0f * v.ambientIntensity;
    light->ambient[1] = v.ambientColor.g / 255.0f * v.ambientIntensity;
    light->ambient[2] = v.ambientColor.b / 255.0f * v.ambientIntensity;
    light->intensity = v.sunIntensity;
}

namespace {

// Red 1, green 2, blue 3 pack to 0x010203; unlike FogColor, the top byte stays 0.
uint32_t EnvPackBgr(const EnvBgr& c) {
    return (uint32_t)c.b | (uint32_t)c.g << 8 | (uint32_t)c.r << 16;
}

void EnvFillLightRecord(const EnvValues& v, EnvLightRecord* record) {
    record->ambientColor = EnvPackBgr(v.ambientColor);
    record->ambientIntensity = v.ambientIntensity;
    record->sunColor = EnvPackBgr(v.sunColor);
    record->sunIntensity = v.sunIntensity;
    record->sunAngle = v.sunAngle;
}

}  // namespace

void EnvGetLightRecord(Environment* env, EnvLightRecord* record) {
    EnvFillLightRecord(env->applied, record);
}

void EnvGetGlobalLight(Environment* env, EnvLightRecord* record) {
    EnvFillLightRecord(env->global.v, record);
}

void EnvGetSunDirection(Environment* env, MathVec3* direction) {
    *direction = EnvLightGetDirection(&env->light);
}

void EnvGetFogColor(Environment* env, uint8_t rgb[3]) {
    rgb[0] = env->applied.fogColor.r;
    rgb[1] = env->applied.fogColor.g;
    rgb[2] = env->applied.fogColor.b;
}

// Above 1 the scale gains an extra half: a fog end of 1000 gives 2050 at scale 1.55 but 1000 at
// scale 1. It uses the scale stored in the environment, not the current static.
float EnvGetViewDistance(Environment* env) {
    const float s = env->fogScaleApplied;
    const float e = env->applied.fogEnd;
    return s > 1.0f ? (s + 0.5f) * e : s * e;
}

float EnvGetWaterLevel(Environment* env) {
    return env->applied.waterLevel;
}

uint32_t EnvGetWaterMode(Environment* env) {
    return env->applied.waterMode;
}

uint32_t EnvGetWaterFlags(Environment* env) {
    return env->applied.waterFlags;
}

uint32_t EnvGetWaterState(Environment* env) {
    return env->waterState;
}

float EnvGetWindStrength(Environment* env) {
    // A wind speed of 800 counts as strength 1 and 400 as 0.5; the result is not clamped.
    return env->applied.windSpeed / 800.0f;
}

void EnvSelectLightZone(Environment* env, uint32_t zone) {
    EnvLightSelectZone(&env->light, zone);
}

void EnvSetFogScale(float scale) {
    // Scales under 0.1 are raised to 0.1. This only stores the value; the device fog is not
    // touched here.
    s_fogScale = scale < 0.1f ? 0.1f : scale;
}

float EnvGetFogScale() {
    return s_fogScale;
}
