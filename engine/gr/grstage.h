// Texture stages from material layers: turns a material's list of texture
// layers into the fixed-function texture stages of one pass, and says where
// each pass ends and which frame-buffer operation blends it.
//
// Layers that may be combined in any order form a group; at most one
// order-sensitive colour-argument step of a group goes first; the layers of a
// group fold into consecutive stages; a shared colour argument is applied
// once. The material code calls GrStageBuildPass once per pass, pass 0 first.
#pragma once

#include <cstdint>

// Layer operations: 24 values; 0, 1 and 2 load (replace what lies below);
// values from GR_TEXOP_FIRST_EFFECT up are effects, never layer operations.
enum : uint32_t {
    GR_TEXOP_LOAD = 0,
    GR_TEXOP_FIRST_EFFECT = 16,
    GR_TEXOPS = 24,
};

// Layer flags (GR_TEXFLAG_*), one word per layer or stage.
enum : uint32_t {
    GR_TEXFLAG_OP_ARG_3 = 0x1,           // colour-argument operation 3
    GR_TEXFLAG_OP_ARG_13 = 0x2,          // colour-argument operation 13
    GR_TEXFLAG_MODULATE_2X_ARG = 0x4,    // colour-argument operation 14
    GR_TEXFLAG_OP_ARG_MASK = 0x7,
    GR_TEXFLAG_ARG_COLOR_CONSTANT = 0x8,
    GR_TEXFLAG_ARG_ALPHA_CONSTANT = 0x10,
    GR_TEXFLAG_ARG_COLOR_DIFFUSE = 0x20,
    GR_TEXFLAG_ARG_ALPHA_DIFFUSE = 0x40,
    GR_TEXFLAG_ARG_COLOR_MASK = 0x28,
    GR_TEXFLAG_ARG_ALPHA_MASK = 0x50,
    GR_TEXFLAG_TRANSFORM = 0x800,
    GR_TEXFLAG_KEEP_ALPHA = 0x40000,
    GR_TEXFLAG_CARRY = 0x80000,
    GR_TEXFLAG_DXTL = 0x100000,          // also colour-argument operation 7
    GR_TEXFLAG_TEXTURE_IDENTITY = 0x200000,  // colour through its argument only
    GR_TEXFLAG_NEW_PASS = 0x400000,
    GR_TEXFLAG_OP23 = 0x800000,
    GR_TEXFLAG_NO_COORDS = 0x1000000,
};

// One stage of a pass as the back end reads it (nine 32-bit words). The last
// record of a pass (alphaOp GR_TEXOPS) closes it: its colorOp is the pass's
// frame-buffer blend.
struct GrStage {
    uint32_t args;          // argument source bits
    uint32_t colorOp;
    uint32_t alphaOp;
    uint32_t flags;         // GR_TEXFLAG_*
    int32_t texLayer;       // texture in the collage, -1 for none
    int32_t texArray;       // coordinate set; -1 none, -2/-3 generated
    int32_t texTransform;   // texture transform slot, -1 for none
    int32_t program;        // pixel program id of a program pass, else -1
    int32_t vertexProgram;  // vertex program id of a program pass, else -1
};
static_assert(sizeof(GrStage) == 36, "a stage record is nine words");

// True when a pass blended with `op` needs the alpha of its first stage's
// texture: op >= 16, its reversed form >= 16, or op 11 or 12.
bool GrStageCheckLoadOp(uint32_t op);

// Whether layers (operations below GR_TEXOP_FIRST_EFFECT, flags as above) can
// be built into stages: every operation is a layer operation and every layer
// with GR_TEXFLAG_TEXTURE_IDENTITY has a colour-argument operation. Layers
// read from a file are checked with it before they are built.
bool GrStageCheckLayers(uint32_t layerCount, const uint32_t* ops, const uint32_t* flags);

// Fills the stages of pass `pass` from the layers: stageCount[pass] holds on
// entry the most records the pass may use and on return the number written
// (the closing record included); stageCount[p] for p < pass must be the
// counts earlier calls returned. Each written record gets colorOp, alphaOp,
// flags, texLayer (the layer, -1 for a stage without its own texture) and
// texArray -1; the caller fills the other words. *done is 1 when `pass` is
// the last pass. Returns false (nothing sure written) for layers that
// GrStageCheckLayers refuses and for a budget below 2 (no room for a stage
// and the closing record); wrong earlier counts are fatal.
bool GrStageBuildPass(uint32_t layerCount, const uint32_t* ops, const uint32_t* flags,
                      uint32_t pass, uint32_t* stageCount, GrStage* stages, uint32_t* done);
