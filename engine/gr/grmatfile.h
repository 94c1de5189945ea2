// AMAT material images: the chunked format of shader-based materials.
//
// Image (little-endian, no padding): "AMAT", u32 version 4, then chunks
// {u32 FourCC id, u32 size, data} up to the end. GRMT (24 bytes) says how to
// bind the material; GRSN describes texture layers for drawing without the
// compiled shaders; DX9S holds the compiled shaders only the back end reads.
//
// Images come from the data archive or from memory, so every reader here
// checks the image: a chunk must end inside it, GRMT holds at least 24 bytes,
// GRSN at least 24 + 20n with every array inside the chunk. Nothing asserts
// on image contents and no byte outside the image is read.
#pragma once

#include <cstdint>

#include "engine/gr/grstage.h"

enum : uint32_t {
    AMAT_SIGNATURE = 0x54414D41,  // "AMAT"
    AMAT_VERSION = 4,
    AMAT_CHUNK_GRMT = 0x544D5247,  // "GRMT"
    AMAT_CHUNK_GRSN = 0x4E535247,  // "GRSN"
    AMAT_CHUNK_DX9S = 0x53395844,  // "DX9S"
    AMAT_GRMT_BYTES = 24,
    AMAT_MAX_TEX_RANGE = 8,
};

// What GRMT says. The defaults (a refused or missing GRMT) are all zero with
// sort order 2.
struct GrMaterialGrmt {
    uint32_t shaderFlags = 0;     // shader bits the GRMT flags add
    uint32_t textureTypes = 0;    // bit i: texture i must be a cube texture
    uint32_t sortOrder = 2;
    uint32_t textureCount = 0;
    uint32_t transformCount = 0;  // texture transform indices expected
    uint32_t texArrayRange = 0;   // coordinate sets the shaders read
    uint32_t textureMask[4] = {}; // by quality level: textures used
};

// Why an image from a file is refused: "No or insufficient data" (fewer than
// 8 bytes), "Incorrect signature", "Incorrect version"; null when it is
// usable.
const char* IGrMaterialCheckImage(const uint8_t* image, uint32_t bytes);

// The data of the first chunk with the id, and its size, or null: images of
// 15 bytes or less have no chunks, and the walk stops at a chunk that does
// not end inside the image.
const uint8_t* IGrMaterialFindChunk(const uint8_t* image, uint32_t bytes, uint32_t id,
                                    uint32_t* size);

// Reads GRMT. False (outputs at their defaults) without a whole GRMT chunk;
// texArrayRange or texTransformRange above 8 logs "Material texArrayRange %u
// invalid." or "Material texTransformRange %u invalid." and fails.
bool IGrMaterialParseGrmt(const uint8_t* image, uint32_t bytes, GrMaterialGrmt* out);

// The GRSN layers after conversion to layer operations and GR_TEXFLAG bits.
struct GrMaterialLayers {
    uint32_t count = 0;
    const uint8_t* arrays[5] = {};  // op, coordinate set, transform slot, flags, texture
    uint32_t Op(uint32_t layer) const;
    uint32_t Flags(uint32_t layer) const;
    int32_t TexArray(uint32_t layer) const;
    int32_t TransformSlot(uint32_t layer) const;
    int32_t Texture(uint32_t layer) const;
};

// Finds and checks GRSN: false without one or when it does not hold its
// layers. The layers point into the image.
bool IGrMaterialReadLayers(const uint8_t* image, uint32_t bytes, GrMaterialLayers* layers);

// The pass state of an AMAT image (GrStage records of pass `pass`, as
// CIGrShader::GetPassState) from its GRSN layers; texTransforms is the list
// given at material creation. False without GRSN, for layers that cannot be
// built, for a transform slot outside the list, or for a budget without room
// for a stage.
bool IGrMaterialFilePassState(const uint8_t* image, uint32_t bytes, const uint32_t* texTransforms,
                              uint32_t texTransformCount, uint32_t pass, uint32_t* stageCounts,
                              GrStage* records, uint32_t* lastPass);
