// The sky dome (envskydome.h).
#include "engine/map/environment/envskydome.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/gr/grimage.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/envdata.h"

namespace {

#include "engine/map/environment/envsky_programs.inc"

// Builds, cross-fades and submits the sky models of one environment, with all state in the Sky
// struct. The first SkyUpdate that finds a default device creates the domes, programs, sun and
// ramp table. Before an update the caller clears and adds weights; SkyUpdate trims them to the two
// heaviest, rebuilds the dome materials when the choice of records changes, and passes the weights
// on as constants or a model colour. SkyRender then sets haze, scroll and scale and hands
// duplicated model handles to the caller's list. Without vertex and pixel shaders there is no
// outer dome, and the inner one uses fixed-function layers.
constexpr uint32_t METRIC_CAPS = 19;
constexpr uint32_t CAP_PROGRAM_MATERIALS = 0x200;
constexpr uint32_t CAP_PIXEL_SHADER = 0x8000;
constexpr uint32_t CAP_VERTEX_SHADER = 0x800000;
constexpr uint32_t DOME_VERTEX_FORMAT = 0x109;
constexpr uint32_t SKY_RENDER_FLAGS = 4;
// Held in selectKey until layers have been built, and put back by SkyInvalidate, so that the next
// update sees a changed key and rebuilds them.
constexpr uint32_t ENV_SKY_DOME_STALE = 0xFFFFFFFEu;
// Sort orders: the opaque inner dome first, the outer dome and the sun with
// the farthest translucent things.
constexpr uint32_t SORT_INNER = 1, SORT_OUTER = 4, SORT_SUN = 4;
// Flag 4 (depth equal) keeps the outer dome, held on the far plane, to the
// pixels nothing nearer has drawn. The sun quad lies at the dome's radius,
// nearer than the far plane, and would never be drawn with it: it takes the
// ordinary depth test.
constexpr uint32_t INNER_FLAGS = 3, OUTER_FLAGS = 7, SUN_FLAGS = 0;
constexpr uint32_t RAMP_FLAGS = 0x300;

const char* const PROGRAM_CONSTANTS[] = {"grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT3",
                                         "skyCloudScroll1",   "skyHazeScale",      "skyCloudScroll2",
                                         "grFogColor",        "skyBlendWeights0"};
constexpr uint32_t PROGRAM_CONSTANT_COUNT = sizeof PROGRAM_CONSTANTS / sizeof PROGRAM_CONSTANTS[0];

// Clears the handle after closing it, so a second close does nothing and later null tests see that
// the object is gone.
template <class T>
void EnvSkyDomeClose(T* handle) {
    if (*handle)
        HandleClose(*handle);
    *handle = nullptr;
}

enum : uint32_t { PS_INNER_1, PS_INNER_2, PS_OUTER_1, PS_OUTER_2 };

struct TableEntry {
    const wchar_t* name;  // pooled; the entry holds one reference
    HGrTexture texture;
};

}  // namespace

// Owns one reference to each handle it holds, released in SkyDestroy; env is borrowed. Until the
// first update with a device the models are null and initialised is 0, which SkyRender takes as
// nothing to draw.
struct Sky {
    uint32_t constBlend0 = 0, constBlend1 = 0;
    uint32_t selectKey = ENV_SKY_DOME_STALE;
    uint32_t constScroll1 = 0, constScroll2 = 0;
    uint32_t outerFlag = 1;
    Environment* env = nullptr;
    float radius = 0;
    // Read once, by Initialise, which copies it to radius: a later change has no effect on domes
    // already built.
    float farDist = 0;
    uint32_t constHaze = 0, constFog = 0;
    uint32_t initialised = 0;
    HGrModel inner = nullptr, outer = nullptr;
    HGrMaterialProgram pixel[4] = {};
    HGrTexture placeholder = nullptr;
    std::vector<TableEntry> table;
    // The second layer starts at pi / 2, a quarter turn ahead of the first.
    float scroll1 = 0, scroll2 = 1.5707964f;
    std::vector<EnvWeight> select;
    HGrModel sun = nullptr;
    uint32_t useShaders = 0;
    HGrMaterialProgram vertexOuter = nullptr, vertexInner = nullptr;
    // Kept for their lifetime with the models.
    HGrGeoset innerGeoset = nullptr, outerGeoset = nullptr, sunGeoset = nullptr;
    HGrMaterial innerMaterial = nullptr, outerMaterial = nullptr, sunMaterial = nullptr;
    uint32_t innerKind = SKY_MATERIAL_NONE, outerKind = SKY_MATERIAL_NONE;
};

namespace {

// The vectors die with this call, and the transfer flags give the memory to the geoset, so the
// data is copied into MEM_ALLOC blocks that are not freed here. EnvSkyVertex must keep the layout
// that DOME_VERTEX_FORMAT announces.
HGrGeoset DomeGeoset(float radius) {
    std::vector<EnvSkyVertex> vertices;
    std::vector<uint16_t> indices;
    SkyDomeGeometry(radius, &vertices, &indices);
    void* vb = MEM_ALLOC(vertices.size() * sizeof(EnvSkyVertex), 0);
    uint16_t* ib = static_cast<uint16_t*>(MEM_ALLOC(indices.size() * sizeof(uint16_t), 0));
    std::memcpy(vb, vertices.data(), vertices.size() * sizeof(EnvSkyVertex));
    std::memcpy(ib, indices.data(), indices.size() * sizeof(uint16_t));
    return GrGeosetCreate(uint32_t(vertices.size()), DOME_VERTEX_FORMAT, vb, uint32_t(indices.size()), ib,
                          GR_GEOSET_TRANSFER_INDICES | GR_GEOSET_TRANSFER_VERTICES);
}

HGrModel DomeModel(HGrGeoset geoset, HGrMaterial material) {
    if (!geoset || !material)
        return nullptr;
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    if (!model)
        return nullptr;
    GrModelSetRenderFlags(model, SKY_RENDER_FLAGS);
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    GrModelSetTransform(model, 0);
    return model;
}

// A 4 x 4 texture of zero bytes, transparent black. No ownership flag is passed, unlike in
// DecodedRamp, so the image block is freed here.
HGrTexture Placeholder() {
    const uint32_t dims[2] = {4, 4};
    void* level = nullptr;
    void* block = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, &level);
    std::memset(level, 0, 4 * 4 * 4);
    HGrTexture texture = GrTextureCreate(block, GR_FORMAT_ARGB_8888, dims, 1, 0);
    GrImageFree(block);
    return texture;
}

HGrMaterialProgram Program(uint32_t kind, uint32_t size, const uint8_t* bytes) {
    return GrMaterialProgramCreate(kind, size, bytes, PROGRAM_CONSTANT_COUNT, PROGRAM_CONSTANTS);
}

// A negative key means the global record. A region index past the end gives null, which
// BuildLayers treats like a record without textures.
const EnvValues* EnvSkyDomeRecordOf(const Sky* sky, int32_t key) {
    const Environment* env = sky->env;
    if (key < 0)
        return &env->global.v;
    return size_t(key) < env->regions.size() ? &env->regions[size_t(key)]->v : nullptr;
}

// The pointer lasts only until the next SkyAddTexture, whose push_back can move the entries.
const TableEntry* Find(const Sky* sky, const wchar_t* name) {
    for (const TableEntry& entry : sky->table)
        if (std::wcscmp(entry.name, name) == 0)
            return &entry;
    return nullptr;
}

// A ramp decoded at once into 16-bit colour with its whole chain of levels,
// or null when the file cannot be decoded.
HGrTexture DecodedRamp(const wchar_t* name) {
    void** bits = nullptr;
    uint32_t format = 0, levels = 0;
    Coord2u dims{0, 0};
    if (!GrImageLoadFile(name, &bits, nullptr, &format, &dims, &levels) || !bits || !dims.x || !dims.y ||
        !levels) {
        if (bits)
            GrImageFree(bits);
        return nullptr;
    }
    const uint32_t size[2] = {dims.x, dims.y};
    std::vector<uint32_t> first(size_t(dims.x) * dims.y);
    void* firstLevel = first.data();
    // Only level 0 of the file is used; the smaller levels are made anew below from this ARGB
    // copy.
    GrImageBlt(&firstLevel, nullptr, GR_FORMAT_ARGB_8888, bits, nullptr, format, dims, 1, 0);
    GrImageFree(bits);
    const uint32_t chain = EnvMipLevelCount(dims.x, dims.y);
    std::vector<void*> argb(chain), rgb(chain);
    void* full = GrImageAlloc(GR_FORMAT_ARGB_8888, size, chain, argb.data());
    std::memcpy(argb[0], first.data(), first.size() * sizeof(uint32_t));
    for (uint32_t level = 1; level < chain; ++level) {
        const std::vector<uint32_t> mip = EnvMipLevel(first, dims.x, dims.y, level);
        std::memcpy(argb[level], mip.data(), mip.size() * sizeof(uint32_t));
    }
    void* packed = GrImageAlloc(GR_FORMAT_RGB_565, size, chain, rgb.data());
    GrImageBlt(rgb.data(), nullptr, GR_FORMAT_RGB_565, argb.data(), nullptr, GR_FORMAT_ARGB_8888, dims, chain, 0);
    GrImageFree(full);
    // The texture takes the block over (and frees it when it goes).
    return GrTextureCreate(packed, GR_FORMAT_RGB_565, size, chain, GR_TEXTURE_TRANSFER_OWNERSHIP);
}

// The result is the caller's own reference in both cases, loaded or duplicated, so BuildLayers can
// close all of them the same way.
HGrTexture LoadOrPlaceholder(const Sky* sky, const wchar_t* name) {
    HGrTexture texture = name ? GrTextureCreateFromFile(name, 0) : nullptr;
    return texture ? texture : HandleDuplicate(sky->placeholder);
}

bool EnvSkyDomeAccepted(HGrMaterial material) {
    return material && GrDeviceValidateMaterial(nullptr, material);
}

HGrMaterial FileMaterial(bool outer, uint32_t n, const HGrTexture* textures, uint32_t flags) {
    uint32_t bytes = 0;
    const uint8_t* image = SkyMaterialImage(outer, n, &bytes);
    return GrMaterialCreateFromData(bytes, image, outer ? n : 2 * n, textures, 0, nullptr, flags);
}

// Drops the old sun before deciding on a new one, so values without a sun texture or with size 0
// leave sky->sun null and SkyRender adds nothing. The direction comes from env->light as it stands
// at the call, not from the values.
void BuildSun(Sky* sky, const EnvValues& values) {
    EnvSkyDomeClose(&sky->sun);
    EnvSkyDomeClose(&sky->sunMaterial);
    EnvSkyDomeClose(&sky->sunGeoset);
    if (!values.sunTexture || values.sunSize == 0)
        return;
    MathVec3 corners[4];
    SkySunQuad(EnvLightGetDirection(&sky->env->light), sky->radius, values.sunSize, corners);
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    EnvSkyVertex vertices[4];
    for (int i = 0; i < 4; ++i)
        vertices[i] = {corners[i].x, corners[i].y, corners[i].z, 0xFFFFFFFFu, uv[i][0], uv[i][1]};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    // No transfer flags here: the arrays live on the stack and cannot be given away.
    sky->sunGeoset = GrGeosetCreate(4, DOME_VERTEX_FORMAT, vertices, 6, indices, 0);
    HGrTexture texture = GrTextureCreateFromFile(values.sunTexture, 0);
    // A texture that fails to load leaves sunMaterial null, and DomeModel then makes no sun.
    if (texture) {
        const uint32_t op = 7, flags = 384;
        sky->sunMaterial = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, SUN_FLAGS, SORT_SUN);
        HandleClose(texture);
    }
    sky->sun = DomeModel(sky->sunGeoset, sky->sunMaterial);
}

// Runs once, in the first update that has a device. The placeholder and useShaders must be set
// before the preload at the end, because SkyAddTexture reads both.
void Initialise(Sky* sky, const EnvValues& values) {
    ASSERT_TEXT(sky->farDist != 0, "m_farDist != 0");
    sky->radius = sky->farDist;
    sky->initialised = 1;
    sky->placeholder = Placeholder();
    const uint32_t caps = GrDeviceGetMetric(nullptr, METRIC_CAPS);
    sky->useShaders = (caps & CAP_PIXEL_SHADER) && (caps & CAP_VERTEX_SHADER) ? 1 : 0;

    // DomeModel refuses a null material, so a plain zero colour serves until BuildLayers sets the
    // real one.
    const GrColor none{0};
    sky->innerGeoset = DomeGeoset(sky->radius);
    sky->innerMaterial = GrBuildMaterialColorEx(&none);
    sky->inner = DomeModel(sky->innerGeoset, sky->innerMaterial);
    // The outer dome exists only with shaders; otherwise sky->outer stays null, and BuildLayers
    // and SkyRender test for that.
    if (sky->useShaders) {
        sky->outerGeoset = DomeGeoset(sky->radius);
        sky->outerMaterial = GrBuildMaterialColorEx(&none);
        sky->outer = DomeModel(sky->outerGeoset, sky->outerMaterial);
        sky->pixel[PS_INNER_1] = Program(GR_PROGRAM_PIXEL, sizeof SKY_PS_INNER_1, SKY_PS_INNER_1);
        sky->pixel[PS_INNER_2] = Program(GR_PROGRAM_PIXEL, sizeof SKY_PS_INNER_2, SKY_PS_INNER_2);
        sky->pixel[PS_OUTER_1] = Program(GR_PROGRAM_PIXEL, sizeof SKY_PS_OUTER_1, SKY_PS_OUTER_1);
        sky->pixel[PS_OUTER_2] = Program(GR_PROGRAM_PIXEL, sizeof SKY_PS_OUTER_2, SKY_PS_OUTER_2);
        sky->vertexOuter = Program(1, sizeof SKY_VS_OUTER, SKY_VS_OUTER);
        sky->vertexInner = Program(1, sizeof SKY_VS_INNER, SKY_VS_INNER);
        sky->constHaze = GrMaterialConstGet("skyHazeScale");
        sky->constBlend0 = GrMaterialConstGet("skyBlendWeights0");
        sky->constBlend1 = GrMaterialConstGet("skyBlendWeights1");
        sky->constScroll1 = GrMaterialConstGet("skyCloudScroll1");
        sky->constScroll2 = GrMaterialConstGet("skyCloudScroll2");
        sky->constFog = GrMaterialConstGet("grFogColor");
    }
    BuildSun(sky, values);

    ASSERT_TEXT(sky->env, "m_env");
    const EnvValues& g = sky->env->global.v;
    if (g.skyTexture0)
        SkyAddTexture(sky, g.skyTexture0);
    // Ramps of the regions that override the sky are loaded up front, so BuildLayers finds them in
    // the table and needs no file access for them when a region is first selected.
    for (const EnvRecord* region : sky->env->regions)
        if ((region->v.overrideFlags & ENV_PART_SKY) && region->v.skyTexture0)
            SkyAddTexture(sky, region->v.skyTexture0);
}

// With shaders it tries a program material first and falls back to the embedded material file if
// the device refuses it; without shaders it stacks fixed-function layers. innerKind records the
// way taken. Both arrays need n entries, and their handles stay the caller's.
HGrMaterial InnerMaterial(Sky* sky, uint32_t n, const HGrTexture* ramps, const HGrTexture* clouds) {
    ASSERT_TEXT(n, "count");
    ASSERT_TEXT(ramps[0], "ramps[0]");
    const HGrTexture textures[4] = {ramps[0], clouds[0], n > 1 ? ramps[1] : nullptr, n > 1 ? clouds[1] : nullptr};
    if (sky->useShaders) {
        const uint32_t caps = GrDeviceGetMetric(nullptr, METRIC_CAPS);
        if (caps & CAP_PROGRAM_MATERIALS) {
            HGrMaterialProgram pixel = sky->pixel[n == 1 ? PS_INNER_1 : PS_INNER_2];
            const uint32_t count = 2 * n, blend = 0;
            const uint32_t flags[4] = {RAMP_FLAGS, RAMP_FLAGS, RAMP_FLAGS, RAMP_FLAGS};
            HGrMaterial material = GrMaterialCreateWithProgram(1, &pixel, &sky->vertexInner, &count, textures, flags,
                                                               nullptr, nullptr, &blend, INNER_FLAGS, SORT_INNER);
            if (EnvSkyDomeAccepted(material)) {
                sky->innerKind = SKY_MATERIAL_PROGRAM;
                return material;
            }
            EnvSkyDomeClose(&material);
        }
        sky->innerKind = SKY_MATERIAL_FILE;
        return FileMaterial(false, n, textures, INNER_FLAGS);
    }
    sky->innerKind = SKY_MATERIAL_FIXED;
    if (n == 1) {
        // Compares handles, which works because BuildLayers passes the placeholder itself for a
        // record that names no cloud texture.
        if (clouds[0] == sky->placeholder) {
            const uint32_t op = 0, flags = RAMP_FLAGS;
            return GrMaterialCreate(1, ramps, &op, &flags, nullptr, nullptr, INNER_FLAGS, SORT_INNER);
        }
        const HGrTexture layers[2] = {ramps[0], clouds[0]};
        const uint32_t ops[2] = {0, 7}, flags[2] = {RAMP_FLAGS, 0xB00};
        return GrMaterialCreate(2, layers, ops, flags, nullptr, nullptr, INNER_FLAGS, SORT_INNER);
    }
    if (clouds[0] == sky->placeholder && clouds[1] == sky->placeholder) {
        const uint32_t ops[2] = {0, 7}, flags[2] = {RAMP_FLAGS, 0x312};
        return GrMaterialCreate(2, ramps, ops, flags, nullptr, nullptr, INNER_FLAGS, SORT_INNER);
    }
    // Both ramps come first here and the clouds after, unlike the ramp and cloud pairs that the
    // programs take. One missing cloud still uses all four layers, with the placeholder in its
    // slot.
    const HGrTexture layers[4] = {ramps[0], ramps[1], clouds[0], clouds[1]};
    const uint32_t ops[4] = {0, 7, 7, 7}, flags[4] = {RAMP_FLAGS, 0xB00, 0x312, 0xB12};
    return GrMaterialCreate(4, layers, ops, flags, nullptr, nullptr, INNER_FLAGS, SORT_INNER);
}

// Has no fixed-function branch, as BuildLayers calls it only when sky->outer exists and that needs
// shaders. Each record brings one texture, against two for the inner dome.
HGrMaterial OuterMaterial(Sky* sky, uint32_t n, const HGrTexture* outer) {
    ASSERT_TEXT(n, "count");
    ASSERT_TEXT(sky->useShaders, "m_useShaders");
    const uint32_t caps = GrDeviceGetMetric(nullptr, METRIC_CAPS);
    if (caps & CAP_PROGRAM_MATERIALS) {
        HGrMaterialProgram pixel = sky->pixel[n == 1 ? PS_OUTER_1 : PS_OUTER_2];
        const uint32_t count = n, blend = 11;
        const uint32_t flags[2] = {RAMP_FLAGS, RAMP_FLAGS};
        HGrMaterial material = GrMaterialCreateWithProgram(1, &pixel, &sky->vertexOuter, &count, outer, flags,
                                                           nullptr, nullptr, &blend, OUTER_FLAGS, SORT_OUTER);
        if (EnvSkyDomeAccepted(material)) {
            sky->outerKind = SKY_MATERIAL_PROGRAM;
            return material;
        }
        EnvSkyDomeClose(&material);
    }
    sky->outerKind = SKY_MATERIAL_FILE;
    return FileMaterial(true, n, outer, OUTER_FLAGS);
}

// Loads the textures of the selected records, makes one material per dome and swaps it into the
// model. SkyUpdate calls it after EnvWeightSelect has cut the list to two and only when the list
// is not empty, which the asserts rely on.
void BuildLayers(Sky* sky) {
    const uint32_t n = uint32_t(sky->select.size());
    ASSERT_TEXT(n, "m_selectArray.Count()");
    ASSERT_TEXT(n <= SKY_MAX_LAYERS, "m_selectArray.Count() <= MAX_LAYERS");
    HGrTexture ramps[SKY_MAX_LAYERS] = {}, clouds[SKY_MAX_LAYERS] = {}, outer[SKY_MAX_LAYERS] = {};
    sky->outerFlag = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const EnvValues* record = EnvSkyDomeRecordOf(sky, sky->select[i].key);
        const wchar_t* ramp = record ? record->skyTexture0 : nullptr;
        const TableEntry* entry = ramp ? Find(sky, ramp) : nullptr;
        // A preloaded ramp is duplicated so that the closing loop at the end releases this
        // reference and not the table's.
        ramps[i] = entry ? HandleDuplicate(entry->texture) : LoadOrPlaceholder(sky, ramp);
        clouds[i] = LoadOrPlaceholder(sky, record ? record->skyTexture1 : nullptr);
        outer[i] = LoadOrPlaceholder(sky, record ? record->skyTexture2 : nullptr);
        if (record && record->skyTexture2)
            sky->outerFlag = 1;
    }
    // The fixed-function material tells a missing cloud texture by the
    // placeholder itself (the layers hold duplicates of it).
    HGrTexture cloudKinds[SKY_MAX_LAYERS];
    for (uint32_t i = 0; i < n; ++i) {
        const EnvValues* record = EnvSkyDomeRecordOf(sky, sky->select[i].key);
        cloudKinds[i] = record && record->skyTexture1 && clouds[i] ? clouds[i] : sky->placeholder;
    }
    HGrMaterial innerMaterial = InnerMaterial(sky, n, ramps, sky->useShaders ? clouds : cloudKinds);
    // The model gets the new material before the old one is closed. If none could be made, the
    // dome keeps the old one.
    if (innerMaterial && sky->inner) {
        GrModelSetMaterial(sky->inner, innerMaterial);
        EnvSkyDomeClose(&sky->innerMaterial);
        sky->innerMaterial = innerMaterial;
    } else {
        EnvSkyDomeClose(&innerMaterial);
    }
    if (sky->outer) {
        HGrMaterial outerMaterial = OuterMaterial(sky, n, outer);
        if (outerMaterial) {
            GrModelSetMaterial(sky->outer, outerMaterial);
            EnvSkyDomeClose(&sky->outerMaterial);
            sky->outerMaterial = outerMaterial;
        }
    }
    // These are the local references; the cloudKinds entries are borrowed copies and must not be
    // closed as well.
    for (uint32_t i = 0; i < n; ++i) {
        EnvSkyDomeClose(&ramps[i]);
        EnvSkyDomeClose(&clouds[i]);
        EnvSkyDomeClose(&outer[i]);
    }
}

void SetConstant(uint32_t id, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    GrDeviceSetConstant(nullptr, id, v);
}

}  // namespace

const uint8_t* SkyMaterialImage(bool outer, uint32_t layers, uint32_t* bytes) {
    if (outer) {
        *bytes = layers > 1 ? sizeof SKY_AMAT_OUTER_2 : sizeof SKY_AMAT_OUTER_1;
        return layers > 1 ? SKY_AMAT_OUTER_2 : SKY_AMAT_OUTER_1;
    }
    *bytes = layers > 1 ? sizeof SKY_AMAT_INNER_2 : sizeof SKY_AMAT_INNER_1;
    return layers > 1 ? SKY_AMAT_INNER_2 : SKY_AMAT_INNER_1;
}

// Takes no device resources, so it can run before a device exists. The environment is borrowed,
// and each SkyUpdate replaces the pointer.
Sky* SkyCreate(Environment* environment) {
    Sky* sky = new Sky;
    sky->env = environment;
    return sky;
}

// Models go first, then the materials and geosets they were built from. Each table entry gives
// back its texture and its pooled name.
void SkyDestroy(Sky* sky) {
    if (!sky)
        return;
    EnvSkyDomeClose(&sky->inner);
    EnvSkyDomeClose(&sky->outer);
    EnvSkyDomeClose(&sky->sun);
    EnvSkyDomeClose(&sky->innerMaterial);
    EnvSkyDomeClose(&sky->outerMaterial);
    EnvSkyDomeClose(&sky->sunMaterial);
    EnvSkyDomeClose(&sky->innerGeoset);
    EnvSkyDomeClose(&sky->outerGeoset);
    EnvSkyDomeClose(&sky->sunGeoset);
    for (HGrMaterialProgram& p : sky->pixel)
        EnvSkyDomeClose(&p);
    EnvSkyDomeClose(&sky->vertexOuter);
    EnvSkyDomeClose(&sky->vertexInner);
    EnvSkyDomeClose(&sky->placeholder);
    for (TableEntry& entry : sky->table) {
        EnvSkyDomeClose(&entry.texture);
        EnvNameRelease(entry.name);
    }
    delete sky;
}

void SkySetFarDistance(Sky* sky, float distance) {
    sky->farDist = distance;
}

void SkyClearWeights(Sky* sky) {
    sky->select.clear();
}

// Any number of weights may gather before SkyUpdate; repeated keys add up, so 0.25 twice for key 5
// makes 0.5.
void SkyAddWeight(Sky* sky, int32_t key, float weight) {
    EnvWeightAdd(&sky->select, key, weight);
}

void SkyNormalize(Sky* sky, float total) {
    EnvWeightNormalize(&sky->select, total);
}

void SkyInvalidate(Sky* sky) {
    sky->selectKey = ENV_SKY_DOME_STALE;
}

void SkyAddTexture(Sky* sky, const wchar_t* name) {
    if (!name || Find(sky, name))
        return;
    TableEntry entry{EnvNameAcquire(name), nullptr};
    if (sky->useShaders)
        entry.texture = GrTextureCreateFromFile(name, 0);
    else
        entry.texture = DecodedRamp(name);
    // A name that cannot be loaded still gets an entry, with the placeholder, so Find matches it
    // next time and the file is not tried again.
    if (!entry.texture)
        entry.texture = HandleDuplicate(sky->placeholder);
    sky->table.push_back(entry);
}

// The sun is rebuilt when blended differs from environment->applied, so applied must still hold
// the earlier values at this call. sunTexture is compared as a pointer, not as text.
void SkyUpdate(Sky* sky, float elapsed, Environment* environment, const EnvValues& blended) {
    sky->env = environment;
    const EnvValues& last = environment->applied;
    if (GrDeviceHasDefault()) {
        if (!sky->initialised)
            Initialise(sky, blended);
        else if (blended.sunSize != last.sunSize || blended.sunTexture != last.sunTexture ||
                 blended.sunAngle != last.sunAngle)
            BuildSun(sky, blended);
        // Must run before the code below, which counts on at most two entries. The key names
        // records, not weights, so a fade alone changes no material; if 2 and 4 swap rank, the key
        // goes from 0x0204 to 0x0402 and the layers are rebuilt. An empty list keeps the last
        // layers.
        const uint32_t key = EnvWeightSelect(&sky->select);
        if (key != sky->selectKey && !sky->select.empty()) {
            BuildLayers(sky);
            sky->selectKey = key;
        }
        if (sky->select.size() == 2) {
            if (sky->useShaders) {
                SetConstant(sky->constBlend0, 0, 0, 0, sky->select[0].weight);
                SetConstant(sky->constBlend1, 0, 0, 0, sky->select[1].weight);
            } else if (sky->inner) {
                // The second record's share as a byte: a first weight of 0.625 gives 159, which
                // leaves 96. The byte fills all four channels, and the weight has to lie in 0 to
                // 1.
                const uint32_t a = 255u - uint32_t(std::floor(sky->select[0].weight * 255.0f));
                const GrColor color{a << 24 | a << 16 | a << 8 | a};
                GrModelSetColor(sky->inner, &color);
            }
        }
    }
    // Outside the device test, so the clouds keep moving while there is no device.
    sky->scroll1 = SkyScrollAdvance(sky->scroll1, elapsed, last.skyScroll1);
    sky->scroll2 = SkyScrollAdvance(sky->scroll2, elapsed, last.skyScroll2);
}

void SkyRender(Sky* sky, const EnvValues& applied, TArray<HGrModel>* models) {
    if (!sky->initialised || !sky->inner)
        return;
    const float f1 = SkyScrollFraction(sky->scroll1);
    if (sky->useShaders) {
        SetConstant(sky->constHaze, SkyHazeScale(applied.skyHazeDistance), -applied.skyHazeOffset, 0, 0);
        SetConstant(sky->constScroll1, f1, 0, 0, 0);
        if (sky->outer)
            SetConstant(sky->constScroll2, SkyScrollFraction(sky->scroll2), 0, 0, 0);
        const EnvBgr& fog = applied.fogColor;
        SetConstant(sky->constFog, fog.r / 255.0f, fog.g / 255.0f, fog.b / 255.0f, 1.0f);
    } else {
        // No vertex program runs on this path, so a texture transform does the scrolling. The
        // fraction drops whole turns: 7 radians shift the texture by about 0.114.
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        const MathVec3 shift{f1, 0, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &shift);
        GrModelSetTextureTransform(sky->inner, 0);
    }
    // The list gets references of its own, so closing them leaves the sky's models alive.
    models->Add(HandleDuplicate(sky->inner));
    if (sky->outer && sky->outerFlag) {
        GrTransformSetIdentity(GR_TRANSFORM_MODEL);
        // Both domes are built with the same radius, so the scale is what puts the outer one
        // inside: 0.975 x 33941 is about 33092.
        GrTransformScaleUniform(GR_TRANSFORM_MODEL, SkyOuterScale(applied.skyDomeScale));
        GrModelSetTransform(sky->outer, 0);
        models->Add(HandleDuplicate(sky->outer));
    }
    if (sky->sun)
        models->Add(HandleDuplicate(sky->sun));
}

// The handles are copied without a duplicate, so the caller must not close them, and they last
// only while the sky keeps them.
void SkyGetInfo(const Sky* sky, SkyInfo* info) {
    *info = SkyInfo{};
    info->initialised = sky->initialised;
    info->useShaders = sky->useShaders;
    info->selectKey = sky->selectKey;
    // Between adding and selecting, the list can be longer than two, while info->weight has just
    // two slots.
    info->layers = uint32_t(std::min<size_t>(sky->select.size(), SKY_MAX_LAYERS));
    for (uint32_t i = 0; i < info->layers; ++i)
        info->weight[i] = sky->select[i];
    info->outerFlag = sky->outerFlag;
    info->radius = sky->radius;
    info->scroll1 = sky->scroll1;
    info->scroll2 = sky->scroll2;
    info->inner = sky->inner;
    info->outer = sky->outer;
    info->sun = sky->sun;
    info->sunGeoset = sky->sunGeoset;
    info->innerMaterial = sky->innerMaterial;
    info->outerMaterial = sky->outerMaterial;
    info->innerKind = sky->innerKind;
    info->outerKind = sky->outerKind;
    info->placeholder = sky->placeholder;
    info->tableCount = uint32_t(sky->table.size());
}

// Name and texture stay the table's property and are not duplicated for the caller. On false both
// outputs are left untouched.
bool SkyFindTexture(const Sky* sky, const wchar_t* name, const wchar_t** pooledName, HGrTexture* texture) {
    const TableEntry* entry = Find(sky, name);
    if (!entry)
        return false;
    *pooledName = entry->name;
    *texture = entry->texture;
    return true;
}
