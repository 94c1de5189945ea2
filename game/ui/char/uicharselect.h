// The character selection "UiCharSelect": lists the account's characters,
// lets the player pick, play, create, rename and delete them, and tells the
// pre-game scene (its parent) what to show.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/ui/char/uichmodel.h"

// A character of the account as the selection lists it.
enum : uint32_t { UI_CHAR_NAME_CHARS = 20 };
struct UiCharSelectEntry {
    uint8_t id[16];                   // the character's id
    wchar_t name[UI_CHAR_NAME_CHARS]; // with its terminating 0
    uint32_t status;                  // the friend status to play with
    uint32_t summaryBytes;            // at most 64
    uint8_t summary[64];
};

// Messages to the selection.
enum : uint32_t {
    UI_CHARSELECT_MSG_GET_SELECTED = 70,  // out: uint32_t* slot, -1 none
    UI_CHARSELECT_MSG_FOCUS_NAME = 72,    // param: const wchar_t* name of the focused slot
    UI_CHARSELECT_MSG_REFRESH = 73,       // none
};

// Notifications to the parent.
enum : uint32_t {
    UI_CHARSELECT_NOTIFY_ACCOUNT_DIALOG = 6,  // none
    UI_CHARSELECT_NOTIFY_ADD_SLOT = 7,        // const UiCharSelectAddSlot*
    UI_CHARSELECT_NOTIFY_CREATE = 8,          // const uint32_t* slot
    UI_CHARSELECT_NOTIFY_CLEAR_SLOTS = 9,     // none
    UI_CHARSELECT_NOTIFY_REMOVE_SLOT = 10,    // const wchar_t* name
    UI_CHARSELECT_NOTIFY_LOGOUT = 11,         // none
    UI_CHARSELECT_NOTIFY_OPEN_STORE = 12,     // passed on: {a, b, c}
    UI_CHARSELECT_NOTIFY_RENAME = 13,         // const UiCharSelectRename*
    UI_CHARSELECT_NOTIFY_PLAY = 14,           // const UiCharSelectEntry*
    UI_CHARSELECT_NOTIFY_FOCUS = 15,          // const wchar_t* name, null none
    UI_CHARSELECT_NOTIFY_ACCOUNT_NAME = 16,   // passed on: the account name
};

// A slot: its entry and its model (null: an empty slot to create in).
struct UiCharSelectAddSlot {
    const UiCharSelectEntry* entry;
    Uichmodel* model;
};

struct UiCharSelectRename {
    const wchar_t* oldName;
    const wchar_t* newName;
};

int UiCharSelectProc(const FrameMsgHdr* hdr, void* param, void* out);
