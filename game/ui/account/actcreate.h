// The account-create frame "ActCreate" that the Game frame opens from the
// login screen: a start page, then the e-mail and password page
// "ActCrEmail", whose four rules are checked as the player types, and the
// create request. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Notifications to the parent.
enum : uint32_t {
    ACT_CREATE_NOTIFY_LEFT = 6,  // the frame fades out and the session is logged out
};

// Pages of the frame's page chain. CREATE_STATE_SUBMIT is never shown: the
// e-mail page links to it while its four rules hold, which enables the
// create button.
enum ECreateState : uint32_t {
    CREATE_STATE_START = 0,
    CREATE_STATE_EMAIL = 1,
    CREATE_STATE_SUBMIT = 2,
    CREATE_STATES = 3,
};

// Children of the frame.
enum : uint32_t {
    ACT_CREATE_CHILD_BOTTOM_BAR = 0,
    ACT_CREATE_CHILD_EMAIL = 4,
    ACT_CREATE_CHILD_BTN_CANCEL = 6,
    ACT_CREATE_CHILD_BTN_CREATE = 7,
    ACT_CREATE_CHILD_LOGIN = 8,
    ACT_CREATE_CHILD_BTN_NEXT = 10,
    ACT_CREATE_CHILD_BTN_PREV = 12,
    ACT_CREATE_CHILD_TOP_BAR_TEXT = 13,
    ACT_CREATE_CHILD_NET_WAIT = 15,
    ACT_CREATE_CHILD_ERROR = 17,
    ACT_CREATE_CHILD_INFO = 18,
};

// Children of the start page.
enum : uint32_t {
    ACT_CREATE_START_CHILD_HEADER = 0,
    ACT_CREATE_START_CHILD_BTN_CREATE = 1,
    ACT_CREATE_START_CHILD_BORDER = 2,
    ACT_CREATE_START_CHILD_BANNER = 3,
};
// The start page tells the frame that the create option was chosen:
// notification 8 with the value 1.
constexpr uint32_t ACT_CREATE_START_NOTIFY_CHOSEN = 8;

// Children of the e-mail page.
enum : uint32_t {
    ACT_CR_EMAIL_CHILD_EXPLAIN = 0,
    ACT_CR_EMAIL_CHILD_POLICY_TEXT = 1,
    ACT_CR_EMAIL_CHILD_AGE_TEXT = 2,
    ACT_CR_EMAIL_CHILD_EMAIL_TEXT = 3,
    ACT_CR_EMAIL_CHILD_EMAIL_EDIT = 4,
    ACT_CR_EMAIL_CHILD_EMAIL_VERIFY_TEXT = 5,
    ACT_CR_EMAIL_CHILD_EMAIL_VERIFY_EDIT = 6,
    ACT_CR_EMAIL_CHILD_PASSWORD_TEXT = 7,
    ACT_CR_EMAIL_CHILD_PASSWORD_EDIT = 8,
    ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY_TEXT = 9,
    ACT_CR_EMAIL_CHILD_PASSWORD_VERIFY_EDIT = 10,
    ACT_CR_EMAIL_CHILD_BORDER = 11,
    ACT_CR_EMAIL_CHILD_STATE_IMG_FIRST = 12,  // 12 to 15, one per rule
    ACT_CR_EMAIL_CHILD_ERROR_FIRST = 17,      // 17 to 20, one per rule
};
constexpr uint32_t ACT_CR_EMAIL_RULES = 4;

// The e-mail page's messages and notifications.
enum : uint32_t {
    ACT_CR_EMAIL_MSG_GET_DATA = 70,     // out: LoginData (zeroed first); the receiver wipes it
    ACT_CR_EMAIL_NOTIFY_VALID = 6,      // all four rules hold
    ACT_CR_EMAIL_NOTIFY_INVALID = 7,
};

// The state images: image 1 for a rule that holds, 3 for one that fails.
enum : uint32_t {
    ACT_CR_EMAIL_IMAGE_VALID = 1,
    ACT_CR_EMAIL_IMAGE_INVALID = 3,
};

// The four rules as bits of a mask (bit r - 1 for rule r): 1 the address
// matches "*@*.*", 2 rule 1 and the second address equals the first, 3 the
// password has more than 6 characters, 4 rule 3 and the second password
// equals the first. Null texts count as empty.
enum : uint32_t {
    ACT_CR_EMAIL_RULE_EMAIL = 0x1,
    ACT_CR_EMAIL_RULE_EMAIL_VERIFY = 0x2,
    ACT_CR_EMAIL_RULE_PASSWORD = 0x4,
    ACT_CR_EMAIL_RULE_PASSWORD_VERIFY = 0x8,
    ACT_CR_EMAIL_RULES_ALL = 0xF,
};
uint32_t ActCrEmailCheckRules(const wchar_t* email, const wchar_t* emailAgain, const wchar_t* password,
                              const wchar_t* passwordAgain);

// The frame (create parameter: the pre-game scene's, unused) and its pages.
int ActCreateProc(const FrameMsgHdr* hdr, void* param, void* out);
int ActCrEmailProc(const FrameMsgHdr* hdr, void* param, void* out);
int ActCreateStartProc(const FrameMsgHdr* hdr, void* param, void* out);

// The calls the frame makes into the connection API (null slots: the real
// ones), for tests.
struct ActCreateOps {
    void (*createAccount)(const wchar_t* accountName, wchar_t* password, unsigned passwordChars);
    void (*cancelTransaction)(uint32_t kind);
    void (*logout)();
};
void ActCreateSetOps(const ActCreateOps* ops);
