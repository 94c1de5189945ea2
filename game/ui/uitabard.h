// A guild's tabard (cape with emblem, colours and pattern) in the UI: the
// guild window, the alliance and invitation lists, the registrar's cape
// window. One composed material per distinct tabard, shared by every control
// that shows it and made on its first paint. Game thread only.
//
// Styles: 0x1000 shows the player's own guild's tabard and follows its
// changes (broadcast UI_TABARD_MSG_OWN_CAPE); 0x2000 composes at the lower
// resolution; 0x4000 adds the overlay layer.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    UI_TABARD_STYLE_OWN_GUILD = 0x1000,
    UI_TABARD_STYLE_LOW_RES = 0x2000,
    UI_TABARD_STYLE_OVERLAY = 0x4000,
    // The guild client's broadcast when the own guild's cape may have changed.
    UI_TABARD_MSG_OWN_CAPE = 0x100000DE,
};

// Message FRAME_MSG_EX (70) and the create parameter: the tabard to show.
struct UiTabardSet {
    uint32_t value;         // team colour id, used when there is no cape
    const uint32_t* cape;   // the guild client's 7 cape words, or null
};

int UiTabardProc(const FrameMsgHdr* hdr, void* param, void* out);
