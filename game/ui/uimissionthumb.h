// The square picture of a mission or map with an optional caption (mission
// selection, unlock notices, map information, the observer's game card).
// Create parameter: a pointer to the mission id (MISSIONS: no picture yet).
// Styles: 0x1000 no hover highlight, 0x2000 no caption. Message
// FRAME_MSG_EX (70), param the mission id as a value: shows its picture.
// Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    UI_MISSION_THUMB_CHILD_IMAGE = 0,
    UI_MISSION_THUMB_CHILD_CAPTION = 1,
    UI_MISSION_THUMB_STYLE_NO_HIGHLIGHT = 0x1000,
    UI_MISSION_THUMB_STYLE_NO_CAPTION = 0x2000,
};

int UiMissionThumbProc(const FrameMsgHdr* hdr, void* param, void* out);
