// Materials: how the geometry of a submodel is coloured. A material joins a
// collage (its textures, a DDI id of type 0), a shader (everything else,
// grshader.h), instance flags and a sort order (the device sort group its
// submodels are queued in). Collages, shaders and materials are interned:
// equal requests give one object, so equal materials share their DDI ids and
// the device can batch them.
//
// Four kinds: texture layers (GrMaterialCreate, gr.h), explicit passes and
// stages, passes run by material programs (grmatprog.h), and AMAT images
// from memory or a file (grmatfile.h). Materials are held through
// HGrMaterial handles (access key 'grmt'). Interactive thread only; argument
// faults are fatal assertions after which a creator returns null.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/hash.h"
#include "engine/gr/gr.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatprog.h"
#include "engine/gr/grshader.h"

enum : uint32_t {
    GR_SORTS = 17,
    GR_SORT_DEFAULT = 0,  // chosen by the material's flags and translucency
};

// Public material flags with a meaning of their own here (the other bits
// pass to the back end; IGrMaterialShaderFlags).
enum : uint32_t {
    GR_MATERIAL_WAIT_READY = 0x2,  // drawable only once textures (and file) are ready
    GR_MATERIAL_DISABLE_CULLING = 0x80,
    GR_MATERIAL_SORT_12 = 0x100000,
    GR_MATERIAL_SORT_13 = 0x200000,
    GR_MATERIAL_SORT_14 = 0x400000,
    // Kept only by translucent shaders whose passes blend differently.
    GR_MATERIAL_MIXED_ONLY = 0x20000 | 0x40000 | 0x80000,
    // Refused by AMAT materials.
    GR_MATERIAL_AMAT_INVALID = 0x718418,
};

class CIGrTextureRef;

// The textures of a material, with their current data ids.
class CIGrCollage : public CGrIdObject {
public:
    CIGrCollage();
    ~CIGrCollage() override;

    // Takes the ids again when a texture was cloned since they were taken.
    void RefreshIds();

    bool m_ready = false;                   // every texture was found ready
    std::vector<CIGrTextureRef*> m_texture;  // one reference each
    std::vector<uint32_t> m_ids;
    uint32_t m_cloneSerial = 0;
    uint32_t m_cubeMask = 0;                 // bit i: texture i is a cube texture
    THashLink<CIGrCollage> m_hashLink;
};

class CIGrMaterial : public CHandleObject {
public:
    CIGrMaterial();
    ~CIGrMaterial() override;

    CIGrCollage* m_collage = nullptr;  // one reference
    uint32_t m_flags = 0;              // instance flags
    bool m_finished = true;            // false until an AMAT material took its GRMT
    CIGrShader* m_shader = nullptr;    // one reference
    uint32_t m_sortOrder = GR_SORT_DEFAULT;
    bool m_valid = true;
    THashLink<CIGrMaterial> m_hashLink;
};

// Passes and stages: stageCount[p] stages for pass p (stageTotalCount in
// all) blended with bufferOp[p]; per stage its argument bits, texture (null
// for none; those given form the collage in stage order), colour and alpha
// ops (below GR_TEXOPS) and optional layer flags, coordinate sets and
// transform slots.
HGrMaterial GrMaterialCreatePasses(uint32_t passCount, const uint32_t* bufferOp,
                                   const uint32_t* stageCount, uint32_t stageTotalCount,
                                   const uint32_t* args, const HGrTexture* textures,
                                   const uint32_t* texColorOp, const uint32_t* texAlphaOp,
                                   const uint32_t* layerFlags, const int32_t* texArray,
                                   const int32_t* texTransform, uint32_t flags,
                                   uint32_t sortOrder);

// Program passes: pass p runs pixelPrograms[p] (and vertexPrograms[p] when
// that array is given and the entry not null) over textureCount[p] textures
// (the textures of all passes in pass order) and is blended with
// frameBlend[p].
HGrMaterial GrMaterialCreateWithProgram(uint32_t passCount,
                                        const HGrMaterialProgram* pixelPrograms,
                                        const HGrMaterialProgram* vertexPrograms,
                                        const uint32_t* textureCount, const HGrTexture* textures,
                                        const uint32_t* layerFlags, const int32_t* texArray,
                                        const int32_t* texTransform, const uint32_t* frameBlend,
                                        uint32_t flags, uint32_t sortOrder);

// AMAT materials from an image in memory (copied) or a file of the archive or
// the disk (read without waiting; polled each frame). texTransform lists the
// transform slots the image's layers name. The sort order comes from the
// image. A memory material takes its GRMT at once, a file material when it
// is first bound; a file that is missing (not an archive id) leaves the
// material invalid.
HGrMaterial GrMaterialCreateFromData(uint32_t bytes, const void* image, uint32_t textureCount,
                                     const HGrTexture* textures, uint32_t texTransformCount,
                                     const uint32_t* texTransform, uint32_t flags);
HGrMaterial GrMaterialCreateFromFile(const wchar_t* filename, uint32_t textureCount,
                                     const HGrTexture* textures, uint32_t texTransformCount,
                                     const uint32_t* texTransform, uint32_t flags);

// Whether the material can be drawn: valid, and with GR_MATERIAL_WAIT_READY
// finished and every texture ready.
bool GrMaterialIsReady(HGrMaterial material);

// The material behind a handle ("materialPtr"); no reference is taken.
CIGrMaterial* IGrMaterialFromHandle(HGrMaterial material);

// What a submodel copies: the shader's DDI id and flags, the collage id, the
// instance flags and the sort order. Finishes an AMAT material first.
void IGrMaterialGetBinding(CIGrMaterial* material, uint32_t* shaderId, uint32_t* shaderFlags,
                           uint32_t* collageId, uint32_t* instanceFlags, uint32_t* sortOrder);
uint32_t IGrMaterialGetTexArrayRange(CIGrMaterial* material);
uint32_t IGrMaterialGetTexTransformRange(CIGrMaterial* material);
bool IGrMaterialIsValid(CIGrMaterial* material);
bool IGrMaterialIsDrawable(CIGrMaterial* material);
// Marks the collage's textures used by the device this frame: those the
// shader uses at the quality level (every texture from 32 textures on).
void IGrMaterialMarkTextures(CIGrMaterial* material, uint32_t device, uint32_t quality, int depth);

// Back-end query (query-table slot 0): the current texture data ids of a
// collage (DDI id of type 0), taken again first when a texture was cloned.
void IGrIdListGet(uint32_t collageId, uint32_t* count, const uint32_t** ids);

// The number of live materials and collages (for the tests).
uint32_t IGrMaterialGetCount();
uint32_t IGrCollageGetCount();
