// Model materials: the material sets a geometry shares between its models,
// keyed by effect code (or view key), blit textures and material flags,
// cached for ten seconds of model time once no model holds them; and the
// rules that turn a geometry's layered and binary materials into graphics
// materials. Internal to engine/model and its tests. Game thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gr/gr.h"
#include "engine/gr/grmatprog.h"
#include "engine/model/amet/ametload.h"
#include "engine/model/mdlfile.h"
#include "engine/model/model.h"

struct ModelInstance;

constexpr uint32_t MDLEXP_MAX_MTL_SHADERS = 16;
constexpr int32_t MODEL_MTL_CACHE_TICKS = 1000000;  // 10 s of model time

// Set keys besides effect codes.
enum : uint32_t {
    MODEL_MTL_KEY_PLAIN = 0,
    MODEL_MTL_KEY_FADE = 1,
    MODEL_MTL_KEY_EXTRA = 2,
    MODEL_MTL_KEY_MIP_VIEW = 0xFFFFFFFF,
    MODEL_MTL_KEY_FLAT_VIEW = 0xFFFFFFFE,
};

// Model flag bits the sets read and add.
enum : uint32_t {
    MODEL_MTL_MODEL_TINTED = 0x1000,      // an effect tints by parameter 0
    MODEL_MTL_MODEL_PROJECTED = 0x800,    // an effect uses the projection transform
    MODEL_MTL_MODEL_FADE_SET = 0x20000000,
};

// An effect entry recorded for a binary material: where it lies in the
// table (entries stay valid while the table is loaded).
struct ModelMtlEffectRef {
    bool used = false;
    uint32_t codeIndex = 0, keyIndex = 0;
};

struct ModelMtlSet {
    const ModelGeometry* geom = nullptr;
    uint32_t key = 0;
    HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS] = {};  // as built with (no reference held)
    uint32_t blitIds[MODEL_NUM_TEX_BLITIDS] = {};     // their data ids: what a match compares
    uint32_t mtlFlags = 0;
    uint32_t modelFlags = 0;
    uint32_t mtlCount = 0;
    std::vector<HGrMaterial> mtls;   // layered first, then binary
    std::vector<uint32_t> animFirst, animEnd;
    std::vector<ModelMtlEffectRef> effectEntries;
    const uint8_t* effectData = nullptr;
    std::vector<uint32_t> animIndices;
    uint32_t refCount = 1;
    int64_t releaseTime = 0;
    bool released = false;
};

// What the material code keeps per geometry: its sets, most recently
// released first, and the textures it loaded for them.
struct ModelGeometryMtls {
    std::vector<ModelMtlSet*> sets;
    std::vector<HGrTexture> baseTexs;  // one per texture path, loaded on demand
    std::vector<HGrTexture> mipTexs;   // view mode 1's, made on first use
    HGrTexture defaults[MODEL_NUM_TEX_BLITIDS] = {};
    HGrTexture companions[MODEL_NUM_TEX_BLITIDS] = {};
};

// Module operations.
void ModelTexInitialize();
void ModelTexShutdown();
bool ModelTexIsInitialized();
void ModelMtlCacheFlush();
int64_t ModelMtlGetClock();
// Adds 1 (true) or takes 1 away (false) from the texture-wait counter:
// while it is above 0, materials made wait for no texture.
void ModelSetTextureEnabled(bool enabled);
int ModelGetTextureWait();

// Makes the set of the key current in *set for a model whose flags word is
// *modelFlags (a set it held there is released).
void ModelMtlSetAcquire(ModelGeometry* geom, uint32_t key, const HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                        uint32_t animCount, ModelMtlSet** set, uint32_t* modelFlags);
void ModelMtlSetRelease(ModelGeometry* geom, ModelMtlSet* set);
// The geometry's material data (made on first use) and its release with the
// geometry.
ModelGeometryMtls* ModelGeometryGetMtls(const ModelGeometry* geom);
void ModelGeometryFreeMtls(ModelGeometry* geom);
// The sets of a geometry, front first (for tests).
const std::vector<ModelMtlSet*>& ModelMtlGetSets(const ModelGeometry* geom);
uint32_t ModelMtlGetReleasedCount();

// Loads the base and default blit-slot textures the materials need; empty
// blit slots get new references to the geometry's defaults.
void ModelLoadMtlTextures(ModelGeometry* geom, bool fade, HGrTexture blitTexs[MODEL_NUM_TEX_BLITIDS],
                          uint32_t modelFlags);
// The geometry's default texture of a blit slot, and the companion texture
// (a mask or second picture) that follows it, loaded on demand from the
// first texture entry of the slot: null when no entry names the slot, or
// with model flag 0x1 (combined geometries carry their textures in the
// slots). No reference is taken.
HGrTexture ModelGeometryGetDefaultTexture(ModelGeometry* geom, uint32_t slot, bool fade, uint32_t modelFlags);
HGrTexture ModelGeometryGetCompanionTexture(ModelGeometry* geom, uint32_t slot, bool fade, uint32_t modelFlags);
HGrTexture ModelLoadTexture(const wchar_t* modelFile, const wchar_t* path, bool cube, uint32_t flags);
HGrMaterial ModelLoadAmat(const wchar_t* base, const wchar_t* path, uint32_t n, const HGrTexture* textures,
                          uint32_t k, const uint32_t* transforms, uint32_t flags);
// View mode 1's texture of a path: levels 1, 2, 3 and below tinted red,
// green, blue; the white texture when the image cannot serve.
HGrTexture MdlTex(const wchar_t* modelFile, const wchar_t* path);

// Built-in textures and materials (after ModelTexInitialize).
enum : uint32_t {
    MODEL_TEX_CLEAR = 0,
    MODEL_TEX_PLACEHOLDER = 5,
    MODEL_TEX_WHITE = 6,
};
HGrTexture ModelTexGetSolid(uint32_t index);
HGrMaterial ModelMtlGetError();
HGrMaterial ModelMtlGetFlat();
// White, op 0, culling off: what a material of no layers draws with.
HGrMaterial ModelMtlGetWhite();
HGrMaterialProgram ModelMtlGetGlowProgram();

// View mode 2's colour (ARGB) of a model of n components.
uint32_t ModelViewModeColor(uint32_t n);

// The effect code of a model's ids (largest in bits 0-7).
uint32_t ModelEffectCode(const std::vector<uint8_t>& ids);

// The graphics materials of a model's components follow its current set:
// the translucent one while faded (unless flag 0x1000 keeps the normal one).
void ModelInstanceBindMaterials(ModelInstance* inst);
void ModelInstanceBindConstants(ModelInstance* inst, ModelMtlSet* set);
void ModelInstanceApplyColor(ModelInstance* inst);

// Called with each geometry that is cleared (engine/model/mdlload.cpp).
void ModelGeometrySetClearHook(void (*hook)(ModelGeometry* geom));

// Test seam: whether material sets may count as ready (the model tests hold
// models back with it).
bool ModelStandInTexturesReady();
