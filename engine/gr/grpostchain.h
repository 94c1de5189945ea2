// The post-processing render chain: draws one frame with the effects of
// grpostproc.h. The scene goes into a full-size texture (target 3), a
// blurred bright image is built at a quarter of the size (targets 1 and 2),
// and the two are combined into the window's back buffer with bloom, tint,
// saturation and the screen wave; motion blur blends the previous frame
// into the new one. Each step is a full-screen quad (a 40 x 40 grid for the
// wave) drawn with a built-in material whose shaders do the work
// (grpostchain_shaders.inc). Without a qualifying device, or when the
// targets cannot be made, the scene is drawn straight to the window, a cheap
// brightening quad standing in for bloom.
//
// Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/gr/gr.h"

enum : uint32_t {
    POSTPROC_TARGETS = 5,  // 0 is the window; 1, 2 quarter size; 3, 4 full size
    POSTPROC_SLOTS = 13,
    POSTPROC_SLOT_COMBINE = 0,
    POSTPROC_SLOT_WAVE = 1,
    POSTPROC_SLOT_BLUR_X = 2,
    POSTPROC_SLOT_BLUR_Y = 3,
    POSTPROC_SLOT_COPY = 6,
    POSTPROC_SLOT_BRIGHT = 8,
    POSTPROC_SLOT_MOTION_BLUR = 10,
};

// Draws the frame: the scene models, then the overlay models (may be null)
// over the effects. clearColor: clear the colour too (else depth only).
void PostProcRender(const TArray<HGrModel>* scene, const TArray<HGrModel>* overlays,
                    bool clearColor, const GrColor* color);
// Target index of the set; null for 0 (the window) and targets not made.
HGrTexture PostProcGetRenderTarget(uint32_t index);

// Set-up at creation with the targets wanted (bit 1 << index); release at
// destruction (models, geometry, targets and the fallback quad).
void IPostProcChainSetUp(uint32_t targetFlags);
void IPostProcChainRelease();

// Which built-in material a slot draws with (an index of the table in
// grpostchain_shaders.inc), and the test seam that sees every effect draw:
// the slot, its material, its sources and its destination target index.
enum : uint32_t {
    POSTPROC_PROGRAM_BRIGHT,
    POSTPROC_PROGRAM_BLUR_X,
    POSTPROC_PROGRAM_BLUR_Y,
    POSTPROC_PROGRAM_COMBINE,
    POSTPROC_PROGRAM_COMBINE_SCREEN,
    POSTPROC_PROGRAM_COMBINE_SATURATION,
    POSTPROC_PROGRAM_COMBINE_TINT,
    POSTPROC_PROGRAM_WAVE,
    POSTPROC_PROGRAM_COPY,
    POSTPROC_PROGRAM_MOTION_BLUR,
    POSTPROC_PROGRAMS,
};
struct PostProcChainTestHooks {
    void (*effect)(uint32_t slot, uint32_t program, uint32_t source0, uint32_t source1,
                   uint32_t destination);
};
void PostProcChainSetTestHooks(const PostProcChainTestHooks* hooks);

// A built-in material image and the textures it samples.
struct PostProcProgramInfo {
    uint32_t bytes;
    const uint8_t* image;
    uint32_t textures;
};
PostProcProgramInfo IPostProcGetProgram(uint32_t program);
// The colour (ARGB) the brightening quad had in the last frame drawn
// without the chain; 0 when that frame had none.
uint32_t IPostProcGetFallbackColor();
