// The commands of the root frame that work in every top frame besides its
// own keys: the quit key (a question to quit, or to log out in the game) and
// the options keys, which open and close the options window. The root frame
// pushes UiRootScreenProc on itself; a loading screen closes both windows.
// Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Children of the root frame that the procedure makes.
enum : uint32_t {
    UI_ROOT_CHILD_OPTIONS = 0,  // the options window "Options"
    UI_ROOT_CHILD_QUIT = 1,     // the quit question
};

// Key actions of the procedure.
enum : uint32_t {
    UI_KEY_QUIT = 135,
    UI_KEY_OPTIONS = 141,
    UI_KEY_OPTIONS_LAYOUT = 193,  // in the game only: the interface layout page
};

// UI messages the procedure takes.
enum : uint32_t {
    UI_MSG_LOADING_START = 0x1000010F,  // a loading screen starts
    UI_MSG_QUIT_KEY = 0x1000016C,       // as the quit key
    UI_MSG_OPTIONS_KEY = 0x1000016D,    // as the options key
};

// Texts of the quit question.
enum : uint32_t {
    UI_SCREEN_TEXT_QUIT_QUESTION = 1145,
    UI_SCREEN_TEXT_QUIT = 25,
    UI_SCREEN_TEXT_CANCEL = 26,
    UI_SCREEN_TEXT_LOG_OUT = 58772,
    UI_SCREEN_TEXT_OPTIONS = 1345,
};

// Styles of the quit question (a message dialog staying open with the
// buttons 6 and 4; in the game also button 2) and of the options window.
enum : uint32_t {
    UI_SCREEN_QUIT_STYLES = 0x354000,
    UI_SCREEN_QUIT_STYLES_IN_GAME = 0x355000,
    UI_SCREEN_OPTIONS_STYLES_IN_GAME = 0x20,
    UI_SCREEN_OPTIONS_STYLES_LAYOUT = 0x2020,
    UI_SCREEN_OPTIONS_STYLES_OUTSIDE_GAME = 0x1020,
    // The dialog flags of the options window: closable, resizable both ways.
    UI_SCREEN_OPTIONS_DLG_FLAGS = 0x59,
};

// The procedure the root frame pushes on itself. It registers the keys
// 135, 141 and 193 and the messages above on create, and hands every
// message on to the classes below. A screenshot still waiting for its frame
// when the root goes has its settings restored.
int UiRootScreenProc(const FrameMsgHdr* hdr, void* param, void* out);

// A command key by the UI state (UiGetState): 135 asks to quit (outside
// the account dialog, the login, loading and a requested leave); 141
// toggles the options window and 193 opens it on the layout page (in the
// game only), neither while loading or without a screen.
void UiRootOnCommandKey(uint32_t rootId, const FrameMsgKey& key);
