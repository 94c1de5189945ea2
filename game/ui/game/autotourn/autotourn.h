// The automated-tournament window (the game view's floating window
// "AutoTourn"): a list page with every tournament the mission client knows
// and the selected one's details, and a parties page with the parties of one
// instance of one tournament, their pairings and results. A small context,
// kept with the game-UI contexts, remembers per tournament the instance last
// looked at. Also the account value row that character panels list. Game
// thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/pref/prapi.h"

// ---------------------------------------------------------------------------
// Shared by the window's files.

constexpr uint32_t ATN_TEXT_NONE = 100298;  // no text
constexpr uint32_t ATN_TEXT_CLOSE = 40;
constexpr uint32_t ATN_COLOR_ROW = 0xfff0f0f0;
constexpr float ATN_BUTTON_WIDTH = 120.0f;
// A value carried as a message or notification parameter.
inline uint32_t AtnValue(const void* param) {
    return (uint32_t)(uintptr_t)param;
}

// ---------------------------------------------------------------------------
// The tournament as the window reads it. The mission client keeps its
// records positionally (game/mission/missioncli.h); AtnTournRead maps the
// words onto these fields by one table (atnrecord.cpp).

struct AtnTourn {
    uint32_t id;            // nonzero
    uint32_t type;          // 0 or 1: the two formats
    uint32_t name;          // text id
    uint32_t description;   // text id with three coded parameters, 100298 none
    uint32_t startTime;     // seconds since 2001-01-01
    uint32_t endTime;
    uint32_t nextTime;
    uint32_t roundCount;
    uint32_t stageKind;     // chooses the round-progress text
    uint32_t currentRound;  // 0 before the first round
    uint32_t instanceCount; // instances 1..count
    uint32_t typeValue1;
    uint32_t typeValue2;
    uint32_t entryValue;    // shown when nonzero
    uint32_t ticketCount;
    uint32_t ticketType;    // a name below 32
    uint32_t period;        // 0-5: the schedule line and the page title
};

// The displayed table's tournament of that id; false when it has none.
bool AtnTournRead(uint32_t id, AtnTourn* out);
// Every tournament of the displayed table with a nonzero id, by id.
void AtnTournReadAll(std::vector<AtnTourn>* out);

// Tournament states of the pages.
enum : uint32_t {
    ATN_STATE_REGISTRATION = 0,  // period 1
    ATN_STATE_WAITING = 1,       // the first round has not begun
    ATN_STATE_RUNNING = 2,
    ATN_STATE_FINISHED = 3,      // the current round reached the round count
    ATN_STATE_NONE = 4,          // matches no state: the parties page's start
};
uint32_t AtnTournGetState(const AtnTourn& tourn);

// The instance in which the player's party is registered, 0 when none.
uint32_t AtnTournGetRegisteredInstance(uint32_t tournId);

// A party of an instance (a match record of the mission client's round of
// the instance's number).
struct AtnParty {
    std::wstring name;  // code units the coded text refuses made U+FFFD
    std::wstring tag;
    int32_t opponent;   // index in the same instance, -1 none
    uint32_t statA[6];
    uint32_t statB[6];
    uint32_t nameNumber;   // beside the name when nonzero
    uint32_t stillIn;      // nonzero while still in the tournament
    uint32_t firstColumn;  // a placeholder text when 0
    uint32_t status;       // 1-13
};
uint32_t AtnPartyGetCount(uint32_t tournId, uint32_t instance);
bool AtnPartyGet(uint32_t tournId, uint32_t instance, uint32_t index, AtnParty* out);
// Asks the mission client for the instance's party list (it sends at most
// one request per 2000 ms).
void AtnRequestParties(uint32_t tournId, uint32_t instance);

// ---------------------------------------------------------------------------
// Texts (scratch coded strings, text module rules).

const CodedString* AtnTournGetTitle(const AtnTourn& tourn);
const CodedString* AtnTournGetDescription(const AtnTourn& tourn);
// The round-progress text of the rule tables.
const CodedString* AtnTournGetRoundText(const AtnTourn& tourn);
// The parties page's title by the period.
const CodedString* AtnTournGetPageTitle(const AtnTourn& tourn);
// Detail lines; null when the line is not shown (no entry value, a period
// outside 0-5).
const CodedString* AtnTournGetEntryLine(const AtnTourn& tourn);
const CodedString* AtnTournGetTicketLine(const AtnTourn& tourn);
const CodedString* AtnTournGetTypeLine(const AtnTourn& tourn);
const CodedString* AtnTournGetScheduleLine(const AtnTourn& tourn);
// The month (1-12) of a time in seconds since 2001-01-01, in universal time.
uint32_t AtnMonthOfSeconds(uint32_t seconds);

// Row order of the list: 1 when a goes after b (start time, then id).
int AtnTournCompareRecords(const AtnTourn& a, const AtnTourn& b);

// ---------------------------------------------------------------------------
// The party listing.

// Party row positions: 0 and 2 the first row of a pair (bands), 1 and 3 its
// second, 4 a party without a pair, 5 no pair art (a row's start).
enum : uint32_t {
    ATN_POS_PAIR_FIRST_A = 0,
    ATN_POS_PAIR_SECOND_A = 1,
    ATN_POS_PAIR_FIRST_B = 2,
    ATN_POS_PAIR_SECOND_B = 3,
    ATN_POS_UNPAIRED = 4,
    ATN_POS_NONE = 5,
};
enum : uint32_t {
    ATN_SORT_PAIRED = 0,
    ATN_SORT_PLAIN = 1,
};
struct AtnPartyRowPlan {
    uint32_t category;  // 0-3
    uint32_t position;  // ATN_POS_*
    uint32_t index;     // the party
    bool operator==(const AtnPartyRowPlan& o) const {
        return category == o.category && position == o.position && index == o.index;
    }
};
// The rows of the party list for a state and sort mode, in order.
void AtnPartyListPlan(const std::vector<AtnParty>& parties, uint32_t state, uint32_t sortMode,
                      std::vector<AtnPartyRowPlan>* rows);

// A party row's column texts and colour.
struct AtnPartyRowTexts {
    std::wstring name, firstColumn, record, rating, status;
    uint32_t color;
};
void AtnPartyRowGetTexts(const AtnParty& party, uint32_t category, uint32_t state, AtnPartyRowTexts* out);
// The status text id (100298 for none).
uint32_t AtnPartyStatusText(uint32_t status);
// A category's header title (categories 1 and 2).
uint32_t AtnPartyCategoryGetTitle(uint32_t category, uint32_t state);

// ---------------------------------------------------------------------------
// The context: per tournament the instance last shown (0 none). It lives
// with the game-UI context (create, destroy and reset are the game view's
// calls) and outlives the window.

// Asserts "!s_context".
void AtnContextCreate();
void AtnContextDestroy();
// Forgets every tournament; asserts "s_context".
void AtnContextReset();
// The remembered instance of a tournament (0 none); asserts "s_context".
uint32_t AtnContextGetInstance(uint32_t tournId);
void AtnContextSetInstance(uint32_t tournId, uint32_t instance);
// The tournaments remembered.
uint32_t AtnContextGetCount();
// At most this many tournaments are remembered; the least recently set
// goes first.
constexpr uint32_t ATN_CONTEXT_MAX = 1024;

// ---------------------------------------------------------------------------
// The party sort preference (value preference 0, AutoTournPartySort): its
// selectable values, which the preference system asks for, as {client,
// stored} pairs: 1, then 0.
void AtnGetPartySortValues(const PrefMapping** table, uint32_t* count);

// ---------------------------------------------------------------------------
// Frames.

// The window's messages, codes and notifications.
enum : uint32_t {
    ATN_MSG_SHOW_TOURNAMENT = 70,  // param: the tournament id as a value
    ATN_CHILD_PARTIES = 0,
    ATN_CHILD_LIST = 1,
    ATN_PAGE_PARTIES = 0,
    ATN_PAGE_LIST = 1,
    ATN_TIMER_POLL = 0,
    // UI codes: the window answers the first while shown and sends the second
    // on its creation (1) and destruction (0).
    ATN_MSG_QUERY_SHOWN = 0x10000186,  // out: uint32_t
    ATN_MSG_SHOWN = 0x10000188,        // param: const uint32_t*
};
constexpr float ATN_POLL_SECONDS = 5.0f;
constexpr uint32_t ATN_TEXT_WINDOW_TITLE = 63120;

// The window. Create parameter: a pointer to an agent id (or null): the
// title is that agent's name when it exists, else text 63120.
int AutoTournProc(const FrameMsgHdr* hdr, void* param, void* out);
// The window's state for tests and the game view.
struct AtnWindowState {
    uint32_t page;      // ATN_PAGE_*
    uint32_t tournId;   // the shown tournament, 0 none
    uint32_t instance;  // the shown instance
};
enum : uint32_t {
    ATN_MSG_GET_STATE = 0x7ffffff0,  // out: AtnWindowState
};

// The list page and its pieces.
enum : uint32_t {
    ATN_LIST_CHILD_CLOSE = 0,
    ATN_LIST_CHILD_VIEW = 1,
    ATN_LIST_CHILD_INTRO = 2,
    ATN_LIST_CHILD_LIST = 3,
    ATN_LIST_MSG_REFILL = 70,
    ATN_LIST_MSG_MARKS = 71,
    ATN_LIST_NOTIFY_CLOSE = 6,
    ATN_LIST_NOTIFY_VIEW = 7,  // param: the tournament id as a value
    // The tournament list.
    ATN_TLIST_CHILD_FRAMES = 0,
    ATN_TLIST_CHILD_DETAIL = 1,
    ATN_TLIST_NOTIFY_ACTIVATE = 6,
    ATN_TLIST_NOTIFY_SELECTED = 7,  // param: the id as a value, 0 none
    // Rows.
    ATN_ROW_CHILD_HIGHLIGHT = 0,
    ATN_ROW_CHILD_TITLE = 1,
    ATN_ROW_CHILD_MARK = 2,
    ATN_ROW_MSG_DESELECTED = 70,
    ATN_ROW_MSG_SELECTED = 71,
    ATN_ROW_MSG_RECORD = 89,      // param: const AtnTourn*
    ATN_ROW_MSG_REGISTERED = 90,  // param: the flag as a value
    // The detail pane.
    ATN_DETAIL_CHILD_DESCRIPTION = 0,
    ATN_DETAIL_CHILD_ENTRY = 1,
    ATN_DETAIL_CHILD_TICKET = 2,
    ATN_DETAIL_CHILD_TITLE = 3,
    ATN_DETAIL_CHILD_TYPE = 4,
    ATN_DETAIL_CHILD_SCHEDULE = 5,
    ATN_DETAIL_MSG_REFRESH = 70,
    ATN_DETAIL_MSG_SET = 71,  // param: the tournament id as a value
};
int AtnTournListPageProc(const FrameMsgHdr* hdr, void* param, void* out);
int AtnTournListProc(const FrameMsgHdr* hdr, void* param, void* out);
int AtnTournRowProc(const FrameMsgHdr* hdr, void* param, void* out);
int AtnTournDetailProc(const FrameMsgHdr* hdr, void* param, void* out);
// The detail pane's height under the list: its measured height, or 0 (the
// pane hidden) when that is more than half of the available height.
float AtnDetailPaneHeight(float measured, float available);
constexpr float ATN_ROW_HEIGHT = 32.0f;

// The parties page and its pieces.
enum : uint32_t {
    ATN_PARTIES_CHILD_DETAIL = 0,
    ATN_PARTIES_CHILD_BACK = 1,
    ATN_PARTIES_CHILD_CLOSE = 2,
    ATN_PARTIES_CHILD_TITLE = 3,
    ATN_PARTIES_CHILD_INSTANCES = 4,
    ATN_PARTIES_CHILD_SORT = 5,
    ATN_PARTIES_CHILD_LIST = 6,
    ATN_PARTIES_MSG_SHOW_BACK = 70,  // param: the flag as a value
    ATN_PARTIES_MSG_REFRESH = 71,
    ATN_PARTIES_MSG_INSTANCE = 72,   // param: the instance as a value
    ATN_PARTIES_MSG_SORT = 73,       // param: the sort mode as a value
    ATN_PARTIES_MSG_CHANGED = 74,
    ATN_PARTIES_MSG_TOURNAMENT = 75, // param: the tournament id as a value
    ATN_PARTIES_NOTIFY_BACK = 6,
    ATN_PARTIES_NOTIFY_CLOSE = 7,
    ATN_PARTIES_NOTIFY_INSTANCE = 8,  // param: the instance as a value
    ATN_PARTIES_NOTIFY_SORT = 9,      // param: the sort mode as a value
    // The party list.
    ATN_PLIST_CHILD_FRAMES = 0,
    ATN_PLIST_CHILD_EMPTY = 1,
    ATN_PLIST_MSG_REFRESH = 70,
    ATN_PLIST_MSG_SET = 71,   // param: const uint32_t[2] {tournament id, instance}
    ATN_PLIST_MSG_SORT = 72,  // param: the sort mode as a value
    // Categories.
    ATN_CAT_CHILD_HEADER = 0,
    ATN_CAT_CHILD_ROWS = 1,
    ATN_CAT_MSG_ADD = 70,     // param: const AtnPartyRowParam*
    ATN_CAT_MSG_ADD_2 = 71,   // the same
    ATN_CAT_MSG_CLEAR = 72,
    ATN_CAT_MSG_SET = 73,     // param: const uint32_t[2] {category, state}
    // Party rows.
    ATN_PROW_CHILD_NAME = 0,
    ATN_PROW_CHILD_FIRST = 1,
    ATN_PROW_CHILD_RECORD = 2,
    ATN_PROW_CHILD_RATING = 3,
    ATN_PROW_CHILD_STATUS = 4,
    // The column header.
    ATN_HEADER_MSG_TYPE = 70,  // param: the tournament type as a value
};
struct AtnPartyRowParam {
    uint32_t category;
    uint32_t state;
    uint32_t position;
    const AtnParty* party;
};
int AtnViewPartiesProc(const FrameMsgHdr* hdr, void* param, void* out);
int AtnPartyListProc(const FrameMsgHdr* hdr, void* param, void* out);
int AtnPartyCategoryProc(const FrameMsgHdr* hdr, void* param, void* out);
int AtnPartyRowProc(const FrameMsgHdr* hdr, void* param, void* out);
int AtnPartyListHeaderProc(const FrameMsgHdr* hdr, void* param, void* out);
int AtnPartySortEntryProc(const FrameMsgHdr* hdr, void* param, void* out);
// Flag preferences of the collapsed categories 1 and 2.
constexpr uint32_t ATN_PREF_FLAG_CATEGORY1_COLLAPSED = 0;
constexpr uint32_t ATN_PREF_FLAG_CATEGORY2_COLLAPSED = 1;

// ---------------------------------------------------------------------------
// The account value row (a character panel lists several): one of the six
// counters of the char client's account-name record as a named number.
// Create parameter: a pointer to the kind (0-5).

enum : uint32_t {
    ACCOUNT_VALUE_ROW_CHILD_STAT = 0,
    ACCOUNT_VALUE_KINDS = 6,
};
int AccountValueRowProc(const FrameMsgHdr* hdr, void* param, void* out);
// The kind's name text, tip text (100298 none) and counter (1-6; 0 none).
struct AccountValueKind {
    uint32_t nameText;
    uint32_t tipText;
    uint32_t counter;
};
AccountValueKind AccountValueGetKind(uint32_t kind);
