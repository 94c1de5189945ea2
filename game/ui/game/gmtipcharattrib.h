// The character-attribute tooltip: one attribute of one agent, its name and
// description, its level, or what lowering or raising it by one rank
// refunds or costs, chosen by the tip frame's styles. Base UiCtlTipProc.
// Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    GM_TIP_CHAR_ATTRIB_CHILD_TEXT = 0,       // markup text
    GM_TIP_CHAR_ATTRIB_STYLE_LEVEL = 0x1000,
    GM_TIP_CHAR_ATTRIB_STYLE_LOWER = 0x2000,
    GM_TIP_CHAR_ATTRIB_STYLE_RAISE = 0x4000,
};

// Create parameter (required): {agent, attribute}; an attribute of
// CHAR_ATTRIBS or more is a caller fault.
struct GmTipCharAttribParam {
    uint32_t agent;
    uint32_t attrib;
};

int GmTipCharAttribProc(const FrameMsgHdr* hdr, void* param, void* out);

// The tip's coded text for its styles (into text, emptied first).
void GmTipCharAttribBuildText(uint32_t styles, uint32_t agent, uint32_t attrib, TArray<wchar_t>* text);
