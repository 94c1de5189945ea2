// Material shaders: everything of a material but its textures, instance
// flags and sort order: texture layers or passes with their operations,
// coordinate sets, transform slots and frame-buffer blends, or an AMAT image
// (grmatfile.h), with the shader flag word the back end reads. Shaders are
// interned per kind (equal requests give one object, one DDI id of type 7)
// and hand the back end their passes as GrStage records.
//
// Interactive thread only; the intern tables do not lock.
#pragma once

#include <cstdint>

#include "base/rtl/hash.h"
#include "engine/gr/grid.h"
#include "engine/gr/grmatfile.h"
#include "engine/gr/grstage.h"

// Shader flag bits the back end reads.
enum : uint32_t {
    GR_SHADER_CULL_DEFAULT = 0x4,
    GR_SHADER_CULL_REVERSED = 0x8,
    GR_SHADER_CULL_NONE = 0x10,
    GR_SHADER_SORT_1 = 0x2000,
    GR_SHADER_OP23 = 0x4000,
    GR_SHADER_ARG_CONSTANT = 0x20000,
    GR_SHADER_DXTL = 0x40000,
    GR_SHADER_ARG_DIFFUSE = 0x80000,
    GR_SHADER_GENERATED_COORDS = 0x100000,
    GR_SHADER_MIXED_BLEND = 0x400000,
    GR_SHADER_TRANSLUCENT = 0x4000000,
    GR_SHADER_NO_OPAQUE_PASS = 0x8000000,
    GR_SHADER_PROGRAM = 0x10000000,
    GR_SHADER_VERTEX_PROGRAM = 0x20000000,
    GR_SHADER_NEW_PASS = 0x40000000,
    // The bits a creator may request; the others are derived.
    GR_SHADER_REQUEST_MASK = 0x3381B9FE,
};

// The words of a closing record that have no value.
constexpr int32_t GR_STAGE_NONE = 0x7FFFFFFF;

class CIGrShader : public CGrIdObject {
public:
    CIGrShader();
    ~CIGrShader() override;

    // The records of pass `pass`: stageCounts[pass] holds on entry the most
    // records the pass may use and on return the count written; *lastPass
    // is 1 for the last pass. False when the pass cannot be given.
    virtual bool GetPassState(uint32_t pass, uint32_t* stageCounts, GrStage* records,
                              uint32_t* lastPass) = 0;
    // Bit i set: texture i of the collage is used at the quality level.
    virtual uint32_t GetTextureMask(uint32_t quality) const;
    // True only for shaders made from an AMAT image.
    virtual bool IsBinary() const;

    uint32_t m_flags = 0;
    uint32_t m_texArrayRange = 0;
    uint32_t m_texTransformRange = 0;
    THashLink<CIGrShader> m_hashLink;
};

// The requested shader bits of public material flags and a sort order (the
// creators' flags argument).
uint32_t IGrMaterialShaderFlags(uint32_t materialFlags, uint32_t sortOrder);

// Checks layer flags given by a caller (fatal assertions): an identity
// layer needs an op argument bit; an op argument bit needs a colour or alpha
// argument bit and the other way round; at most one colour and one alpha
// argument bit; a DXTL layer takes no op argument bit; no layer is DXTL while
// another takes a constant argument.
void IGrMaterialCheckLayerFlags(uint32_t count, const uint32_t* layerFlags);

// The interned shaders, each with one reference for the caller. Missing
// arrays count as zeros (texTransform: no slot); shaderFlags are the
// requested bits (IGrMaterialShaderFlags).
CIGrShader* IGrShaderLayersCreate(uint32_t layerCount, const uint32_t* texOp,
                                  const uint32_t* layerFlags, const int32_t* texArray,
                                  const int32_t* texTransform, uint32_t shaderFlags);
// Passes: stageCount[p] stages for pass p, stageTotalCount in all; bufferOp
// is each pass's frame-buffer blend; texLayer -1 for a stage without texture.
// Sets 0 .. range - 1 of coordinate sets must all be used (fatal).
CIGrShader* IGrShaderPassesCreate(uint32_t passCount, const uint32_t* bufferOp,
                                  const uint32_t* stageCount, uint32_t stageTotalCount,
                                  const int32_t* texLayer, const uint32_t* args,
                                  const uint32_t* texColorOp, const uint32_t* texAlphaOp,
                                  const uint32_t* layerFlags, const int32_t* texArray,
                                  const int32_t* texTransform, uint32_t shaderFlags);

class CIGrMaterialProgram;

// Programs: pass p reads textureCount[p] textures (consecutive collage
// indices) through pixelPrograms[p] and, when given, vertexPrograms[p], and
// is blended into the frame buffer with frameBlend[p] (below GR_TEXOPS). The
// shader holds one reference per program. Layer flags, coordinate sets and
// transform slots are per texture (missing arrays count as zeros).
CIGrShader* IGrShaderProgramCreate(uint32_t passCount, CIGrMaterialProgram* const* pixelPrograms,
                                   CIGrMaterialProgram* const* vertexPrograms,
                                   const uint32_t* textureCount, const uint32_t* layerFlags,
                                   const int32_t* texArray, const int32_t* texTransform,
                                   const uint32_t* frameBlend, uint32_t shaderFlags);

// The AMAT shader of an image held in memory: the image is copied into a
// source shared by equal images; texTransforms is the list of transform
// indices given at material creation (the shader's transform range is 1 + its
// largest entry). shaderFlags are the AMAT mapping of the public flags
// (IGrMaterialAmatFlags).
CIGrShader* IGrShaderFromImage(uint32_t bytes, const void* image, uint32_t texTransformCount,
                               const uint32_t* texTransforms, uint32_t shaderFlags);

// The AMAT shader of a material file (of the data archive or the disk): the
// first request for a name makes its source and reads the file at once
// without waiting; later requests share the source. *missing is set when that
// first read finds a file (not an archive file id) missing: "Material '%s'
// file not found". An image that is not usable logs "Failed to load material
// from '%S': %s" and leaves the source without an image. An archive file that
// has not arrived stays pending, tried again each frame without a log line.
CIGrShader* IGrShaderFromFile(const wchar_t* filename, uint32_t texTransformCount,
                              const uint32_t* texTransforms, uint32_t shaderFlags, bool* missing);

// Whether an AMAT shader's source holds an image; a pending file is read
// first, waiting for it.
bool IGrShaderHasImage(CIGrShader* shader);

// The name of an AMAT shader's file for log lines (an archive file id as
// "%#08x"), or null for an image from memory.
const wchar_t* IGrShaderFileName(CIGrShader* shader);

// The interned AMAT shader on the same source and transform list as
// `shader`, requesting shaderFlags; one reference for the caller.
CIGrShader* IGrShaderBinaryWithFlags(CIGrShader* shader, uint32_t shaderFlags);

// Once a frame (the device's end of frame): reads, without waiting, every
// material file still pending.
void IGrMaterialPollFiles();

// The shader bits an AMAT material takes from public flags: 0x1 -> 0x2,
// 0x80 -> 0x10, 0x20 -> 0x80, 0x40 -> 0x100, 0x4000 -> 0x1000.
uint32_t IGrMaterialAmatFlags(uint32_t materialFlags);

// Applies the image's GRMT to an AMAT shader (once, when its material is
// finished): ORs in the GRMT shader bits, takes the coordinate range and
// keeps the texture masks. Returns false (grmt at its defaults) when the
// image has no usable GRMT.
bool IGrShaderApplyGrmt(CIGrShader* shader, GrMaterialGrmt* grmt);

// The shader behind a DDI id of type 7 (fatal for a missing object or
// another type).
CIGrShader* IGrShaderFromId(uint32_t shaderId);

// Back-end queries (query-table slots 23 and 29). GetPassState writes the
// shader flags, then the pass; when the shader cannot give it, the default
// pass (one diffuse stage and the closing record, stageCounts[pass] = 2)
// and false.
int IGrMaterialGetPassState(uint32_t shaderId, uint32_t pass, uint32_t* stageCounts,
                            GrStage* records, uint32_t* shaderFlags, uint32_t* lastPass);
int IGrMaterialIsBinary(uint32_t shaderId);
// Query-table slot 26: the AMAT shader's chunk from its 8-byte header (id,
// size) inside the material's image (asserts "shader->IsBinary()"), its
// flags and transform list; null without the chunk.
const void* IGrMaterialGetShaderBinary(uint32_t shaderId, uint32_t chunkId, uint32_t* shaderFlags,
                                       uint32_t* texTransformCount, const uint32_t** texTransforms);

// Completes the records of a pass built from layers (GrStageBuildPass):
// words 7 and 8 -1 and the argument bits of every record but the last, from
// its layer and flags. Texture coordinate words are the caller's.
void IGrShaderCompleteArgs(uint32_t count, GrStage* records);
