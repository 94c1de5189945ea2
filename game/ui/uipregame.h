// The pre-game scene "UiPregame": the 3-D scene behind the login screen,
// the character selection and the first step of character creation. It
// shows the player's characters at one spot of the scene under a smoothed
// orbiting camera, hosts the three pre-game screens as its children and
// relays their notifications to the Game frame.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Messages to the scene (sent by the Game frame and by the scene's children).
enum : uint32_t {
    UI_PREGAME_MSG_CREATION_ENDED = 70,   // none
    UI_PREGAME_MSG_CREATION_STARTS = 71,  // none
    UI_PREGAME_MSG_CREATION_HEIGHTS = 72, // out: float[2]
    UI_PREGAME_MSG_CREATION_EXTENT = 73,  // out: float[2] (smaller, larger projected y)
    UI_PREGAME_MSG_APPEARANCE = 74,       // param: const UiCharSummary* (the character model's appearance)
    UI_PREGAME_MSG_MODEL_VALUE = 75,      // param: const uint32_t[2] {a, b}
    UI_PREGAME_MSG_SELECT_CREATION = 76,  // param: const uint32_t* flag
    UI_PREGAME_MSG_GET_CREATION = 77,     // out: uint32_t* slot, -1 none
    UI_PREGAME_MSG_GET_STATE = 78,        // out: uint32_t* state (1, 2, 3 or 5)
    UI_PREGAME_MSG_AUTO_LOGIN = 79,       // param: const UiPregameAutoLogin*
    UI_PREGAME_MSG_LOGIN_RESULT = 80,     // param: the login result
    UI_PREGAME_MSG_CAMERA_MODE = 81,      // param: const uint32_t* mode (0..3)
    UI_PREGAME_MSG_REFRESH_SELECTION = 82,// none
    UI_PREGAME_MSG_SHOW = 83,             // param: const uint32_t* show flag
};

struct UiPregameAutoLogin {
    const wchar_t* account;
    const wchar_t* password;
    const wchar_t* character;
};

// The scene's notifications to the Game frame (param as its child gave it,
// or as noted).
enum : uint32_t {
    UI_PREGAME_NOTIFY_ACCOUNT_CREATE = 6,     // param passed on from the login screen
    UI_PREGAME_NOTIFY_ACCOUNT_DIALOG = 7,
    UI_PREGAME_NOTIFY_ACCOUNT_CREATE_NEW = 8,
    UI_PREGAME_NOTIFY_ACCOUNT_DIALOG_2 = 9,   // param 0
    UI_PREGAME_NOTIFY_OPEN_STORE = 10,        // param passed on: {a, b, c}
    UI_PREGAME_NOTIFY_LOGIN_COMPLETE = 11,    // param: the login result
    UI_PREGAME_NOTIFY_PLAY = 12,              // param: the character-selection entry
    UI_PREGAME_NOTIFY_ACCOUNT_NAME = 13,      // param: the account name
    UI_PREGAME_NOTIFY_PREPARE_CREATION = 14,  // param: const uint32_t* PvP flag
};

// UI states that the scene answers to message 78.
enum : uint32_t {
    UI_PREGAME_STATE_LOGIN = 1,
    UI_PREGAME_STATE_SELECTION = 2,
    UI_PREGAME_STATE_CREATE_PREPARE = 3,
    UI_PREGAME_STATE_NONE = 5,
};

// Create parameter: the stored account name (wide, 64 characters at most),
// or null to open on the character selection.
int UiPregameProc(const FrameMsgHdr* hdr, void* param, void* out);

// The creation-preparation page "CharCreate-PvpPvm" (the scene's child 2):
// two cards, PvE and PvP, each enabled when the account may play that side;
// Back and Next below them.
enum : uint32_t {
    UI_PREGAME_PVP_NOTIFY_BACK = 6,  // none
    UI_PREGAME_PVP_NOTIFY_NEXT = 7,  // param: const uint32_t* side, 0 PvE, 1 PvP
};
int UiPregamePvpPvmProc(const FrameMsgHdr* hdr, void* param, void* out);
