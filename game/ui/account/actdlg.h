// The account windows' dialogs that the shell opens, and the step dialogs
// of the login screen.
#pragma once

#include "engine/frame/frame.h"

// Notifications of the re-authentication dialog to its parent.
enum : uint32_t {
    ACT_DLG_AUTH_NOTIFY_DONE = 6,
    ACT_DLG_AUTH_NOTIFY_CANCELLED = 7,
};

// Children of the re-authentication dialog.
enum : uint32_t {
    ACT_DLG_AUTH_CHILD_TITLE = 0,
    ACT_DLG_AUTH_CHILD_LOGIN = 1,
    ACT_DLG_AUTH_CHILD_BTN_LOGIN = 2,
    ACT_DLG_AUTH_CHILD_BTN_CANCEL = 3,
    ACT_DLG_AUTH_CHILD_NET_WAIT = 4,
    ACT_DLG_AUTH_CHILD_ERROR_FOCUS = 5,
    ACT_DLG_AUTH_CHILD_ERROR_ALT = 6,
    ACT_DLG_AUTH_CHILD_ERROR = 7,
};

// The re-authentication dialog: asks the player for the account's password
// again; it notifies its parent 6 or 7.
int ActDlgAuthProc(const FrameMsgHdr* hdr, void* param, void* out);

// The licence-agreement dialog (create parameter: the territory as a value,
// below 7): notifies its parent 6 with the agreement version (accepted) or
// 7 (declined), once.
enum : uint32_t {
    ACT_DLG_EULA_CHILD_TITLE = 0,
    ACT_DLG_EULA_CHILD_TEXT = 1,
    ACT_DLG_EULA_CHILD_ACCEPT = 2,
    ACT_DLG_EULA_CHILD_DECLINE = 3,
};
enum : uint32_t {
    ACT_DLG_EULA_NOTIFY_ACCEPT = 6,   // param: the version as a value
    ACT_DLG_EULA_NOTIFY_DECLINE = 7,
};
// One line of the agreement list (create parameter: the measured line, whose
// text must stay locked while the item lives). Message 70 answers the line
// (out: FrameTextLine).
constexpr uint32_t ACT_DLG_EULA_LINE_MSG_GET = 70;
int ActDlgEulaLineProc(const FrameMsgHdr* hdr, void* param, void* out);

// The e-mail validation dialog (create parameter: the login dialog's
// ActDlgLoginSuccess, status 2 or 3).
enum : uint32_t {
    ACT_DLG_VALIDATION_CHILD_ACCOUNT = 0,
    ACT_DLG_VALIDATION_CHILD_CHANGE = 1,
    ACT_DLG_VALIDATION_CHILD_RESEND = 2,
    ACT_DLG_VALIDATION_CHILD_CONTINUE = 3,
    ACT_DLG_VALIDATION_CHILD_CANCEL = 4,
    ACT_DLG_VALIDATION_CHILD_ERROR = 5,
    ACT_DLG_VALIDATION_CHILD_NET_WAIT = 6,
};
enum : uint32_t {
    ACT_DLG_VALIDATION_NOTIFY_CHANGE = 6,
    ACT_DLG_VALIDATION_NOTIFY_CANCEL = 7,
    ACT_DLG_VALIDATION_NOTIFY_CONTINUE = 8,
    ACT_DLG_VALIDATION_NOTIFY_SENT = 9,
};

// The e-mail change dialog: notifies its parent 6 with the event-16 record
// (ActFrLoginEmailChange) or 7 (cancelled).
enum : uint32_t {
    ACT_CTL_CHANGE_EMAIL_CHILD_TITLE = 0,
    ACT_CTL_CHANGE_EMAIL_CHILD_EMAIL1 = 1,
    ACT_CTL_CHANGE_EMAIL_CHILD_EMAIL2 = 2,
    ACT_CTL_CHANGE_EMAIL_CHILD_PASSWORD = 3,
    ACT_CTL_CHANGE_EMAIL_CHILD_TXT_EMAIL1 = 4,
    ACT_CTL_CHANGE_EMAIL_CHILD_TXT_EMAIL2 = 5,
    ACT_CTL_CHANGE_EMAIL_CHILD_TXT_PASSWORD = 6,
    ACT_CTL_CHANGE_EMAIL_CHILD_SUBMIT = 7,
    ACT_CTL_CHANGE_EMAIL_CHILD_CANCEL = 8,
    ACT_CTL_CHANGE_EMAIL_CHILD_NET_WAIT = 9,
    ACT_CTL_CHANGE_EMAIL_CHILD_ERROR = 10,
};
enum : uint32_t {
    ACT_CTL_CHANGE_EMAIL_NOTIFY_CHANGED = 6,
    ACT_CTL_CHANGE_EMAIL_NOTIFY_CANCEL = 7,
};

// The second-factor dialog (create parameter: the kind of event 205 as a
// value): notifies its parent 6 when cancelled or when a login result came.
enum : uint32_t {
    ACT_DLG_SECOND_FACTOR_CHILD_PROMPT = 0,
    ACT_DLG_SECOND_FACTOR_CHILD_SITE = 1,
    ACT_DLG_SECOND_FACTOR_CHILD_LABEL = 2,
    ACT_DLG_SECOND_FACTOR_CHILD_CODE = 3,
    ACT_DLG_SECOND_FACTOR_CHILD_REMEMBER = 4,
    ACT_DLG_SECOND_FACTOR_CHILD_OK = 5,
    ACT_DLG_SECOND_FACTOR_CHILD_CANCEL = 6,
};
constexpr uint32_t ACT_DLG_SECOND_FACTOR_NOTIFY_CLOSE = 6;

// The game-account choice: notifies its parent 6 with the chosen name
// (wide, valid during the notification) once, or 7 (cancelled).
enum : uint32_t {
    ACT_DLG_CHOOSE_ACCOUNT_CHILD_INFO = 0,
    ACT_DLG_CHOOSE_ACCOUNT_CHILD_LIST = 1,
    ACT_DLG_CHOOSE_ACCOUNT_CHILD_CANCEL = 2,
    ACT_DLG_CHOOSE_ACCOUNT_CHILD_OK = 3,
};
enum : uint32_t {
    ACT_DLG_CHOOSE_ACCOUNT_NOTIFY_CHOSEN = 6,
    ACT_DLG_CHOOSE_ACCOUNT_NOTIFY_CANCEL = 7,
};
// An item of its list (create parameter: the name); message 72 copies the
// name into a buffer of 64 characters.
constexpr uint32_t ACT_CHOOSE_ACCOUNT_ITEM_MSG_GET_NAME = 72;
int ActChooseAccountItemProc(const FrameMsgHdr* hdr, void* param, void* out);
// Seams for the tests (null slots: the system's own): the login client's
// game-account list and the account the character client holds.
struct GcPortalNotifyData;
struct ActDlgChooseAccountTestHooks {
    uint32_t (*list)(GcPortalNotifyData* out);
    const wchar_t* (*accountName)();
};
void ActDlgChooseAccountSetTestHooks(const ActDlgChooseAccountTestHooks* hooks);

// The matrix-card dialog (create parameter: the three requested cell
// indexes): notifies its parent 7 with the answer (wide, valid during the
// notification) or 6 (cancelled).
enum : uint32_t {
    ACT_MATRIX_CARD_CHILD_TITLE = 0,
    ACT_MATRIX_CARD_CHILD_CANCEL = 1,
    ACT_MATRIX_CARD_CHILD_OK = 2,
    ACT_MATRIX_CARD_CHILD_ANSWER = 3,
    ACT_MATRIX_CARD_CHILD_INSTRUCTION = 4,
    ACT_MATRIX_CARD_CHILD_GRID = 5,
    ACT_MATRIX_CARD_CHILD_PAD = 6,
};
enum : uint32_t {
    ACT_MATRIX_CARD_NOTIFY_CANCEL = 6,
    ACT_MATRIX_CARD_NOTIFY_ANSWER = 7,
};
// Its grid (create parameter: the cell indexes; items 0 to 99, ten a row
// from the top), the grid's cells (each with a centred text child 0) and
// the number pad (keys 0 to 9 and the clear key 10; notifies 6 with the
// digit or 7 with 10).
enum : uint32_t {
    ACT_MATRIX_CELL_PLAIN = 0,
    ACT_MATRIX_CELL_HEADER = 1,
    ACT_MATRIX_CELL_REQUESTED = 2,
    ACT_MATRIX_CELL_TYPES = 3,
};
enum : uint32_t {
    ACT_MATRIX_CELL_MSG_HEADER = 70,     // param: the character as a value
    ACT_MATRIX_CELL_MSG_REQUESTED = 71,  // param: the character as a value
    ACT_MATRIX_CELL_MSG_GET_TYPE = 72,   // out: uint32_t
};
enum : uint32_t {
    ACT_MATRIX_PAD_NOTIFY_DIGIT = 6,
    ACT_MATRIX_PAD_NOTIFY_CLEAR = 7,
};
constexpr uint32_t ACT_MATRIX_REQUESTED = 3;
int ActMatrixGridProc(const FrameMsgHdr* hdr, void* param, void* out);
int ActMatrixCellProc(const FrameMsgHdr* hdr, void* param, void* out);
int ActMatrixPadProc(const FrameMsgHdr* hdr, void* param, void* out);

// The login screen's step dialogs.
int ActDlgEulaProc(const FrameMsgHdr* hdr, void* param, void* out);
int ActMatrixCardProc(const FrameMsgHdr* hdr, void* param, void* out);
int ActCtlChangeEmailProc(const FrameMsgHdr* hdr, void* param, void* out);
int ActDlgValidationErrorProc(const FrameMsgHdr* hdr, void* param, void* out);
int ActDlgChooseAccountProc(const FrameMsgHdr* hdr, void* param, void* out);
int ActDlgSecondFactorProc(const FrameMsgHdr* hdr, void* param, void* out);
