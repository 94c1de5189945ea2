// The water surface (mapwater.h).
#include "engine/map/environment/mapwater.h"

#include <cmath>
#include <cstring>
#include <string>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmatconst.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grstage.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtrans.h"
#include "engine/map/environment/envdata.h"
#include "engine/map/environment/mapwater_programs.inc"

namespace {

constexpr float TWO_PI = 6.28318530718f;
constexpr uint32_t METRIC_WIDTH = 10, METRIC_HEIGHT = 11, METRIC_CAPS = 19, METRIC_VIDEO_MEMORY = 25;
// Chooses between the two routes in ProgramMaterial. The other three bits switch off whole
// techniques in BuildEverything.
constexpr uint32_t CAP_PROGRAM_MATERIALS = 0x200;
constexpr uint32_t CAP_PIXEL_SHADER = 0x8000;
constexpr uint32_t CAP_PROJECTED_TEXTURES = 0x80000;
constexpr uint32_t CAP_VERTEX_SHADER = 0x800000;
constexpr uint32_t DISC_VERTEX_FORMAT = 0x5;  // position and normal
constexpr uint32_t DISC_RENDER_FLAGS = 7;
// Pass blends: the surface over what lies below by its alpha, the glint
// added.
constexpr uint32_t BLEND_ALPHA = 7, BLEND_ADD = 3;

// The four material programs.
enum : uint32_t { PS_SURFACE, VS_SURFACE, PS_GLINT, VS_GLINT, PROGRAMS };

// Which textures each technique keeps.
struct TechniqueUse {
    // BuildEverything releases the textures whose flag is false once the materials are made. The
    // last flag is not a texture: it tells FrameSetup to send the water constants each frame.
    bool reflection, color, noise, perturbation, fresnel, specular, constants;
};
// Indexed by technique. The pattern texture has no column because every technique samples it and
// it is never released here.
constexpr TechniqueUse USES[MAP_WATER_TECHNIQUES] = {
    {false, false, false, false, false, false, false},
    {true, true, true, false, false, false, false},
    {true, true, false, true, false, false, false},
    {true, false, false, true, true, false, true},
    {true, false, false, true, true, true, true},
};

// Module-wide animation state.
struct Waves {
    // Shared by all water objects and untouched when one is rebuilt, so the movement carries on
    // across a technique change. Phases are radians below 2 pi, and noisePosition counts layers
    // from 0 up to 32.
    float phase[4] = {0, 0, 0, 0};
    float patternScroll[2] = {0, 0};
    float stage2Scroll[2] = {0, 0};
    float noisePosition = 0;
} s_waves;

// Radians per second, giving periods of about 21.96, 6.73 and 2.70 seconds.
constexpr float WAVE_SPEED[3] = {0.28611958f, 0.93360853f, 2.3271058f};
// The weights add up to 1.5. MapWaterUpdate doubles the sum, so the surface moves at most 3 *
// values[0] from its rest height.
constexpr float WAVE_WEIGHT[3] = {0.75f, 0.5f, 0.25f};

uint32_t Alpha(uint32_t argb) {
    return argb >> 24;
}

// Comparing with v / 2 keeps p * 2 from overflowing for large v. 600 gives 512; both 0 and 1 give
// 1.
uint32_t FloorPowerOfTwo(uint32_t v) {
    uint32_t p = 1;
    while (p <= v / 2)
        p *= 2;
    return p;
}

// Clearing the handle makes a second call do nothing. Reset and the rebuild paths depend on that,
// as they close fields that may already be empty.
template <class T>
void Close(T* handle) {
    if (*handle)
        HandleClose(*handle);
    *handle = nullptr;
}

// A texture of all the levels of a generated image.
HGrTexture LevelsTexture(uint32_t format, uint32_t width, uint32_t height, uint32_t bytesPerTexel,
                         const std::vector<std::vector<uint8_t>>& levels) {
    const uint32_t dims[2] = {width, height};
    std::vector<void*> bits(levels.size());
    // One block holds all the levels, and bits receives the start of each level inside it.
    void* block = GrImageAlloc(format, dims, uint32_t(levels.size()), bits.data());
    uint32_t w = width, h = height;
    for (size_t i = 0; i < levels.size(); ++i) {
        // Copies by the computed size, so each level must hold exactly w * h * bytesPerTexel
        // bytes, with w and h halving down to 1.
        std::memcpy(bits[i], levels[i].data(), size_t(w) * h * bytesPerTexel);
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    HGrTexture texture = GrTextureCreate(block, format, dims, uint32_t(levels.size()), 0);
    GrImageFree(block);
    return texture;
}

HGrTexture Solid(uint32_t argb, uint32_t flags) {
    const GrColor color{argb};
    return GrBuildTextureColorEx(&color, flags);
}

}  // namespace

// One water surface. Handles are built on demand by MapWaterUpdate and dropped by Reset; the
// settings, the programs and the list of capable techniques survive a Reset.
struct MapWater {
    // A flag goes to 0 when the device lacks a capability or refuses the material, and is not
    // raised again for this object. A refused technique is thus not tried on every update.
    uint32_t capable[MAP_WATER_TECHNIQUES] = {1, 1, 1, 1, 1};
    // The colour last written into textureColor, with its alpha clamped. FrameSetup compares
    // against it to avoid needless copies.
    uint32_t colorArgb = 0xC0C0C0C0;
    float extent = 28072.0f;
    // Technique 1 uses one material for each noise layer; the other techniques use entry 0 alone.
    HGrMaterial material[MAP_WATER_LAYERS] = {};
    HGrModel model = nullptr;
    HGrGeoset geoset = nullptr;
    uint32_t technique = MAP_WATER_NO_TECHNIQUE;
    uint32_t reflectQuality = 0;
    float z = 0;
    std::wstring noiseNames[MAP_WATER_LAYERS];
    bool hasNoiseNames = false;
    std::wstring patternName, perturbationName;
    HGrTexture textureColor = nullptr;
    HGrTexture textureFresnel = nullptr;
    HGrTexture textureNoise[MAP_WATER_LAYERS] = {};
    HGrTexture texturePattern = nullptr;
    HGrTexture texturePerturbation = nullptr;
    HGrTexture target = nullptr;
    uint32_t targetSize[2] = {0, 0};
    HGrTexture textureSpecular = nullptr;
    // Kept across Resets, since they depend on neither size nor settings. Only MapWaterDestroy
    // closes them.
    HGrMaterialProgram program[PROGRAMS] = {};
    uint32_t visible = 1;
    // The noise layer whose material the model currently carries. It means something for technique
    // 1 only.
    uint32_t layerOnDisc = 0;
};

// ---------------------------------------------------------------------------
// Pure parts.

uint32_t MapWaterWantedTechnique(const float values[9]) {
    // Technique 0 is never asked for; it is what BuildEverything falls back to.
    uint32_t wanted = 1;
    if (values[2] > 0)
        wanted = 2;
    // Overrides the choice made from values[2]. For example values[2] = 1, values[6] = 0.5 and
    // values[7] = 0 give technique 3, and a nonzero values[7] gives 4.
    if (values[6] > 0)
        wanted = values[7] != 0 ? 4 : 3;
    return wanted;
}

void MapWaterReflectionSize(uint32_t quality, uint32_t width, uint32_t height, uint32_t videoMemory,
                            uint32_t size[2]) {
    // With videoMemory below 0x4000000 the low quality is used whatever was asked.
    if (quality && videoMemory < 0x4000000)
        quality = 0;
    // Size 0 by 0 tells SizeTarget to make no target at all.
    if (width < 2 || height < 2) {
        size[0] = size[1] = 0;
        return;
    }
    // Quality picks the full or the halved power of two, each with its own cap. A 1920 by 1080
    // screen floors to 1024 by 1024, giving 1024 by 512 at high and 512 by 256 at low quality.
    const uint32_t pw = FloorPowerOfTwo(width), ph = FloorPowerOfTwo(height);
    uint32_t w, h;
    if (quality) {
        w = pw < 1024 ? pw : 1024;
        h = ph < 512 ? ph : 512;
    } else {
        w = pw / 2 < 512 ? pw / 2 : 512;
        h = ph / 2 < 256 ? ph / 2 : 256;
    }
    // Keeps the target at least as wide as high and at most eight times as wide. At high quality a
    // 300 by 800 screen starts as 256 by 512 and ends as 256 by 256.
    if (w < h)
        h = w;
    else if (w > 8 * h)
        w = 8 * h;
    size[0] = w;
    size[1] = h;
}

// Returns the alpha alone, not a colour: 0xFF102030 gives 254 and 0x00102030 gives 1. Callers put
// it back into the top byte themselves.
uint32_t MapWaterClampAlpha(uint32_t argb) {
    const uint32_t a = Alpha(argb);
    return a < 1 ? 1 : a > 254 ? 254 : a;
}

// A lookup table along the width, with all rows of a level alike: 255 / (1 + x)^8 for x from 0 to
// just under 1. The first texel is 255, the middle one 10 and the last one 1.
std::vector<std::vector<uint8_t>> MapWaterFresnelLevels() {
    std::vector<std::vector<uint8_t>> levels;
    // Each side halves until it reaches 1 and then stays, so 256 by 4 goes through 64 by 1 and the
    // chain ends after nine levels.
    for (uint32_t w = 256, h = 4;; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        std::vector<uint8_t> level(size_t(w) * h);
        for (uint32_t j = 0; j < w; ++j) {
            const double v = 255.0 / std::pow(1.0 + double(j) / w, 8.0);
            for (uint32_t row = 0; row < h; ++row)
                level[row * w + j] = uint8_t(std::lround(v));
        }
        levels.push_back(std::move(level));
        if (w == 1 && h == 1)
            break;
    }
    return levels;
}

// A round highlight, brightest at the centre, computed afresh for each level rather than by
// averaging the level above.
std::vector<std::vector<uint8_t>> MapWaterSpecularLevels() {
    std::vector<std::vector<uint8_t>> levels;
    for (uint32_t w = 256; ; w /= 2) {
        std::vector<uint8_t> level(size_t(w) * w);
        for (uint32_t row = 0; row < w; ++row)
            for (uint32_t col = 0; col < w; ++col) {
                const double u = double(col) / w - 0.5, v = double(row) / w - 0.5;
                const double r = std::sqrt(u * u + v * v);
                double t = 1.0 - r / 0.6;
                // The eighth power makes a narrow peak: r = 0.06 gives 0.9^8 * 255, about 109. In
                // the corners r exceeds 0.6 and the base turns negative, but the even power keeps
                // the result at practically zero.
                t = 255.0 * t * t * t * t * t * t * t * t;
                level[row * w + col] = uint8_t(t < 0 ? 0 : t > 255 ? 255 : t);
            }
        levels.push_back(std::move(level));
        if (w == 1)
            break;
    }
    return levels;
}

// Builds signed offset pairs from four crossing waves, cosines for the first byte and sines for
// the second. Each smaller level has 0.75 times the strength of the one before, so the distortion
// weakens with distance.
std::vector<std::vector<uint8_t>> MapWaterPerturbationLevels() {
    std::vector<std::vector<uint8_t>> levels;
    double e = 1.0;
    for (uint32_t w = 256; ; w /= 2, e *= 0.75) {
        std::vector<uint8_t> level(size_t(w) * w * 2);
        for (uint32_t row = 0; row < w; ++row)
            for (uint32_t col = 0; col < w; ++col) {
                const double u = double(col) / w - 0.5, v = double(row) / w - 0.5;
                const double a = 55 * (u + v), b = 80 * (0.85 * v - u), c = 140 * (u + v), d = 150 * (0.85 * u - v);
                // The amplitudes add up to at most 2 * 32 + 2 * 24 = 112, which fits a signed
                // byte. Raising them beyond 127 in total would wrap around in the cast below. The
                // centre texel of the largest level reaches 112.
                const long du = std::lround(32 * e * (std::cos(a) + std::cos(b)) + 24 * e * (std::cos(c) + std::cos(d)));
                const long dv = std::lround(32 * e * (std::sin(a) + std::sin(b)) + 24 * e * (std::sin(c) + std::sin(d)));
                level[(row * w + col) * 2] = uint8_t(int8_t(du));
                level[(row * w + col) * 2 + 1] = uint8_t(int8_t(dv));
            }
        levels.push_back(std::move(level));
        if (w == 1)
            break;
    }
    return levels;
}

// Makes one centre vertex and 16 rings of 24, 385 in all, each with position and an upward normal.
// BuildModel passes MAP_WATER_DISC_VERTICES as the count, so that constant has to follow any
// change here.
void MapWaterDiscGeometry(float extent, std::vector<float>* vertices, std::vector<uint16_t>* indices) {
    vertices->clear();
    indices->clear();
    auto add = [&](float x, float y) {
        vertices->insert(vertices->end(), {x, y, 0.0f, 0.0f, 0.0f, -1.0f});
    };
    add(0, 0);
    for (uint32_t a = 0; a < 16; ++a) {
        // Squaring packs the rings close together near the middle and spreads them towards the
        // edge. Ring 1 lies at 1/225 of the extent, about 125 for the default 28072; ring 15 lies
        // at the full extent.
        const float f = float(a) / 15.0f;
        const float radius = f * f * extent;
        for (uint32_t d = 0; d < 24; ++d) {
            // Dividing by 23 puts the last of the 24 points at the angle of the first again. The
            // bands below can then run from d to d + 1 without wrapping.
            const float angle = TWO_PI * float(d) / 23.0f;
            add(radius * std::cos(angle), radius * std::sin(angle));
        }
    }
    for (uint16_t d = 0; d < 23; ++d)
        indices->insert(indices->end(), {0, uint16_t(d + 2), uint16_t(d + 1)});
    indices->insert(indices->end(), {0, 1, 24});
    for (uint16_t c = 0; c < 15; ++c)
        for (uint16_t d = 0; d < 23; ++d) {
            // Vertex 0 is the centre, so ring c starts at 24 * c + 1. The first quad joins 1 and 2
            // on ring 0 to 25 and 26 on ring 1.
            const uint16_t a0 = uint16_t(24 * c + d + 1), a1 = uint16_t(a0 + 1);
            const uint16_t b0 = uint16_t(24 * (c + 1) + d + 1), b1 = uint16_t(b0 + 1);
            indices->insert(indices->end(), {a0, a1, b1, a0, b1, b0});
        }
}

void MapWaterResetWaves() {
    s_waves = Waves();
}

void MapWaterGetPhases(float phases[3]) {
    for (int i = 0; i < 3; ++i)
        phases[i] = s_waves.phase[i];
}

// ---------------------------------------------------------------------------
// The object.

namespace {

void FreeTextures(MapWater* w) {
    Close(&w->textureColor);
    Close(&w->textureFresnel);
    for (HGrTexture& t : w->textureNoise)
        Close(&t);
    Close(&w->texturePattern);
    Close(&w->texturePerturbation);
    Close(&w->target);
    // The size goes with the target, so that the stored size never describes a texture that is
    // gone.
    w->targetSize[0] = w->targetSize[1] = 0;
    Close(&w->textureSpecular);
}

void FreeMaterials(MapWater* w) {
    for (HGrMaterial& m : w->material)
        Close(&m);
}

// Returns the object to its unbuilt state, in which the next MapWaterUpdate on a device makes
// everything anew. Callers use it when a setting changes that is baked into textures, materials or
// the disc.
void Reset(MapWater* w) {
    Close(&w->model);
    Close(&w->geoset);
    w->technique = MAP_WATER_NO_TECHNIQUE;
    FreeTextures(w);
    FreeMaterials(w);
}

HGrMaterial Layers(uint32_t count, const HGrTexture* textures, const uint32_t* ops, const uint32_t* flags,
                   const int32_t* transforms) {
    // A texture that could not be made yields no material. Accepted then refuses it and
    // BuildEverything moves to the next lower technique.
    for (uint32_t i = 0; i < count; ++i)
        if (!textures[i])
            return nullptr;
    return GrMaterialCreate(count, textures, ops, flags, nullptr, transforms, 0, 0);
}

// Techniques 3 and 4: the surface pass (and the glint pass of technique 4)
// as program materials on a device that takes them, else as the embedded
// material files (mapwater_programs.inc).
HGrMaterial ProgramMaterial(MapWater* w, bool glint) {
    const uint32_t T = GR_TEXFLAG_TRANSFORM;
    if (GrDeviceGetMetric(nullptr, METRIC_CAPS) & CAP_PROGRAM_MATERIALS) {
        // The first four belong to the surface pass and the last three to the glint pass, as
        // counts says below. Perturbation and Fresnel are listed twice because both passes sample
        // them.
        const HGrTexture t[7] = {w->texturePerturbation, w->target, w->textureFresnel, w->texturePattern,
                                 w->texturePerturbation, w->textureSpecular, w->textureFresnel};
        const uint32_t passes = glint ? 2 : 1;
        for (uint32_t i = 0; i < (glint ? 7u : 4u); ++i)
            if (!t[i])
                return nullptr;
        // The program list alternates pixel and vertex per pass, so the first 2 * passes entries
        // are just those needed.
        for (uint32_t i = 0; i < 2 * passes; ++i)
            if (!w->program[i])
                return nullptr;
        const HGrMaterialProgram pixel[2] = {w->program[PS_SURFACE], w->program[PS_GLINT]};
        const HGrMaterialProgram vertex[2] = {w->program[VS_SURFACE], w->program[VS_GLINT]};
        const uint32_t counts[2] = {4, 3}, blend[2] = {BLEND_ALPHA, BLEND_ADD};
        const uint32_t flags[7] = {T, T, 0, T, T, T, 0};
        // Numbers of the texture transforms that FrameSetup stores in the model: 0 pattern, 1
        // reflection, 2 perturbation, 3 specular. The Fresnel table uses none, hence -1 and a flag
        // of 0.
        const int32_t slots[7] = {2, 1, -1, 0, 2, 3, -1};
        return GrMaterialCreateWithProgram(passes, pixel, vertex, counts, t, flags, nullptr, slots, blend, 0, 0);
    }
    // Here each texture is given once, so five suffice for both passes.
    const HGrTexture t[5] = {w->texturePerturbation, w->target, w->textureFresnel, w->texturePattern,
                             w->textureSpecular};
    const uint32_t textures = glint ? 5 : 4;
    for (uint32_t i = 0; i < textures; ++i)
        if (!t[i])
            return nullptr;
    // The files name their transforms by slot: pattern 0, reflection 1,
    // perturbation 2, specular 3.
    const uint32_t slots[4] = {0, 1, 2, 3};
    return glint ? GrMaterialCreateFromData(sizeof MAPWATER_AMAT_GLINT, MAPWATER_AMAT_GLINT, 5, t, 4, slots, 0)
                 : GrMaterialCreateFromData(sizeof MAPWATER_AMAT_SURFACE, MAPWATER_AMAT_SURFACE, 4, t, 3, slots, 0);
}

// Fills only the gaps, so programs from an earlier build are reused and failed ones are tried
// again. The constant counts must agree with the name tables next to them.
void CreatePrograms(MapWater* w) {
    struct Program {
        uint32_t kind, bytes;
        const uint8_t* data;
        uint32_t constants;
        const char* const* names;
    };
    const Program programs[PROGRAMS] = {
        {GR_PROGRAM_PIXEL, sizeof MAPWATER_PS_SURFACE, MAPWATER_PS_SURFACE, 6, MAPWATER_PIXEL_CONSTANTS},
        {1, sizeof MAPWATER_VS_SURFACE, MAPWATER_VS_SURFACE, 19, MAPWATER_VERTEX_CONSTANTS},
        {GR_PROGRAM_PIXEL, sizeof MAPWATER_PS_GLINT, MAPWATER_PS_GLINT, 6, MAPWATER_PIXEL_CONSTANTS},
        {1, sizeof MAPWATER_VS_GLINT, MAPWATER_VS_GLINT, 19, MAPWATER_VERTEX_CONSTANTS},
    };
    for (uint32_t i = 0; i < PROGRAMS; ++i)
        if (!w->program[i])
            w->program[i] = GrMaterialProgramCreate(programs[i].kind, programs[i].bytes, programs[i].data,
                                                    programs[i].constants, programs[i].names);
}

// The material of a technique (layer: technique 1's noise layer).
HGrMaterial BuildMaterial(MapWater* w, uint32_t technique, uint32_t layer) {
    const uint32_t T = 0x800;  // the layer's coordinates through its transform slot
    switch (technique) {
    case 0: {
        const uint32_t op = 0, flags = T;
        const int32_t slot = 0;
        return Layers(1, &w->texturePattern, &op, &flags, &slot);
    }
    case 1: {
        const HGrTexture t[4] = {w->target, w->textureColor, w->texturePattern, w->textureNoise[layer]};
        const uint32_t ops[4] = {0, 7, 4, 4}, flags[4] = {T, 0, T, T};
        // Slot 2 moves the noise layer here. The colour texture's flag is 0, so its slot entry
        // does not apply.
        const int32_t slots[4] = {1, 0, 0, 2};
        return Layers(4, t, ops, flags, slots);
    }
    case 2: {
        const HGrTexture t[5] = {w->texturePerturbation, w->target, w->textureColor, w->texturePattern,
                                 w->texturePerturbation};
        const uint32_t ops[5] = {0, 0, 7, 4, 4}, flags[5] = {T, T, 0, T, T};
        const int32_t slots[5] = {2, 1, 0, 0, 2};
        return Layers(5, t, ops, flags, slots);
    }
    default:
        return ProgramMaterial(w, technique == 4);
    }
}

// A material can be created and still be refused by the device, so both are checked before a
// technique is settled on.
bool Accepted(HGrMaterial material) {
    return material && GrDeviceValidateMaterial(nullptr, material);
}

// Needs the technique and its materials to be in place. If a step fails, the model stays null, and
// SelectTechnique takes that as the sign to start over on the next update.
void BuildModel(MapWater* w) {
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    MapWaterDiscGeometry(w->extent, &vertices, &indices);
    // The transfer flags below hand both blocks to the geoset. That is why they are copied out of
    // the vectors into allocated memory and not freed here.
    void* vb = MEM_ALLOC(vertices.size() * sizeof(float), 0);
    uint16_t* ib = static_cast<uint16_t*>(MEM_ALLOC(indices.size() * sizeof(uint16_t), 0));
    std::memcpy(vb, vertices.data(), vertices.size() * sizeof(float));
    std::memcpy(ib, indices.data(), indices.size() * sizeof(uint16_t));
    w->geoset = GrGeosetCreate(MAP_WATER_DISC_VERTICES, DISC_VERTEX_FORMAT, vb, uint32_t(indices.size()), ib,
                               GR_GEOSET_TRANSFER_INDICES | GR_GEOSET_TRANSFER_VERTICES);
    // After a target resize the disc resumes with the noise layer it showed before, so the
    // animation does not jump.
    const uint32_t layer = w->technique == 1 ? w->layerOnDisc : 0;
    HGrMaterial material = w->material[layer];
    if (!w->geoset || !material)
        return;
    w->model = GrModelCreate(1, &w->geoset, &material, nullptr, nullptr);
    if (w->model)
        GrModelSetRenderFlags(w->model, DISC_RENDER_FLAGS);
}

// Recreates the reflection target when its size changed; true when it did.
bool SizeTarget(MapWater* w) {
    uint32_t size[2];
    MapWaterReflectionSize(w->reflectQuality, GrDeviceGetMetric(nullptr, METRIC_WIDTH),
                           GrDeviceGetMetric(nullptr, METRIC_HEIGHT),
                           GrDeviceGetMetric(nullptr, METRIC_VIDEO_MEMORY), size);
    // A missing target counts as changed. True tells the caller that materials made with the old
    // target must be rebuilt.
    if (w->target && size[0] == w->targetSize[0] && size[1] == w->targetSize[1])
        return false;
    Close(&w->target);
    w->targetSize[0] = size[0];
    w->targetSize[1] = size[1];
    if (size[0] && size[1])
        w->target = GrTextureCreateRenderTarget(size, 0);
    return true;
}

// Expects an object fresh from Reset, as the asserts check. It makes the textures for all
// techniques first, then walks down from the wanted technique to one the device accepts, and
// finally lets go of what that one does not need.
void BuildEverything(MapWater* w, uint32_t wanted) {
    w->textureColor = Solid(w->colorArgb, 64);
    ASSERT_TEXT(!w->textureFresnel, "!m_textureFresnel");
    w->textureFresnel = LevelsTexture(GR_FORMAT_A_8, 256, 4, 1, MapWaterFresnelLevels());
    for (uint32_t layer = 0; layer < MAP_WATER_LAYERS; ++layer) {
        ASSERT_TEXT(!w->textureNoise[layer], "!m_textureNoise[layer]");
        w->textureNoise[layer] = w->hasNoiseNames ? GrTextureCreateFromFile(w->noiseNames[layer].c_str(), 0)
                                                  : Solid(0xFF808080, 0);
    }
    ASSERT_TEXT(!w->texturePattern, "!m_texturePattern");
    w->texturePattern = w->patternName.empty() ? Solid(0xFF000000, 0)
                                               : GrTextureCreateFromFile(w->patternName.c_str(), 0);
    ASSERT_TEXT(!w->texturePerturbation, "!m_texturePerturbation");
    w->texturePerturbation = w->perturbationName.empty()
                                 ? LevelsTexture(GR_FORMAT_VU_88, 256, 256, 2, MapWaterPerturbationLevels())
                                 : GrTextureCreateFromFile(w->perturbationName.c_str(), 0);
    // Must come before the materials, since techniques 1 to 4 all sample the target. The result
    // does not matter here because no material exists yet.
    SizeTarget(w);
    ASSERT_TEXT(!w->textureSpecular, "!m_textureSpecular");
    w->textureSpecular = LevelsTexture(GR_FORMAT_L_8, 256, 256, 1, MapWaterSpecularLevels());
    CreatePrograms(w);

    const uint32_t caps = GrDeviceGetMetric(nullptr, METRIC_CAPS);
    // Without projected textures the reflection cannot be mapped to the screen, so only technique
    // 0 is left.
    if (!(caps & CAP_PROJECTED_TEXTURES))
        for (uint32_t t = 1; t < MAP_WATER_TECHNIQUES; ++t)
            w->capable[t] = 0;
    if (!(caps & CAP_PIXEL_SHADER) || !(caps & CAP_VERTEX_SHADER))
        w->capable[3] = w->capable[4] = 0;

    w->technique = 0;
    // Tries downwards and stops at the first accepted material. With 4 wanted and the pixel shader
    // bit missing, 4 and 3 are passed over and 2 is tried next.
    for (uint32_t t = 4; t >= 1; --t) {
        if (wanted < t || !w->capable[t])
            continue;
        HGrMaterial m = BuildMaterial(w, t, 0);
        if (Accepted(m)) {
            w->material[0] = m;
            w->technique = t;
            break;
        }
        Close(&m);
        // Remembering the refusal also stops SelectTechnique from rebuilding on each update while
        // the same technique stays wanted.
        w->capable[t] = 0;
    }
    if (w->technique == 0) {
        // The last resort is used without asking the device, as nothing lies below it.
        w->material[0] = BuildMaterial(w, 0, 0);
    } else if (w->technique == 1) {
        w->layerOnDisc = 0;
        // Layer 0 stood for all the layers in the check above: the others differ from it only in
        // their noise texture.
        for (uint32_t layer = 1; layer < MAP_WATER_LAYERS; ++layer)
            w->material[layer] = BuildMaterial(w, 1, layer);
    }

    // Runs after the materials are made, because they are built from these fields. The colour
    // texture and the target are kept where used, since later frames write to them.
    const TechniqueUse& use = USES[w->technique];
    if (!use.color)
        Close(&w->textureColor);
    if (!use.fresnel)
        Close(&w->textureFresnel);
    if (!use.noise)
        for (HGrTexture& t : w->textureNoise)
            Close(&t);
    if (!use.perturbation)
        Close(&w->texturePerturbation);
    if (!use.reflection) {
        Close(&w->target);
        w->targetSize[0] = w->targetSize[1] = 0;
    }
    if (!use.specular)
        Close(&w->textureSpecular);
    BuildModel(w);
}

void SelectTechnique(MapWater* w, const float values[9], float extent) {
    const uint32_t wanted = MapWaterWantedTechnique(values);
    // Rebuilds when another technique is wanted and still capable, or when the disc's size
    // changed. With 4 wanted, 3 running and 4 marked incapable, nothing happens.
    if ((wanted != w->technique && wanted < MAP_WATER_TECHNIQUES && w->capable[wanted]) || extent != w->extent) {
        Reset(w);
        w->extent = extent;
    }
    if (w->model) {
        // The materials were built with the old target and would go on sampling it. Only materials
        // and disc are remade; the other textures stay.
        if (USES[w->technique].reflection && SizeTarget(w)) {
            Close(&w->model);
            Close(&w->geoset);
            const uint32_t count = w->technique == 1 ? uint32_t(MAP_WATER_LAYERS) : 1u;
            for (uint32_t layer = 0; layer < count; ++layer) {
                Close(&w->material[layer]);
                w->material[layer] = BuildMaterial(w, w->technique, layer);
            }
            BuildModel(w);
        }
        return;
    }
    // A build that could not make its disc leaves textures behind: start
    // over from nothing.
    Reset(w);
    BuildEverything(w, wanted);
}

void SetConstant(const char* name, uint32_t* id, float x, float y, float z, float a) {
    // The id is looked up on first use and kept by the caller; 0 means not looked up yet.
    if (!*id)
        *id = GrMaterialConstGet(name);
    const float v[4] = {x, y, z, a};
    GrDeviceSetConstant(nullptr, *id, v);
}

// Brings an existing model up to date for this frame. It reads the current view and projection, so
// these must be set before MapWaterUpdate is called. Later parts are skipped for the techniques
// that do not use them.
void FrameSetup(MapWater* w, float elapsed, const MathVec3& focus, const MathVec3& sun, const uint8_t sunColor[3],
                const float values[9], float windX, float windY, uint32_t color1, uint32_t color2) {
    if (!w->model)
        return;
    const GrColor vertex{color2};
    GrModelSetColor(w->model, &vertex);
    // The surface counts as visible as long as one of the two colours has any alpha.
    w->visible = (Alpha(color1) != 0 || Alpha(color2) != 0) ? 1 : 0;
    if (!w->visible)
        return;
    const uint32_t t = w->technique;
    GrTransformSetIdentity(GR_TRANSFORM_MODEL);
    const MathVec3 at{0, 0, w->z};
    GrTransformTranslate(GR_TRANSFORM_MODEL, &at);
    GrModelSetTransform(w->model, 0);

    // Stage 0: the pattern.
    const float p = values[5] * elapsed * 0.01f;
    s_waves.patternScroll[0] += windX * p;
    s_waves.patternScroll[1] += windY * p;
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const MathVec3 scroll0{s_waves.patternScroll[0], s_waves.patternScroll[1], 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &scroll0);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, values[4] * 0.00025f);
    GrModelSetTextureTransform(w->model, 0);
    if (t == 0)
        return;

    // Stage 1: clip space to texture space.
    const GrMatrix* projection = GrTransformGetCurrent(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    // Halves and shifts clip coordinates from -1 .. 1 to 0 .. 1 and turns y over: (-1, 1) becomes
    // (0, 0) and (1, -1) becomes (1, 1).
    const MathVec3 half{0.5f, -0.5f, 1.0f}, centre{0.5f, 0.5f, 0.0f};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &centre);
    GrTransformScale(GR_TRANSFORM_TEXTURE, &half);
    GrTransformApplyBasis(GR_TRANSFORM_TEXTURE, projection->m[0], projection->m[1], projection->m[2]);
    GrModelSetTextureTransform(w->model, 1);

    if (t == 4) {
        // Stage 3: the specular texture centred on the sun's mirrored screen
        // position.
        MathVec3 point{focus.x - w->extent * sun.x, focus.y - w->extent * sun.y, focus.z - w->extent * sun.z};
        // Mirrors the point in the water plane: with the surface at 10, a point at -90 goes to
        // 110.
        point.z = 2 * w->z - point.z;
        // View first, then projection; the shift below needs the projected x and y.
        GrTransformPoints(GR_TRANSFORM_VIEW, false, 1, &point);
        GrTransformPoints(GR_TRANSFORM_PROJECTION, false, 1, &point);
        // A larger values[8] gives a smaller scale: 0.25 gives 2 and 0.5 gives 1. Zero gives 1
        // instead of a division by zero.
        const float scale = values[8] != 0 ? 1.0f / (2.0f * values[8]) : 1.0f;
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        const MathVec3 shift{-0.5f * scale * point.x, 0.5f * scale * point.y, 0}, s{scale, scale, 1};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &shift);
        GrTransformScale(GR_TRANSFORM_TEXTURE, &s);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &centre);
        GrTransformScale(GR_TRANSFORM_TEXTURE, &half);
        GrTransformApplyBasis(GR_TRANSFORM_TEXTURE, projection->m[0], projection->m[1], projection->m[2]);
        GrModelSetTextureTransform(w->model, 3);
    }

    // Stage 2.
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    if (t >= 2) {
        const float q = values[3] * elapsed * 0.02f;
        // Subtracted, so the perturbation drifts against the pattern, which has the wind added.
        s_waves.stage2Scroll[0] -= windX * q;
        s_waves.stage2Scroll[1] -= windY * q;
        const MathVec3 scroll2{s_waves.stage2Scroll[0], s_waves.stage2Scroll[1], 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &scroll2);
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, values[1] * 0.0005f);
        GrModelSetTextureTransform(w->model, 2);
        // Any value the environment gives (0 included: techniques 3 and 4
        // do not ask for values[2] > 0) scales stack 4, kept within the
        // -1 .. 1 that the back ends take for a bump matrix.
        GrTransformSetIdentity(GR_TRANSFORM_EXTRA);
        const float asked = values[2] * 0.04f;
        // The NaN test has to come first, because both comparisons are false for NaN and would let
        // it through. values[2] = 10 gives 0.4; 50 gives 2 and is cut to 1.
        const float bump = std::isnan(asked) ? 0.0f : asked > 1.0f ? 1.0f : asked < -1.0f ? -1.0f : asked;
        const MathVec3 bumpScale{bump, bump, bump};
        GrTransformScale(GR_TRANSFORM_EXTRA, &bumpScale);
        if (t == 2) {
            GrModelSetTransform4(w->model, 2);
        } else {
            GrModelSetTransform4(w->model, 1);
            GrModelSetTransform4(w->model, 0);
            if (t == 4)
                GrModelSetTransform4(w->model, 3);
        }
    } else {
        // The noise of technique 1 is only scaled. Its movement comes from changing layers at the
        // end of this function.
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, values[1] * 0.001f);
        GrModelSetTextureTransform(w->model, 2);
    }

    // The colour texture.
    const uint32_t clamped = (color1 & 0x00FFFFFFu) | (MapWaterClampAlpha(color1) << 24);
    // Copies only when the clamped colour differs from the last one. Writing into the existing
    // texture lets the materials made with it show the new colour without being rebuilt.
    if (USES[t].color && clamped != w->colorArgb && w->textureColor) {
        w->colorArgb = clamped;
        HGrTexture fill = Solid(clamped, 0);
        const int32_t origin[2] = {0, 0};
        if (fill) {
            GrTextureCopy(w->textureColor, origin, fill, 0);
            HandleClose(fill);
        }
    }

    if (USES[t].constants) {
        // Ids are per process, so all water objects share them and each name is looked up once it
        // is needed.
        static uint32_t absorption, pattern, fresnel, specular;
        auto byte = [](uint32_t argb, int shift) { return float((argb >> shift) & 0xFF) / 255.0f; };
        SetConstant("waterAbsorption", &absorption, byte(color1, 16), byte(color1, 8), byte(color1, 0),
                    float(MapWaterClampAlpha(color1)) / 255.0f);
        SetConstant("waterPattern", &pattern, byte(color2, 16), byte(color2, 8), byte(color2, 0), byte(color2, 24));
        SetConstant("waterFresnel", &fresnel, values[6], values[6], values[6], values[6]);
        if (t == 4)
            SetConstant("waterSpecularColor", &specular, values[7] * sunColor[0] / 255.0f,
                        values[7] * sunColor[1] / 255.0f, values[7] * sunColor[2] / 255.0f, 1.0f);
    }

    // A noise scale of zero stops the layer animation.
    if (t == 1 && values[1] != 0) {
        // All 32 layers pass in 3 seconds, so a step of 0.3 s moves on by 3.2 layers. fmod keeps
        // the position below 32 even after a long pause.
        s_waves.noisePosition = std::fmod(s_waves.noisePosition + elapsed * 32.0f / 3.0f, 32.0f);
        // Negated so that NaN is caught along with negative values; otherwise it would stay in the
        // shared state for good.
        if (!(s_waves.noisePosition >= 0))
            s_waves.noisePosition = 0;
        const uint32_t layer = uint32_t(std::floor(s_waves.noisePosition)) & 31u;
        if (layer != w->layerOnDisc) {
            // Materials are swapped by index, so each layer needs its own material from
            // BuildEverything or from the last target resize.
            ASSERT_TEXT(w->material[layer], "m_material[layer]");
            GrModelSetMaterial(w->model, w->material[layer]);
            // Recorded so that an unchanged layer costs no call and BuildModel can pick up where
            // this left off.
            w->layerOnDisc = layer;
        }
    }
}

}  // namespace

MapWater* MapWaterCreate(const MapParams*) {
    // No device is needed yet: textures, materials and disc wait for the first MapWaterUpdate.
    return new MapWater();
}

MapWater* MapWaterImport(unsigned bytes, const void* data, const wchar_t* names) {
    MapWater* w = new MapWater();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // No data means high reflection quality. Data of version 1 decides by its fifth byte, and
    // anything else leaves the quality at 0.
    if (bytes == 0) {
        w->reflectQuality = 1;
    } else if (bytes >= 5 && p) {
        uint32_t version;
        // Copied bytewise, since the data need not be aligned for a 32-bit read.
        std::memcpy(&version, p, 4);
        if (version == 1)
            w->reflectQuality = p[4] ? 1 : 0;
    }
    uint32_t count = 0;
    // The names follow one another, each ended by a zero, and an empty name ends the list. Names
    // beyond MAP_WATER_LAYERS are ignored.
    for (const wchar_t* n = names; n && *n && count < MAP_WATER_LAYERS;) {
        size_t length = 0;
        while (n[length])
            ++length;
        w->noiseNames[count++].assign(n, length);
        n += length + 1;
    }
    // All or nothing: an incomplete list is cleared, because BuildEverything has one flag for all
    // the layers and would otherwise load empty names.
    if (count == MAP_WATER_LAYERS) {
        w->hasNoiseNames = true;
    } else {
        for (std::wstring& n : w->noiseNames)
            n.clear();
        LogMsgA(1, "Water chunk names %u of its 32 noise layers; the built-in noise is used.\n", count);
    }
    return w;
}

void MapWaterDestroy(MapWater* water) {
    if (!water)
        return;
    // Reset leaves the programs alone, so they are closed separately.
    Reset(water);
    for (HGrMaterialProgram& program : water->program)
        Close(&program);
    delete water;
}

void MapWaterSetReflectQuality(MapWater* water, uint32_t quality) {
    // Reduced to 0 or 1 first, so that passing 2 after 1 does not throw away a finished build.
    quality = quality ? 1 : 0;
    if (quality == water->reflectQuality)
        return;
    water->reflectQuality = quality;
    // The target's size depends on the quality and is chosen again in the next update.
    Reset(water);
}

// Takes effect with the next update, which builds the texture anew. A null name goes back to the
// built-in solid pattern.
void MapWaterSetPatternFile(MapWater* water, const wchar_t* name) {
    if (!water)
        return;
    Reset(water);
    water->patternName = name ? name : L"";
}

// As for the pattern; without a name the generated perturbation levels are used.
void MapWaterSetPerturbationFile(MapWater* water, const wchar_t* name) {
    if (!water)
        return;
    Reset(water);
    water->perturbationName = name ? name : L"";
}

void MapWaterUpdate(MapWater* water, float elapsed, const MathVec3& focus, const MathVec3& sunDirection,
                    const uint8_t sunColor[3], const float parameters[15], uint32_t* reflectionNeeded) {
    *reflectionNeeded = 0;
    // The phases advance before the null check, so the waves keep time even while there is no
    // water.
    float sum = 0;
    for (int i = 0; i < 3; ++i) {
        s_waves.phase[i] += elapsed * WAVE_SPEED[i];
        // One subtraction is enough while a step stays under a full turn, which for the fastest
        // wave means under 2.7 seconds.
        if (s_waves.phase[i] >= TWO_PI)
            s_waves.phase[i] -= TWO_PI;
        sum += WAVE_WEIGHT[i] * std::sin(s_waves.phase[i]);
    }
    if (!water)
        return;
    const float level = parameters[0], extent = parameters[1];
    // Layout of the parameters: 0 level, 1 extent, 2 to 10 the nine values, 11 and 12 the wind, 13
    // and 14 two colours.
    const float* values = parameters + 2;
    uint32_t color1, color2;
    // The colours travel as raw bits in float slots, so they are copied, not converted.
    std::memcpy(&color1, &parameters[13], 4);
    std::memcpy(&color2, &parameters[14], 4);
    // The level is subtracted because up is negative z. With level 10, values[0] = 2 and the sum
    // at its peak of 1.5 the surface lies at 6 - 10 = -4.
    water->z = 2 * sum * values[0] - level;
    // The height is already updated at this point, so MapWaterGetZ keeps following the waves
    // without a device.
    if (!GrDeviceHasDefault()) {
        water->visible = 0;
        return;
    }
    SelectTechnique(water, values, extent);
    if (!water->model) {
        // Nothing to draw (the graphics layer refused the disc).
        water->visible = 0;
        return;
    }
    FrameSetup(water, elapsed, focus, sunDirection, sunColor, values, parameters[11], parameters[12], color1,
               color2);
    *reflectionNeeded =
        (USES[water->technique < MAP_WATER_TECHNIQUES ? water->technique : 0].reflection && water->target &&
         Alpha(color1) != 0 && Alpha(color2) != 255)
            ? 1
            : 0;
}

float MapWaterGetZ(MapWater* water) {
    return water ? water->z : 0.0f;
}

// Needs a MapWaterUpdate after creation and after each setter that resets the object: visible can
// still be 1 then, while the model is gone.
void MapWaterDraw(MapWater* water, TArray<HGrModel>* models) {
    if (!water || !water->visible)
        return;
    ASSERT_TEXT(water->model, "m_model");
    // The list holds references: its owner closes them after the pass.
    models->Add(HandleDuplicate(water->model));
}

// Draws the given models into the target and then restores the device. The caller supplies models
// and camera; MapWaterUpdate reports beforehand whether a reflection is needed.
void MapWaterRenderReflection(MapWater* water, uint32_t count, const HGrModel* models) {
    if (!water || !water->target)
        return;
    GrDeviceSetRenderTarget(nullptr, water->target, true);
    // The plane's expression is zero at z = water->z + 1, one unit below the surface, which leaves
    // a small overlap at the shoreline. With the water at 10 it cuts at 11.
    const float plane[1][4] = {{0, 0, -1, water->z + 1}};
    GrDeviceSetClipPlanes(nullptr, 1, plane);
    const GrColor black{0};
    GrDeviceClear(nullptr, GR_CLEAR_COLOR | GR_CLEAR_DEPTH, &black);
    GrDeviceDrawModels(nullptr, count, models, 0);
    // The subframe ends while the target is still set. Afterwards the default target returns and
    // the clip plane goes, or it would cut the main view as well.
    GrDeviceEndSubFrame(nullptr);
    GrDeviceSetRenderTarget(nullptr, nullptr, true);
    GrDeviceSetClipPlanes(nullptr, 0, nullptr);
}

// Hands out borrowed values: the names point into the water's own strings, and the handles are not
// duplicated. They hold only until the water is next changed or destroyed.
void MapWaterGetInfo(const MapWater* w, MapWaterInfo* info) {
    info->technique = w->technique;
    info->reflectQuality = w->reflectQuality;
    for (uint32_t t = 0; t < MAP_WATER_TECHNIQUES; ++t)
        info->capable[t] = w->capable[t];
    info->visible = w->visible;
    info->noiseNames = w->hasNoiseNames ? uint32_t(MAP_WATER_LAYERS) : 0u;
    for (uint32_t layer = 0; layer < MAP_WATER_LAYERS; ++layer)
        info->noiseName[layer] = w->hasNoiseNames ? w->noiseNames[layer].c_str() : nullptr;
    info->targetWidth = w->targetSize[0];
    info->targetHeight = w->targetSize[1];
    info->colorArgb = w->colorArgb;
    info->extent = w->extent;
    info->model = w->model;
    // Before the first build no technique is set, and the material is reported as null.
    info->material = w->technique < MAP_WATER_TECHNIQUES ? w->material[w->technique == 1 ? w->layerOnDisc : 0]
                                                         : nullptr;
}
