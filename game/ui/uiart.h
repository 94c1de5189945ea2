// Art that several screens share: the selection border, the banner strip,
// the corner icon and the three-state image button. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Adds the selection border around rect (grown by 2 units on every side)
// to a layer of the frame: art 122683 when selected and highlighted, 122681
// when selected, 122679 when highlighted. Nothing, and 0, when neither is
// set; else 1, with *outModel (when given) a reference the caller closes.
int UiArtAddSelectionFrame(uint32_t frameId, const FrameRect& rect, uint32_t layer, bool selected,
                           bool highlighted, HGrModel* outModel);
// Adds the banner strip over {0, 0, width, 64} to a layer of the frame.
void UiArtAddBanner(uint32_t frameId, float width, uint32_t layer);

// A procedure to stack on a frame: while bit 0 of the frame's user word
// (FrameSetUserData) is set, its paint adds the 16 x 16 corner icon in the
// square at the frame's right edge whose top lies 12 above the top of its
// client area (layer UI_ART_CORNER_ICON_LAYER, clipped like its children).
int UiArtCornerIconProc(const FrameMsgHdr* hdr, void* param, void* out);
constexpr uint32_t UI_ART_CORNER_ICON_LAYER = 4;

// A subclass for buttons drawn as one of three 32 x 16 images (it measures
// 32 x 16): image 2 while the frame is disabled, image 1 while the mouse
// rests on it, it is checked or the left button holds it pushed, else
// image 0; drawn as the base layer.
int UiArtImageButtonProc(const FrameMsgHdr* hdr, void* param, void* out);
