// The game view's table of the windows the player may place: which of its
// children they are, which window preference keeps each, and where the
// placement handles go.
#pragma once

#include <cstdint>

enum : uint32_t {
    GM_MSG_GET_HUD_TABLE = 0x10000169,  // out: GmHudTable
    GM_HUD_FLAG_ALWAYS_SHOWN = 0x1,
};

struct GmHudTable {
    uint32_t frameId;  // the frame that holds the windows and their handles
    uint32_t count;
    const uint32_t* codes;  // the windows' child codes
    const uint32_t* flags;  // GM_HUD_FLAG_
    const uint32_t* prefs;  // their window preferences
    uint32_t firstHandleCode;
};

// The table of the game view frameId: the observer's while observing.
void GmViewGetHudTable(uint32_t frameId, GmHudTable* out);
