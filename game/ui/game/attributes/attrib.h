// The player's character sheet (the "Attributes" floating window: doll,
// name, professions, experience, and the factions, titles and account
// tabs) and the attribute list that the skill deck builder embeds to raise
// and lower attributes. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The floating window (row 8 of the game view's table). No create parameter.
int AttributesProc(const FrameMsgHdr* hdr, void* param, void* out);

// The attribute list of one agent. Message 70 sets the agent (the agent id
// as the parameter; 0 empties the list). Style 0x1000: no hover highlight.
enum : uint32_t {
    ATTRIB_LIST_MSG_SET_AGENT = 70,
    ATTRIB_LIST_STYLE_NO_HIGHLIGHT = 0x1000,
};
int AttribListProc(const FrameMsgHdr* hdr, void* param, void* out);

// The tabs of the window, also usable on their own.
int AttribFactionsProc(const FrameMsgHdr* hdr, void* param, void* out);
int AttribTitlesProc(const FrameMsgHdr* hdr, void* param, void* out);
