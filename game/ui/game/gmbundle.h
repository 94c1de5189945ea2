// The bundle frame: a drop button that fades in while the controlled
// character carries a bundle and drops the bundle when clicked. Game
// thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    GM_BUNDLE_CHILD_BUTTON = 0,
    // out: uint32_t, the bundle item shown (0: none).
    GM_BUNDLE_MSG_GET_ITEM = 70,
};

constexpr float GM_BUNDLE_FADE_SECONDS = 0.15f;

// The HUD frame "Bundle"; no create parameter.
int GmBundleProc(const FrameMsgHdr* hdr, void* param, void* out);
