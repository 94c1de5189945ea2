// The drop-down menu: a button of the caller's that opens a pop-up list of
// entries under it, in the tooltip frame's look. Choosing an entry closes
// the menu and tells the parent the entry's value. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Create parameter of UiCtlDropMenuProc (required).
struct UiCtlDropMenuCreate {
    FrameProc buttonProc;
    void* buttonCreateParam;
};

// Parameter of UI_CTL_DROP_MENU_MSG_ADD_ENTRY and _ADD_DISABLED_ENTRY.
struct UiCtlDropMenuEntry {
    uint32_t value;        // the entry frame's user word, told to the parent when chosen
    FrameProc proc;        // null: UiCtlDropMenuEntryProc
    void* createParam;
};

// Create parameter of UiCtlDropMenuEntryProc (required).
struct UiCtlDropMenuEntryCreate {
    uint32_t reserved;
    FrameProc iconProc;    // or null: no icon
    void* iconCreateParam;
    const wchar_t* codedText;  // or null: no text
};

enum : uint32_t {
    UI_CTL_DROP_MENU_CHILD_BUTTON = 0,
    UI_CTL_DROP_MENU_CHILD_LIST = 1,  // exists while the menu is open
};

enum : uint32_t {
    UI_CTL_DROP_MENU_MSG_ADD_ENTRY = 70,           // param: const UiCtlDropMenuEntry*; the menu must be open
    UI_CTL_DROP_MENU_MSG_ADD_DISABLED_ENTRY = 71,  // the same, the entry disabled
    UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR = 72,       // param: FrameProc or null (UiCtlBoxProc)
    UI_CTL_DROP_MENU_MSG_GET_BUTTON = 73,          // out: uint32_t frame id
    UI_CTL_DROP_MENU_MSG_CLOSE = 74,
    UI_CTL_DROP_MENU_MSG_BUTTON_71 = 75,           // message 71 with the param to the button
};

enum : uint32_t {
    UI_CTL_DROP_MENU_NOTIFY_OPEN_CLOSE = FRAME_NOTIFY_EX,  // param 0: the menu opened, or message 74 closed it
    UI_CTL_DROP_MENU_NOTIFY_CHOSEN = FRAME_NOTIFY_EX + 1,  // param: the entry's value
};

// Messages the menu sends its button; they belong to the caller's control.
enum : uint32_t {
    UI_CTL_DROP_MENU_BUTTON_MSG_RESET = 72,  // the menu is closed: show the button released
};

int UiCtlDropMenuProc(const FrameMsgHdr* hdr, void* param, void* out);
int UiCtlDropMenuEntryProc(const FrameMsgHdr* hdr, void* param, void* out);
