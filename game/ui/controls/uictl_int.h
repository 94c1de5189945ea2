// Internal to the toolkit's controls: the art adders every skin draws
// through, and the seam that lets tests see each art call.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The material arguments of the game's art, and of the additive hover glow.
constexpr uint32_t UI_CTL_ART_OP = 7;
constexpr uint32_t UI_CTL_ART_STAGE = 0;
constexpr uint32_t UI_CTL_GLOW_OP = 14;
constexpr uint32_t UI_CTL_GLOW_STAGE = 0x100000;

enum UiCtlArtKind : uint32_t {
    UI_CTL_ART_QUAD = 0,         // FrameAddArt
    UI_CTL_ART_NINE_SLICE = 1,   // FrameAddArtNineSlice
    UI_CTL_ART_THIRDS = 2,       // FrameAddArtNineSliceThirds
    UI_CTL_ART_IMAGE = 3,        // FrameAddImage
};

// One art call as a skin made it. Image calls carry the art id of the
// list's sheet and the image index; nine-slice calls their border.
struct UiCtlArtCall {
    UiCtlArtKind kind;
    uint32_t frameId;
    FrameRect rect;
    uint32_t artId;
    FrameDims artDims;
    FramePoint texPos, texSize;  // quads
    FrameInsets border;          // nine-slice
    uint32_t image;              // images
    uint32_t textureOp, stageFlags;
    uint32_t layer;
};

// onArt (or null) sees every art call before it reaches the frame system.
struct UiCtlTestHooks {
    void (*onArt)(const UiCtlArtCall& call);
};
void UiCtlSetTestHooks(const UiCtlTestHooks* hooks);

// The frame system's art adders with the sheet named by its archive file id.
void IUiCtlAddArt(uint32_t frameId, const FrameRect& rect, uint32_t artId, FrameDims artDims, FramePoint texPos,
                  FramePoint texSize, uint32_t textureOp, uint32_t stageFlags, uint32_t layer, HGrModel* outModel);
void IUiCtlAddArtWhole(uint32_t frameId, const FrameRect& rect, uint32_t artId, FrameDims artDims,
                       uint32_t textureOp, uint32_t stageFlags, uint32_t layer, HGrModel* outModel);
void IUiCtlAddNineSlice(uint32_t frameId, const FrameRect& rect, const FrameInsets& border, uint32_t artId,
                        FrameDims artDims, uint32_t layer, HGrModel* outModel);
void IUiCtlAddThirds(uint32_t frameId, const FrameRect& rect, uint32_t artId, FrameDims artDims, uint32_t layer,
                     HGrModel* outModel);
void IUiCtlAddImage(uint32_t frameId, const FrameRect& rect, HFrameImageList list, uint32_t image, uint32_t layer,
                    HGrModel* outModel);
// FrameImageListLoad of an archive art sheet; the list remembers the sheet
// for the seam.
HFrameImageList IUiCtlImageListLoad(uint32_t format, uint32_t textureOp, uint32_t stageFlags, FrameDims imgDims,
                                    FrameDims artDims, uint32_t artId, uint32_t imageCount);
// Closes the list and forgets it; clears the handle.
void IUiCtlImageListRelease(HFrameImageList* list);
