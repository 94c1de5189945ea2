// The login dialog of the login screen and its login control: the account
// name, the remember box and the password; the dialog checks the account
// name, starts the login, waits for its result behind the network wait and
// tells the login screen what happened. The login control also serves the
// re-authentication dialog. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// ---------------------------------------------------------------------------
// The login control "ActCtlLogin" and its page container.

constexpr unsigned LOGIN_ACCOUNT_CHARS = 64;    // terminator included
constexpr unsigned LOGIN_PASSWORD_CHARS = 101;  // terminator included
constexpr uint32_t LOGIN_TERRITORIES = 3;
constexpr uint32_t LOGIN_TERRITORY_NOT_SET = 3;

// What LOGIN_MSG_GET_DATA fills (zeroed first). Whoever receives one wipes
// the password once it has been handed on.
struct LoginData {
    wchar_t account[LOGIN_ACCOUNT_CHARS];    // with the territory's suffix when one is shown
    wchar_t password[LOGIN_PASSWORD_CHARS];
};

// Create parameter of the login control and of the page container.
struct ActCtlLoginCreate {
    const wchar_t* account;  // the account name to show; null or empty: none
};

enum : uint32_t {
    LOGIN_MSG_GET_DATA = 1070,          // param: LoginData*
    LOGIN_MSG_CLEAR = 1071,
    LOGIN_MSG_CLEAR_PASSWORD = 1072,
    LOGIN_MSG_IS_READY = 1073,          // out: uint32_t
    LOGIN_MSG_FOCUS_ACCOUNT = 1074,
    LOGIN_MSG_FOCUS = 1075,
    LOGIN_MSG_SET_TERRITORY = 1076,     // param: the login territory index as a value
};

// Styles of the login control (and of the container, which passes them on).
enum : uint32_t {
    ACT_CTL_LOGIN_STYLE_ACCOUNT_FIXED = 0x1000,  // the account field is disabled
    ACT_CTL_LOGIN_STYLE_NO_REMEMBER = 0x4000,    // no remember box
    ACT_CTL_LOGIN_STYLE_PASS_MASK = 0x1000 | 0x2000 | 0x4000 | 0x10000,
};

// Children of the login control.
enum : uint32_t {
    ACT_CTL_LOGIN_CHILD_TXT_ACCOUNT = 0,
    ACT_CTL_LOGIN_CHILD_EDIT_ACCOUNT = 1,
    ACT_CTL_LOGIN_CHILD_REMEMBER = 2,
    ACT_CTL_LOGIN_CHILD_TXT_PASSWORD = 3,
    ACT_CTL_LOGIN_CHILD_EDIT_PASSWORD = 4,
};

// Messages of the account edit box (ActCtlLoginAccountEditProc pushed on it).
enum : uint32_t {
    ACT_CTL_LOGIN_EDIT_MSG_GET_ACCOUNT = 82,    // param: chars as a value; out: wchar_t buffer
    ACT_CTL_LOGIN_EDIT_MSG_SET_TERRITORY = 83,  // param: the login territory index as a value
};
constexpr uint32_t ACT_CTL_LOGIN_SUFFIX_CHILD = 0;

// The readiness notice of the control: notification 6, the flag as a value.
constexpr uint32_t ACT_CTL_LOGIN_NOTIFY_READY = 6;

int ActCtlLoginPageProc(const FrameMsgHdr* hdr, void* param, void* out);
int ActCtlLoginProc(const FrameMsgHdr* hdr, void* param, void* out);
int ActCtlLoginAccountEditProc(const FrameMsgHdr* hdr, void* param, void* out);
bool ActCtlLoginIsReady(uint32_t loginFrame);

// The suffix territory for the login territory index, the UI language and
// the auth connection's territory (-1 when none yet): 1, 3, 4, 5 or 6 show a
// suffix, 7 none.
uint32_t ActCtlLoginSuffixTerritory(uint32_t loginIndex, uint32_t language, int32_t authTerritory);
// The account-domain suffix of territories 1, 3, 4, 5 and 6 (beginning with
// '@'), or null. Settings: ActCtlLoginSetSuffix replaces one (a text not
// beginning with '@', longer than 31 characters, with nothing after the '@'
// or with a character other than the lower-case letters, digits and
// "+-._" after it is refused with false).
const wchar_t* ActCtlLoginGetSuffix(uint32_t territory);
bool ActCtlLoginSetSuffix(uint32_t territory, const wchar_t* suffix);

// One flag per character of text (at most LOGIN_ACCOUNT_CHARS - 1): 1 where
// the lower-cased character is not allowed in an account name. Returns the
// count.
uint32_t ActCtlLoginMarkInvalid(const wchar_t* text, uint32_t* flags, uint32_t capacity);

// ---------------------------------------------------------------------------
// The login dialog "ActDlgLogin".

enum : uint32_t {
    ACT_DLG_LOGIN_CHILD_LOGIN = 1,
    ACT_DLG_LOGIN_CHILD_BTN_LOGIN = 2,
    ACT_DLG_LOGIN_CHILD_BTN_CREATE = 3,
    ACT_DLG_LOGIN_CHILD_DRP_TERRITORY = 4,
    ACT_DLG_LOGIN_CHILD_TXT_TERRITORY = 5,
    ACT_DLG_LOGIN_CHILD_BTN_FORGOT = 6,
    ACT_DLG_LOGIN_CHILD_URL_SUPPORT = 8,
    ACT_DLG_LOGIN_CHILD_BTN_NET_DIAG = 9,
    ACT_DLG_LOGIN_CHILD_ERROR_ALT = 10,
    ACT_DLG_LOGIN_CHILD_NET_WAIT = 11,
    ACT_DLG_LOGIN_CHILD_ERROR = 12,
};

enum : uint32_t {
    ACT_DLG_LOGIN_MSG_SUBMIT = 70,          // param: const wchar_t* password (wiped by the caller)
    ACT_DLG_LOGIN_MSG_CLEAR = 71,
    ACT_DLG_LOGIN_MSG_CLEAR_PASSWORD = 72,
    ACT_DLG_LOGIN_MSG_GET_DATA = 73,        // param: LoginData*
};

// Notifications to the login screen.
enum : uint32_t {
    ACT_DLG_LOGIN_NOTIFY_LOGGED_IN = 6,       // param: const ActDlgLoginSuccess*
    ACT_DLG_LOGIN_NOTIFY_CREATE = 7,
    ACT_DLG_LOGIN_NOTIFY_SECOND_FACTOR = 10,  // param: the event's value as a value
};

struct ActDlgLoginSuccess {
    const void* reply;       // the 304-byte login reply record
    uint32_t emailStatus;    // the last e-mail validation status
};

// Text ids.
enum : uint32_t {
    ACT_DLG_LOGIN_TEXT_BAD_ACCOUNT = 1276,  // {7: the tested name, '#' for rejected characters}
};

// The result code shown in place of 3039.
constexpr uint32_t ACT_DLG_LOGIN_CODE_SHOWN_FOR_3039 = 247;

// The login territory rows: text id and auth territory.
struct ActDlgLoginTerritoryRow {
    uint32_t textId;
    uint32_t authTerritory;
};
extern const ActDlgLoginTerritoryRow ACT_DLG_LOGIN_TERRITORY_ROWS[LOGIN_TERRITORIES];

// The row that the dialog selects for the UI language and auth territory,
// and whether the territory list shows for the language and the install's
// registry territory.
uint32_t ActDlgLoginPickRow(uint32_t language, int32_t authTerritory);
bool ActDlgLoginShowsTerritory(uint32_t language, int32_t registryTerritory);

// Checks an account name before a login: 0 when it may be sent, else the
// check's result (GM_RESULT_*); shown takes the name lower-cased with '#'
// for each rejected character (chars at least 2).
uint32_t ActDlgLoginCheckAccount(const wchar_t* account, wchar_t* shown, unsigned chars);

int ActDlgLoginProc(const FrameMsgHdr* hdr, void* param, void* out);

#include "game/ui/account/actdlglogin_int.h"
