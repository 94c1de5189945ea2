// The root frame "Root": the caption buttons, the hot keys of the whole UI
// (debug drawing, hiding the UI, screenshots, the language key), the timed
// notices, the confirmation before a web page opens, and the game's top
// frame ("Game") under which every screen lives. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Child codes of the root frame.
enum : uint32_t {
    UI_ROOT_CHILD_GAME = 2,
    UI_ROOT_CHILD_BTN_EXIT = 3,
    UI_ROOT_CHILD_BTN_RESTORE = 4,
    UI_ROOT_CHILD_BTN_MIN = 5,
    UI_ROOT_CHILD_RATING = 6,        // "RatingKorea", the hourly rating notice
    UI_ROOT_CHILD_URL_QUESTION = 8,  // the question before a web page opens
    UI_ROOT_CHILD_QUESTION = 9,      // the question of UI_MSG_ROOT_ASK
};

// Keys the root frame handles.
enum : uint32_t {
    UI_KEY_DEBUG = 41,       // with Ctrl: debug drawing
    UI_KEY_HIDE_UI = 72,     // with Ctrl and Shift: hide the UI
    UI_KEY_SCREENSHOT = 174,
    UI_KEY_LANGUAGE = 187,   // held: the other language
};

// UI messages of the root frame.
enum : uint32_t {
    UI_MSG_PLAY_STATE = 0x10000050,      // {u32, u32}: play began (either non-zero) or ended
    UI_MSG_ENTER_GAME_DONE = 0x1000009B, // {u32, u32}
    UI_MSG_OPEN_URL = 0x1000017B,        // param: narrow address
    UI_MSG_URL_DECLINED = 0x1000017C,    // param: narrow address
    UI_MSG_URL_OPENED = 0x1000017D,      // param: narrow address
    UI_MSG_ROOT_ASK = 0x1000017E,        // param: u32 value; non-zero asks the question
    UI_MSG_ROOT_ANSWER = 0x10000180,     // out: u32, the stored value
};

// Results of the question dialogs, as their notifications to the root.
enum : uint32_t {
    UI_DLG_RESULT_CLOSED = 3,
    UI_DLG_RESULT_DECLINED = 7,
    UI_DLG_RESULT_ACCEPTED = 10,
};

// Timers of the root frame.
enum : uint32_t {
    UI_ROOT_TIMER_RATING = 0,
    UI_ROOT_TIMER_PLAY_TIME = 1,
};

int UiRootProc(const FrameMsgHdr* hdr, void* param, void* out);
// The rating notice (the root's child 6): its art over the whole frame,
// which measures as the art; it fades in over 0.25 s and, 10 s later, out,
// and is destroyed. The art is the archive file of the server setting
// "RatingArtFileId" (MissionCliConfigGet), by default file 144535.
int UiRatingProc(const FrameMsgHdr* hdr, void* param, void* out);

// Opens a narrow address in the browser (only http and https; another is
// refused and logged), minimising a full-screen device first, and
// broadcasts UI_MSG_URL_OPENED. Asserts "url" and "url[0]".
void UiLaunchUrl(const char* url);
// Asks the root frame to open the address of a URL id, or a narrow or wide
// address: the root asks the player first when the warning for its kind
// is on. Asserts "urlId != URL_ID_NONE", "urlId < URL_IDS", "url", "url[0]".
void UiOpenUrl(uint32_t urlId);
void UiOpenUrlA(const char* url);
void UiOpenUrlW(const wchar_t* url);
