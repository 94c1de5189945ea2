// The character selection "UiCharSelect": lists the account's characters as
// cards, lets the player pick, play, create, rename and delete them, choose
// the list's order and the friend status to play with, and tells the
// pre-game scene (its parent) what to show. Beside it: the character info
// panel (UiCharInfoProc) and the card selector (UiCharSelectorProc). The
// account's data (characters, product values, masks) are the
// game-connection client's; outside input only ever disables a button or
// shows an error. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/net/cli/gcapi.h"
#include "game/ui/char/uichmodel.h"

enum : uint32_t { UI_CHAR_NAME_CHARS = 20 };

// Messages to the selection.
enum : uint32_t {
    UI_CHARSELECT_MSG_GET_SELECTED = 70,  // out: uint32_t* the selected slot (0 when none)
    UI_CHARSELECT_MSG_PLAY_NAME = 71,     // param: const wchar_t* name: selected and played
    UI_CHARSELECT_MSG_FOCUS_NAME = 72,    // param: const wchar_t* name: selected only
    // The pre-game scene asks for the list again when the store closes.
    UI_CHARSELECT_MSG_REFRESH = 73,       // none
};

// Broadcasts the selection takes and sends.
enum : uint32_t {
    UI_CHARSELECT_BROADCAST_ACCOUNT = 0x10000006,   // the account's data changed
    UI_CHARSELECT_BROADCAST_PLAYING = 0x10000050,   // {0, null} before a play request
    UI_CHARSELECT_BROADCAST_VALUES = 0x1000017F,    // out: uint32_t[2] the frame's own pair
};

// Notifications to the parent.
enum : uint32_t {
    UI_CHARSELECT_NOTIFY_ACCOUNT_DIALOG = 6,  // none
    UI_CHARSELECT_NOTIFY_ADD_SLOT = 7,        // const UiCharSelectAddSlot*
    UI_CHARSELECT_NOTIFY_CREATE = 8,          // const uint32_t* slot
    UI_CHARSELECT_NOTIFY_CLEAR_SLOTS = 9,     // none
    UI_CHARSELECT_NOTIFY_REMOVE_SLOT = 10,    // const wchar_t* name
    UI_CHARSELECT_NOTIFY_LOGOUT = 11,         // none
    // The scene passes these on; the selection itself never sends them.
    UI_CHARSELECT_NOTIFY_OPEN_STORE = 12,     // passed on: {a, b, c}
    UI_CHARSELECT_NOTIFY_RENAME = 13,         // const UiCharSelectRename*
    // The character as listed, its value the friend status to play with.
    UI_CHARSELECT_NOTIFY_PLAY = 14,           // const GcCharSummary*
    UI_CHARSELECT_NOTIFY_FOCUS = 15,          // const wchar_t* name, null none
    UI_CHARSELECT_NOTIFY_ACCOUNT_NAME = 16,   // passed on: the account name
};

// Children of the selection.
enum : uint32_t {
    UI_CHARSELECT_CHILD_ACCT_RESTRICT = 1,
    UI_CHARSELECT_CHILD_CHAR_RESTRICT = 2,
    UI_CHARSELECT_CHILD_LOGOUT = 6,
    UI_CHARSELECT_CHILD_PLAY = 7,
    UI_CHARSELECT_CHILD_PLAY_NO_CHAR = 8,
    UI_CHARSELECT_CHILD_PURCHASE = 9,
    UI_CHARSELECT_CHILD_CREATE = 10,
    UI_CHARSELECT_CHILD_CREATE_NO_CHAR = 11,
    UI_CHARSELECT_CHILD_DELETE = 12,
    UI_CHARSELECT_CHILD_EDIT_ACCT = 13,
    UI_CHARSELECT_CHILD_INFO = 14,
    UI_CHARSELECT_CHILD_DELETE_DLG = 15,
    UI_CHARSELECT_CHILD_RENAME = 16,
    UI_CHARSELECT_CHILD_STATUS = 17,
    UI_CHARSELECT_CHILD_PAID_RENAME_DLG = 19,
    UI_CHARSELECT_CHILD_RENAME_DLG = 20,
    UI_CHARSELECT_CHILD_SELECTOR = 21,
    UI_CHARSELECT_CHILD_SLOT_COUNT = 22,
    UI_CHARSELECT_CHILD_SORT = 23,
    UI_CHARSELECT_CHILD_DELETE_WAIT = 24,
    UI_CHARSELECT_CHILD_PLAY_WAIT = 25,
    UI_CHARSELECT_CHILD_ERROR = 26,  // the shell's error dialog of a refusal
};

// Texts of the selection.
enum : uint32_t {
    UI_CHARSELECT_TEXT_SLOT_COUNT = 41843,     // {num1 slots, num2 characters}
    UI_CHARSELECT_TEXT_RESTRICT_CHAPTER = 459, // {coded1 the chapter's name}
    UI_CHARSELECT_TEXT_RESTRICT_LATER = 1260,  // a chapter above 5
    UI_CHARSELECT_TEXT_RESTRICT_NONE = 85984,  // chapter 0
};

// Sort orders (preference CharSortOrder).
enum : uint32_t {
    UI_CHARSELECT_SORT_STORED = 0,
    UI_CHARSELECT_SORT_NAME = 1,
    UI_CHARSELECT_SORT_KIND = 2,
    UI_CHARSELECT_SORTS = 3,
};

// The friend statuses of the status list, in list order, and their count.
constexpr uint32_t UI_CHARSELECT_FRIEND_STATUSES = 4;

// A slot: its character (null: an empty slot to create in) and its model.
struct UiCharSelectAddSlot {
    const GcCharSummary* entry;
    Uichmodel* model;
};

struct UiCharSelectRename {
    const wchar_t* oldName;
    const wchar_t* newName;
};

int UiCharSelectProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The character info panel: name, chapter, level, map and professions of one
// character (message 75 with the name), or the note that its summary does
// not read.
enum : uint32_t {
    UI_CHARINFO_MSG_GET_CHAPTER = 70,       // out: int32_t*, -1 invalid
    UI_CHARINFO_MSG_GET_PVP = 71,           // out: uint32_t*
    UI_CHARINFO_MSG_GET_PRIMARY = 72,       // out: uint32_t*, 11 invalid
    UI_CHARINFO_MSG_GET_SECONDARY = 73,     // out: uint32_t*, 11 invalid
    UI_CHARINFO_MSG_GET_VALID = 74,         // out: uint32_t*
    UI_CHARINFO_MSG_SET_CHARACTER = 75,     // param: const wchar_t* name
};
enum : uint32_t {
    UI_CHARINFO_CHILD_CHAPTER = 0,
    UI_CHARINFO_CHILD_LEVEL = 1,
    UI_CHARINFO_CHILD_MAP = 2,
    UI_CHARINFO_CHILD_NAME = 3,
    UI_CHARINFO_CHILD_PROFESSIONS = 4,
    UI_CHARINFO_CHILD_INVALID = 5,
    UI_CHARINFO_CHILD_KIND = 6,
    UI_CHARINFO_CHILDREN = 7,
};
int UiCharInfoProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The card selector: one card per list entry, each with the character's
// model drawn into one of eight render targets and its region's picture.
enum : uint32_t {
    UI_CHARSELECTOR_MSG_ADD = 70,        // param: const UiCharSelectorAdd*
    UI_CHARSELECTOR_MSG_CLEAR = 71,      // none
    UI_CHARSELECTOR_MSG_SELECT = 72,     // param: const wchar_t* name, null none
    UI_CHARSELECTOR_MSG_GET_SLOT = 73,   // out: int32_t* the selected card's slot, -1 none
    UI_CHARSELECTOR_MSG_REMOVE = 74,     // param: const wchar_t* name
    UI_CHARSELECTOR_MSG_RENAME = 75,     // param: const UiCharSelectRename*
};
// A card click to the screen.
enum : uint32_t { UI_CHARSELECTOR_NOTIFY_CHOSEN = 7 };  // const UiCharSelectorChosen*
enum : uint32_t {
    UI_CHARSELECTOR_CHILD_CARDS = 0,  // the card-select control
    UI_CHARSELECTOR_TARGETS = 8,
    UI_CHARSELECTOR_TARGET_SIZE = 128,
    UI_CHARSELECTOR_REGIONS = 27,
    UI_CHARSELECTOR_PICTURES = 22,
};
struct UiCharSelectorAdd {
    int32_t slot;
    const GcCharSummary* entry;  // all zero: an empty slot
    Uichmodel* model;            // null for an empty slot; the card keeps a reference
};
struct UiCharSelectorChosen {
    const wchar_t* name;  // null: an empty card
    uint32_t activate;
    int32_t slot;
};
int UiCharSelectorProc(const FrameMsgHdr* hdr, void* param, void* out);
