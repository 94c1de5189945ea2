// The account overview frame "ActEdit" that the Game frame opens for an
// account that has logged in, its web notice page, and the account's
// content list "ActEdContent" with its filter tables. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Notifications of the overview to its parent.
enum : uint32_t {
    ACT_EDIT_NOTIFY_CLOSED = 6,
    ACT_EDIT_NOTIFY_STORE = 7,  // the content list's store link: the parent opens the store web page
};

// Creation styles of the overview that choose its first page.
enum : uint32_t {
    ACT_EDIT_STYLE_PASSWORD_RESET = 0x2000,
    ACT_EDIT_STYLE_CONTENT_EMPTY = 0x4000,
};

// The overview's pages. The three change pages are never shown: a change
// button links the current page to one, which enables BtnNext.
enum EEditState : uint32_t {
    EDIT_STATE_PASSWORD_RESET = 0,
    EDIT_STATE_TYPE_DEFAULT = 1,
    EDIT_STATE_CONTENT = 2,
    EDIT_STATE_TYPE_KV_A = 3,
    EDIT_STATE_TYPE_KV_B = 4,
    EDIT_STATE_TYPE_QUENLO = 5,
    EDIT_STATE_CONTENT_EMPTY = 6,
    EDIT_STATE_CHANGE_ACCOUNT_NAME = 7,
    EDIT_STATE_CHANGE_PASSWORD = 8,
    EDIT_STATE_CHANGE_ADDRESS = 9,
    EDIT_STATES = 10,
};

// Children of the overview.
enum : uint32_t {
    ACT_EDIT_CHILD_BOTTOM_BAR = 3,
    ACT_EDIT_CHILD_BTN_CLOSE = 6,
    ACT_EDIT_CHILD_BTN_NEXT = 10,
    ACT_EDIT_CHILD_BTN_RESET = 12,
    ACT_EDIT_CHILD_TOP_BAR_TEXT = 13,
    ACT_EDIT_CHILD_PASSWORD_RESET = 16,
    ACT_EDIT_CHILD_TYPE_EXPLAIN_TEXT = 17,
    ACT_EDIT_CHILD_TYPE_ACCOUNT_NAME_BTN = 18,
    ACT_EDIT_CHILD_TYPE_PASSWORD_BTN = 20,
    ACT_EDIT_CHILD_TYPE_ADDRESS_BTN = 21,
    ACT_EDIT_CHILD_QUENLO_EXPLAIN = 23,
    ACT_EDIT_CHILD_CONTENT = 24,
};

// URL ids the overview and the content list open.
enum : uint32_t {
    ACT_EDIT_URL_ACCOUNT_SITE = 17,
    ACT_EDIT_URL_BILLING = 31,
    ACT_EDIT_URL_QUENLO = 34,
};

// The overview (styles above choose its first page) and the web notice page.
int ActEditProc(const FrameMsgHdr* hdr, void* param, void* out);
int ActEditWebProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The content list.

enum : uint32_t {
    ACT_ED_CONTENT_CHILD_TEXT_MAJOR = 0,
    ACT_ED_CONTENT_CHILD_LIST_MAJOR = 1,
    ACT_ED_CONTENT_CHILD_TEXT_MINOR = 2,
    ACT_ED_CONTENT_CHILD_LIST_MINOR = 3,
    ACT_ED_CONTENT_CHILD_TEXT_STORE = 5,
    ACT_ED_CONTENT_CHILD_CHINA_BILLING = 6,
};
enum : uint32_t {
    ACT_ED_CONTENT_NOTIFY_STORE = 6,  // the store link was pressed
};

// One row of a content filter table (48 bytes). Masks: bit t for territory
// t and bit y for account type y, 0 for all; required bits 0 for none, else
// at least one of them must be set in the account's mask.
struct ActEdContentRow {
    uint32_t territoryMask;
    uint32_t typeMask;
    uint64_t accessBits;
    uint64_t featureBits;
    uint64_t ownedBits;  // sharing a bit with the feature mask chooses the alternate text
    uint32_t chapter;    // creation chapter name as the text's parameter
    uint32_t textId;
    uint32_t altTextId;  // 100298: none
    uint32_t reserved;
};
static_assert(sizeof(ActEdContentRow) == 48, "a content table row");

struct ActEdContentTable {
    const ActEdContentRow* rows;
    uint32_t count;
};
// Tables 0 (products and features, 45 rows), 1 (campaigns, 5), 2 (3) and 3
// (extras, 10).
constexpr uint32_t ACT_ED_CONTENT_TABLES = 4;
extern const ActEdContentTable ActEdContentTables[ACT_ED_CONTENT_TABLES];

// The product table: row i - 1 for product value id i (1 to 134).
struct ActEdProductRow {
    uint32_t productId;
    uint32_t textId;  // 0: not listed
    uint32_t showCount;
};
constexpr uint32_t ACT_ED_PRODUCTS = 134;
extern const ActEdProductRow ActEdProductTable[ACT_ED_PRODUCTS];

// Runs callback on every row whose conditions hold for the account; true
// when any callback returned true.
using ActEdContentCallback = bool (*)(const ActEdContentRow& row, uint64_t featureMask, void* user);
bool ActEdContentFilter(const ActEdContentTable& table, uint32_t territory, uint64_t accessMask,
                        uint64_t featureMask, uint32_t accountType, ActEdContentCallback callback, void* user);

// The text id shown for an account that holds nothing (productValue: the
// account's product value of an id, 0 when not listed).
uint32_t ActEdContentNoneText(uint32_t accountType, uint32_t (*productValue)(uint32_t id));

// The play-time record of event 25: at most eight entries are read.
constexpr uint32_t ACT_ED_PLAY_TIME_ENTRIES = 8;
struct ActEdPlayTimeEntry {
    uint32_t hours;
    uint32_t count;
};
struct ActEdPlayTime {
    uint32_t code;
    uint32_t minutes;
    uint32_t entryCount;
    ActEdPlayTimeEntry entries[ACT_ED_PLAY_TIME_ENTRIES];
};
static_assert(sizeof(ActEdPlayTime) == 76, "the play-time record");
// Reads a received record: false (code set to a failure) when it is shorter
// than its three words; an entry count above 8, or above what the record
// holds, is cut with a log line.
bool ActEdPlayTimeRead(const void* data, uint32_t bytes, ActEdPlayTime* out);

int ActEdContentProc(const FrameMsgHdr* hdr, void* param, void* out);
int ActEdContentItemProc(const FrameMsgHdr* hdr, void* param, void* out);

// What the content list reads of the account (null slots: the connection
// API's), for tests.
struct ActEdContentOps {
    uint32_t (*territory)();
    uint32_t (*accountType)();
    uint64_t (*accessMask)();
    uint64_t (*featureMask)();
    uint32_t (*productValue)(uint32_t id);
    void (*requestPlayTime)();
};
void ActEdContentSetOps(const ActEdContentOps* ops);
