// Internal to the toolkit's controls: the rules of the highlights, the
// hint frame, the selection border, the divider and the progress skins,
// open to their tests.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// FrameAddArtNineSliceThirds of an archive art with the given material
// argument (IUiCtlAddThirds uses the game's art material).
void IUiCtlAddThirdsOp(uint32_t frameId, const FrameRect& rect, uint32_t artId, FrameDims artDims,
                       uint32_t textureOp, uint32_t layer, HGrModel* outModel);

// The highlight's art for its class flags.
uint32_t IUiCtlHighlightArt(uint32_t classFlags);

// The hint frame's art for its class flags, and its hit test (the result
// unchanged outside the close button).
uint32_t IUiCtlHintArt(uint32_t classFlags);
int IUiCtlHintHitTest(uint32_t classFlags, float x, float y, float w, float h, int result);

// One geoset of the selection border in the unit square: {x, y, z, u, v}
// per vertex, the outer square's corners then the inner square's.
struct IUiCtlBorderGeoset {
    static constexpr uint32_t VERTICES = 10;
    static constexpr uint32_t INDICES = 24;
    static const uint16_t s_indices[INDICES];
    float vertices[VERTICES * 5];
};
void IUiCtlBuildSelectionBorder(float inset, IUiCtlBorderGeoset out[2]);
// The border texture's run position after `seconds`: always in [0, 1).
float IUiCtlAnimSelectionAdvance(float offset, float speed, float seconds);

// The divider's drawing rectangle (a vertical divider's dimensions
// swapped) and the rows of the quarter turn that puts it into the frame
// rectangle r.
FrameRect IUiCtlDividerRect(const FrameRect& r, bool vertical);
void IUiCtlDividerRotation(const FrameRect& r, const FrameRect& draw, float rows[3][4]);

// FrameAddArtNineSlice of an archive art with the caller's material
// arguments.
void IUiCtlAddNineSliceOp(uint32_t frameId, const FrameRect& rect, const FrameInsets& border, uint32_t artId,
                          FrameDims artDims, uint32_t textureOp, uint32_t stageFlags, uint32_t layer,
                          HGrModel* outModel);
