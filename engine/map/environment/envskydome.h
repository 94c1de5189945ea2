// The sky dome: an inner dome with the colour ramp and a rotating cloud
// layer, an outer dome with a second cloud layer tinted by haze (program
// devices only), and the sun quad, cross-fading the skies of the two
// heaviest environment records. Game thread.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/math.h"
#include "engine/gr/gr.h"
#include "engine/gr/grmatprog.h"
#include "engine/map/environment/envsky.h"

struct Sky;
struct Environment;
struct EnvValues;

enum : uint32_t {
    SKY_MAX_LAYERS = 2,
};

Sky* SkyCreate(Environment* environment);
void SkyDestroy(Sky* sky);
// The dome radius the first update takes (33941 once attached).
void SkySetFarDistance(Sky* sky, float distance);
// Empties the weight list (each update starts it anew).
void SkyClearWeights(Sky* sky);
void SkyAddWeight(Sky* sky, int32_t key, float weight);
void SkyNormalize(Sky* sky, float total);
void SkyInvalidate(Sky* sky);
void SkyUpdate(Sky* sky, float elapsed, Environment* environment, const EnvValues& blended);
void SkyRender(Sky* sky, const EnvValues& applied, TArray<HGrModel>* models);
// Preloads a ramp texture into the texture table.
void SkyAddTexture(Sky* sky, const wchar_t* name);

// What the tests look at.
struct SkyInfo {
    uint32_t initialised;
    uint32_t useShaders;
    uint32_t selectKey;
    uint32_t layers;
    EnvWeight weight[SKY_MAX_LAYERS];
    uint32_t outerFlag;
    float radius;
    float scroll1, scroll2;
    HGrModel inner, outer, sun;
    HGrGeoset sunGeoset;
    HGrMaterial innerMaterial, outerMaterial;
    uint32_t innerKind, outerKind;  // SKY_MATERIAL_*
    HGrTexture placeholder;
    uint32_t tableCount;
};
enum : uint32_t {
    SKY_MATERIAL_NONE = 0,
    SKY_MATERIAL_PROGRAM = 1,
    SKY_MATERIAL_FILE = 2,
    SKY_MATERIAL_FIXED = 3,
};
void SkyGetInfo(const Sky* sky, SkyInfo* info);
// The texture-table entry of a name (case-sensitive): its pooled name and
// texture, or false.
bool SkyFindTexture(const Sky* sky, const wchar_t* name, const wchar_t** pooledName, HGrTexture* texture);
// The embedded material file of an n-layer dome (inner or outer).
const uint8_t* SkyMaterialImage(bool outer, uint32_t layers, uint32_t* bytes);
