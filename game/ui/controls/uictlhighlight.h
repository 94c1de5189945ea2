// Highlights pushed on frames, the animated selection border and the
// labelled edit box. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// ---------------------------------------------------------------------------
// The highlight: pushed on a frame (FrameSubclass) with these class flags,
// it paints framed art behind (or, with UI_CTL_HIGHLIGHT_OVERLAY, above)
// the frame's content.

enum : uint32_t {
    UI_CTL_HIGHLIGHT_OVERLAY = 0x1,  // art 144524 on content layer 9; no insets of its own
    UI_CTL_HIGHLIGHT_ART_2 = 0x2,
    UI_CTL_HIGHLIGHT_ART_4 = 0x4,
    UI_CTL_HIGHLIGHT_ART_8 = 0x8,    // wins over the others; its own insets and material
    UI_CTL_HIGHLIGHT_ART_10 = 0x10,
    UI_CTL_HIGHLIGHT_HALF = 0x20,    // the art is half transparent
};

int UiCtlHighlightProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The animated selection: a border whose texture runs around the frame's
// edge, half a texture a second (a fifth with UI_CTL_ANIM_SELECTION_SLOW,
// which also makes the border thinner).

enum : uint32_t {
    UI_CTL_ANIM_SELECTION_SLOW = 0x1000,
};

int UiCtlAnimSelectionProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The labelled edit box: a markup text label and a game edit box side by
// side. Create parameter: UiCtlLabelEditCreate. Messages 70 to 81 are the
// edit box's (CtlEditProc), answered by it.

struct UiCtlLabelEditCreate {
    uint32_t editStyles;
    const wchar_t* codedLabel;
};

enum : uint32_t {
    UI_CTL_LABEL_EDIT_MSG_GET_LABEL_SIZE = 82,  // out: FrameSize
    UI_CTL_LABEL_EDIT_MSG_SET_LABEL_COLOR = 83, // param: as CtlTextMlSetTextColor
};

enum : uint32_t {
    UI_CTL_LABEL_EDIT_CHILD_EDIT = 0,
    UI_CTL_LABEL_EDIT_CHILD_LABEL = 1,
};

int UiCtlLabelEditProc(const FrameMsgHdr* hdr, void* param, void* out);
FrameSize UiCtlLabelEditGetLabelSize(uint32_t frameId);
