// The construction rules of model materials: each layered and binary
// material of a geometry becomes one graphics material by the rule of its
// set's key, trying the graphics layer's constructors from the richest
// (material programs, embedded material images) to the plainest (explicit
// passes, plain layers). Internal to engine/model. Game thread only.
#pragma once

#include <cstdint>

#include "engine/model/mdlmtl.h"

// The layers of one material as the constructors take them.
struct ModelMtlLayers {
    uint32_t n = 0;
    HGrTexture tex[MDLEXP_MAX_MTL_SHADERS + 1] = {};
    uint32_t op[MDLEXP_MAX_MTL_SHADERS + 1] = {};
    uint32_t texFlags[MDLEXP_MAX_MTL_SHADERS + 1] = {};
    int32_t coord[MDLEXP_MAX_MTL_SHADERS + 1] = {};
    int32_t transform[MDLEXP_MAX_MTL_SHADERS + 1] = {};
};

// Fills the materials, animation ranges and effect entries of a new set.
void ModelMtlBuildSet(ModelGeometry* geom, ModelMtlSet* set, const ModelEffectTable* table, uint32_t animCount);
// The glow pixel program with its twelve constants.
HGrMaterialProgram ModelMtlCreateGlowProgram();

// The graphics wrappers. Those that the device validates give null for a
// material it rejects (closed first).
HGrMaterial ModelMtlCreateLayers(const ModelMtlLayers& l, uint32_t flags, uint32_t sort);
HGrMaterial ModelMtlCreateShader(const ModelMtlLayers& l, uint32_t flags, uint32_t sort, const ModelEffectLayers* entry,
                                 uint32_t fade);
HGrMaterial ModelMtlCreateShaderPasses(const ModelMtlLayers& l, uint32_t flags, uint32_t sort,
                                       const ModelEffectLayers* entry, uint32_t fade);
HGrMaterial ModelMtlCreateStages(const ModelMtlLayers& l, uint32_t flags, uint32_t sort);
HGrMaterial ModelMtlCreateAlphaLayers(const ModelMtlLayers& l, uint32_t flags, uint32_t sort);

// View mode 1's tint of a DXT1, DXT3 or DXT5 image in place: the end
// colours of every block of level 1 red, level 2 green, levels 3 and below
// blue, while a level has at least 16 pixels. The levels the texture keeps
// (down to the first side of 1).
uint32_t ModelMtlTintMipLevels(void** bits, uint32_t format, const Coord2u& dims, uint32_t levels);

// The embedded material images (tools/tables/gen_model_materials.py).
struct ModelMtlImage {
    const uint8_t* bytes;
    uint32_t size;
};
enum : uint32_t { MODEL_IMAGE_G2, MODEL_IMAGE_G2H, MODEL_IMAGE_B2, MODEL_IMAGE_B2H, MODEL_IMAGE_B3, MODEL_IMAGES };
ModelMtlImage ModelMtlGetImage(uint32_t index);
