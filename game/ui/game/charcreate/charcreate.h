// Character creation: the Game frame's child 3 while a new character is
// made.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// UI queries it answers (out: uint32_t, preset 0 by the asker).
enum : uint32_t {
    CHAR_CREATE_MSG_PENDING = 0x10000167,  // a created character waits for the server
    CHAR_CREATE_MSG_BUSY = 0x10000168,     // creation keeps the world (leaving it is its own)
};

// Notifications to the parent.
enum : uint32_t {
    CHAR_CREATE_NOTIFY_LOGOUT = 6,
    CHAR_CREATE_NOTIFY_CANCELLED = 7,
    CHAR_CREATE_NOTIFY_CREATED = 8,  // param: const CharCreateRecord*
};

// The create parameter.
struct CharCreateParams {
    uint32_t pvp;
    uint32_t pregameFrame;
};

// The new character of CHAR_CREATE_NOTIFY_CREATED.
struct CharCreateRecord {
    uint8_t id[16];
    wchar_t name[20];
    uint32_t map;
    uint32_t summaryBytes;
    uint8_t summary[64];
};

int CharCreateProc(const FrameMsgHdr* hdr, void* param, void* out);
