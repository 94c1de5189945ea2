// Character creation: the Game frame's child 3 while a new character is
// made. The root runs the six creation states over the pre-game scene,
// sends the create request and plays the new character; the Game frame
// hears the outcome through the notifications below.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// UI queries it answers (out: uint32_t, preset 0 by the asker).
enum : uint32_t {
    CHAR_CREATE_MSG_CANCELLED = 0x10000167,     // the player cancelled creation
    CHAR_CREATE_MSG_PLAY_PENDING = 0x10000168,  // the new character's play request is outstanding
};

// Notifications to the parent.
enum : uint32_t {
    CHAR_CREATE_NOTIFY_LOGOUT = 6,  // the play step answered 1, or its error was closed
    CHAR_CREATE_NOTIFY_CANCELLED = 7,
    CHAR_CREATE_NOTIFY_CREATED = 8,  // param: const CharCreateRecord*
};

// The create parameter.
struct CharCreateParams {
    uint32_t pvp;           // non-zero: a PvP-only character
    uint32_t pregameFrame;  // the scene that shows the character (model view messages)
};

// The new character of CHAR_CREATE_NOTIFY_CREATED.
struct CharCreateRecord {
    uint8_t id[16];         // the first four words of the server's record
    wchar_t name[20];
    uint32_t map;           // its fifth word
    uint32_t summaryBytes;  // at most 64
    uint8_t summary[64];
};
static_assert(sizeof(CharCreateRecord) == 128, "the created character's record is 128 bytes");

int CharCreateProc(const FrameMsgHdr* hdr, void* param, void* out);
