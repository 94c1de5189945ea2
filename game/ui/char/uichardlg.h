// The character select screen's three modal dialogs: the delete
// confirmation, which lets the player delete a character only after typing
// its name; the rename dialog, opened when a character must get a new name
// before it may be played; and the paid rename dialog, which spends one of
// the account's bought renames. Each is a game dialog whose create
// parameter is the character's name (const wchar_t*, required); each tells
// its parent 6 when done and 7 when cancelled, and closes itself after 6.
// The renames send their request through the game-connection client and
// wait under a network wait dialog. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t { UI_CHAR_DLG_NAME_CHARS = 20 };

// Notifications to the parent.
enum : uint32_t {
    UI_CHAR_DLG_NOTIFY_DONE = 6,    // delete: const wchar_t* name; renames: const UiCharDlgRenamed*
    UI_CHAR_DLG_NOTIFY_CANCEL = 7,  // none
};

// A rename's payload: the character's old and new names.
struct UiCharDlgRenamed {
    wchar_t oldName[UI_CHAR_DLG_NAME_CHARS];
    wchar_t newName[UI_CHAR_DLG_NAME_CHARS];
};

// Children of the delete dialog.
enum : uint32_t {
    UI_CHAR_DLG_DELETE_CHILD_TEXT = 0,    // text 469 with the name
    UI_CHAR_DLG_DELETE_CHILD_EDIT = 1,    // the typed name (focused)
    UI_CHAR_DLG_DELETE_CHILD_DELETE = 2,  // enabled while the typed name is the character's
    UI_CHAR_DLG_DELETE_CHILD_CANCEL = 3,
};

// Children of the two rename dialogs.
enum : uint32_t {
    UI_CHAR_DLG_RENAME_CHILD_CANCEL = 0,
    UI_CHAR_DLG_RENAME_CHILD_RENAME = 1,
    UI_CHAR_DLG_RENAME_CHILD_NET_WAIT = 2,
    UI_CHAR_DLG_RENAME_CHILD_ERROR = 3,  // the shell's error dialog of a refused rename
    // The rename dialog.
    UI_CHAR_DLG_RENAME_CHILD_NAME = 4,   // name creator (focused)
    UI_CHAR_DLG_RENAME_CHILD_TEXT = 5,   // text 446 with the old name
    // The paid rename dialog.
    UI_CHAR_DLG_PAID_CHILD_EDIT = 4,          // the old name typed again (focused)
    UI_CHAR_DLG_PAID_CHILD_NAME = 5,          // name creator
    UI_CHAR_DLG_PAID_CHILD_INFO = 6,          // text 87530 with the old name and the renames left
    UI_CHAR_DLG_PAID_CHILD_OLD_LABEL = 7,     // text 87531
    UI_CHAR_DLG_PAID_CHILD_EDIT_LABEL = 8,    // text 87532
    UI_CHAR_DLG_PAID_CHILD_LEFT_IMAGE = 9,    // picture 1 while renames are left, else 3
    UI_CHAR_DLG_PAID_CHILD_LEFT_TEXT = 10,    // text 87734 while renames are left, else 87733
    UI_CHAR_DLG_PAID_CHILD_TYPED_IMAGE = 11,  // picture 1 while the typed name matches, else 3
    UI_CHAR_DLG_PAID_CHILD_TYPED_TEXT = 12,   // 87532 at first, then 87736 (matches) or 87735
    UI_CHAR_DLG_PAID_CHILD_CONFIRM = 13,      // the confirmation (text 87755) before the request
};

// Pictures of the paid rename's marks (the name rules' art, 32 x 32).
enum : uint32_t {
    UI_CHAR_DLG_PICTURE_HOLDS = 1,
    UI_CHAR_DLG_PICTURE_FAILS = 3,
};

// The product value that counts the account's bought renames.
constexpr uint32_t UI_CHAR_DLG_PRODUCT_RENAMES = 89;

int UiCharDlgDeleteProc(const FrameMsgHdr* hdr, void* param, void* out);
int UiCharDlgRenameProc(const FrameMsgHdr* hdr, void* param, void* out);
int UiCharDlgPaidRenameProc(const FrameMsgHdr* hdr, void* param, void* out);
// Renames left: bought (product value 89) less used, 0 when more were used.
uint32_t UiCharDlgRenamesLeft();
