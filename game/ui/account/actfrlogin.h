// The login screen "ActFrLogin": the full-screen frame of the pre-game
// scene that holds the login dialog, the message-of-the-day panel, the
// options button, the hide-interface toggle and, in Korea, the age-rating
// notice. After the password it leads the player through the steps the login
// reply asks for (e-mail validation, licence agreement, matrix card, second
// factor, game-account choice) and hands the reply to its parent. Game thread
// only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Notifications to the parent.
enum : uint32_t {
    ACT_FR_LOGIN_NOTIFY_COMPLETE = 6,        // param: const GcLoginResult* const* (the stored reply)
    ACT_FR_LOGIN_NOTIFY_CREATE_ACCOUNT = 7,  // param: the region as a value
    ACT_FR_LOGIN_NOTIFY_ACCOUNT_DIALOG = 8,  // none
};

// The screen's step dialogs (child code = row + 10).
enum : uint32_t {
    ACT_FR_LOGIN_DLG_EULA = 0,
    ACT_FR_LOGIN_DLG_LOGIN = 1,
    ACT_FR_LOGIN_DLG_MATRIX_CARD = 2,
    ACT_FR_LOGIN_DLG_RENAME = 3,
    ACT_FR_LOGIN_DLG_VALIDATION_ERROR = 4,
    ACT_FR_LOGIN_DLG_CHOOSE_ACCOUNT = 5,
    ACT_FR_LOGIN_DLG_SECOND_FACTOR = 6,
    ACT_FR_LOGIN_DIALOGS = 7,
};
constexpr uint32_t ACT_FR_LOGIN_DLG_CODE_BASE = 10;

// Other children of the screen.
enum : uint32_t {
    ACT_FR_LOGIN_CHILD_BOTTOM_BAR = 0,
    ACT_FR_LOGIN_CHILD_HIDE_UI = 1,
    ACT_FR_LOGIN_CHILD_RATING = 2,
    ACT_FR_LOGIN_CHILD_RATING_REASON = 3,
    ACT_FR_LOGIN_CHILD_MOTD = 4,
    ACT_FR_LOGIN_CHILD_OPTIONS = 5,
    ACT_FR_LOGIN_CHILD_INFO = 6,
    ACT_FR_LOGIN_CHILD_ERROR = 7,
    ACT_FR_LOGIN_CHILD_RATING_TEXT = 9,
    ACT_FR_LOGIN_CHILD_LOGIN = 11,
    ACT_FR_LOGIN_CHILD_EULA = 10,
    ACT_FR_LOGIN_CHILD_MATRIX_CARD = 12,
    ACT_FR_LOGIN_CHILD_RENAME = 13,
    ACT_FR_LOGIN_CHILD_VALIDATION_ERROR = 14,
    ACT_FR_LOGIN_CHILD_CHOOSE_ACCOUNT = 15,
    ACT_FR_LOGIN_CHILD_SECOND_FACTOR = 16,
};

// Texts the screen shows.
enum : uint32_t {
    ACT_FR_LOGIN_TEXT_EMAIL_CHANGED = 315,    // {str1: old name, str2: new name}
    ACT_FR_LOGIN_TEXT_VALIDATION_SENT = 338,  // {str1: the account name}
    ACT_FR_LOGIN_TEXT_RATING = 73187,
};
constexpr uint32_t ACT_FR_LOGIN_PREF_FLAG_HIDE_UI = 20;
// The rating notice's art (three 85 x 128 cells of a 256 x 128 sheet) and
// the nine-slice border around its reason panel (32 x 32, in thirds).
constexpr uint32_t ACT_FR_LOGIN_FILE_RATING_ART = 106033;
constexpr uint32_t ACT_FR_LOGIN_FILE_RATING_BORDER = 106034;
constexpr uint32_t ACT_FR_LOGIN_ERROR_KIND_MATRIX = 191;

// The e-mail validation statuses that open the validation dialog.
enum : uint32_t {
    NET_MAIL_VALIDATION_REJECTED = 2,
    NET_MAIL_VALIDATION_RETURNED = 3,
};

// What the e-mail change reports (notification 6 of row 3): the event-16
// record, the old and the new account name.
struct ActFrLoginEmailChange {
    uint32_t code;
    wchar_t oldName[64];  // byte 4
    wchar_t newName[64];  // byte 132
};
static_assert(sizeof(ActFrLoginEmailChange) == 260, "the e-mail change record");

// Create parameter: the stored account name (wide) or null; handed on to the
// login dialog.
int ActFrLoginProc(const FrameMsgHdr* hdr, void* param, void* out);
// Logs in with a stored password on the login screen's dialog (the account
// name is the login field's). The caller wipes the password.
void ActFrLoginSubmitStored(uint32_t loginFrame, const wchar_t* password);

// The region of the rating notice and of account creation: the auth
// territory, else the local region (1 for Korea).
uint32_t ActFrLoginRegion(int32_t authTerritory, uint32_t localRegion);
// The licence-agreement version of a territory (0: no agreement there).
uint32_t ActFrLoginEulaVersion(uint32_t territory);
// Whether the licence agreement is to be shown: the row's version is not 0
// and not the accepted one.
bool ActFrLoginEulaWanted(uint32_t rowVersion, uint32_t acceptedVersion);

// Shared paint procedure: the nine-slice border around the rating notice,
// painted on content layer 0 of a shown frame over its rectangle grown by 3
// left, 12 down, 3 right and 5 up (insets query 19: 9, 10, 9, 3).
int ActRatingBorderProc(const FrameMsgHdr* hdr, void* param, void* out);

// Seams for the tests (null slots: the system's own): the local region.
struct ActFrLoginTestHooks {
    uint32_t (*localRegion)();
};
void ActFrLoginSetTestHooks(const ActFrLoginTestHooks* hooks);
