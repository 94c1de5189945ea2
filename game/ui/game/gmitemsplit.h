// The item split dialog: asks how many of a stack should go. It only asks;
// the window that opened it moves the part with the answer. It follows the
// stack: a stack that shrinks lowers the choice, a stack that goes away
// closes the dialog. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The create parameter; the texts are coded texts.
struct GmItemSplitParam {
    uint32_t itemId;
    const wchar_t* okText;
    const wchar_t* prompt;
};

// Where the split part is to go, kept for the opener.
struct GmItemSplitTarget {
    int32_t bagSlot;
    uint32_t slot;
};

// The answer (notification GM_ITEM_SPLIT_NOTIFY_OK).
struct GmItemSplitResult {
    uint32_t itemId;
    uint32_t quantity;
};

enum : uint32_t {
    GM_ITEM_SPLIT_CHILD_PROMPT = 0,
    GM_ITEM_SPLIT_CHILD_EDIT = 1,
    GM_ITEM_SPLIT_CHILD_SPINNER = 2,
    GM_ITEM_SPLIT_CHILD_OK = 3,
    GM_ITEM_SPLIT_CHILD_MAX = 4,
    GM_ITEM_SPLIT_CHILD_CANCEL = 5,
};

enum : uint32_t {
    GM_ITEM_SPLIT_MSG_GET_TARGET = FRAME_MSG_EX,      // out: GmItemSplitTarget
    GM_ITEM_SPLIT_MSG_SET_TARGET = FRAME_MSG_EX + 1,  // param: const GmItemSplitTarget*
};

constexpr uint32_t GM_ITEM_SPLIT_NOTIFY_OK = FRAME_NOTIFY_EX;  // param: const GmItemSplitResult*

// Base procedure CtlDefDlgProc; the opener subclasses it with UiCtlDlgProc.
int GmItemSplitProc(const FrameMsgHdr* hdr, void* param, void* out);
