// The gold split dialog: asks for an amount of gold with a gold edit whose
// maximum follows the gold the player may move. It only asks; the window
// that opened it moves the gold. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The create parameter; the texts are coded texts.
struct GmGoldSplitParam {
    const wchar_t* prompt;
    const wchar_t* okText;
};

// The dialog's styles pick the edit's maximum: storage room, carrying room,
// else the carried gold.
enum : uint32_t {
    GM_GOLD_SPLIT_STYLE_DEPOSIT = 0x1000,
    GM_GOLD_SPLIT_STYLE_WITHDRAW = 0x2000,
};

enum : uint32_t {
    GM_GOLD_SPLIT_CHILD_PROMPT = 0,
    GM_GOLD_SPLIT_CHILD_EDIT = 1,
    GM_GOLD_SPLIT_CHILD_MAX = 2,
    GM_GOLD_SPLIT_CHILD_OK = 3,
    GM_GOLD_SPLIT_CHILD_CANCEL = 4,
};

constexpr uint32_t GM_GOLD_SPLIT_NOTIFY_OK = FRAME_NOTIFY_EX;  // param: the amount as a value

// Base procedure CtlDefDlgProc; the opener subclasses it with UiCtlDlgProc.
int GmGoldSplitProc(const FrameMsgHdr* hdr, void* param, void* out);
