// The quest log's detail pages: the task line (one step of a quest or one
// objective of the mission, with an optional bullet and a done state) and the
// objectives page of the mission row. Game thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/ui/game/quest/questgroup.h"

// The UI messages of the mission objectives (posted by the character client).
enum : uint32_t {
    QUEST_UI_OBJECTIVE_ADDED = 0x10000155,  // {objective id, coded text, flags}
    QUEST_UI_OBJECTIVE_DONE = 0x10000156,   // {objective id}
    QUEST_UI_OBJECTIVE_TEXT = 0x10000157,   // {objective id}
};

// Objective flags.
enum : uint32_t {
    QUEST_OBJECTIVE_FLAG_BULLET = 0x1,
    QUEST_OBJECTIVE_FLAG_DONE = 0x2,
};

// ---------------------------------------------------------------------------
// Task line: child 0 the bullet (absent with QUEST_TASK_STYLE_NO_BULLET),
// child 1 the text. Create parameter: a QuestTaskCreate.

enum : uint32_t {
    QUEST_TASK_STYLE_NO_BULLET = 0x1000,
};
enum : uint32_t {
    QUEST_TASK_CHILD_BULLET = 0,
    QUEST_TASK_CHILD_TEXT = 1,
};
enum : uint32_t {
    QUEST_TASK_MSG_SET_DONE = 70,  // param: the done flag as a value
    QUEST_TASK_MSG_SET_TEXT = 71,  // param: coded text (non-empty)
};
constexpr uint32_t QUEST_TASK_COLOR_OPEN = 0xFFF0F0F0;
constexpr uint32_t QUEST_TASK_COLOR_DONE = 0xFFA0A0A0;
constexpr uint32_t QUEST_TASK_TEXT_FLAGS_DONE = 128;

struct QuestTaskCreate {
    const wchar_t* codedText;
    uint32_t done;
};
int QuestTaskProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// Objectives page: child 0 a scroll view whose page is a frame list of task
// lines, one per objective (item code = objective id). Create parameter: the
// mission QuestTag. Message 70 answers its tag.

enum : uint32_t {
    QUEST_PAGE_MSG_GET_TAG = 70,  // out: QuestTag
};
enum : uint32_t {
    QUEST_MISSION_PAGE_CHILD_VIEW = 0,
};
int QuestMissionPageProc(const FrameMsgHdr* hdr, void* param, void* out);

// The page's frame list of lines (tests and the window's layout).
uint32_t QuestMissionPageGetList(uint32_t pageFrameId);

// ---------------------------------------------------------------------------
// Quest page: the quest's steps as task lines (child 0, a frame list), the
// location line (child 2, hidden when empty) and the description (child 1).
// Create parameter: a QuestTag of QUEST_TYPE_CHALLENGE. Message 70 answers
// its tag. Without the quest's information it asks the server once and fills
// when QUEST_UI_INFO arrives.

enum : uint32_t {
    QUEST_UI_INFO = 0x1000014A,  // {quest id, ...}
};
enum : uint32_t {
    QUEST_PAGE_CHILD_TASKS = 0,
    QUEST_PAGE_CHILD_DESCRIPTION = 1,
    QUEST_PAGE_CHILD_LOCATION = 2,
};
// Text ids of the quest page.
enum : uint32_t {
    QUEST_TEXT_NO_DESCRIPTION = 1,
    QUEST_TEXT_LITERAL = 8,
    QUEST_TEXT_LOCATION_ONE = 1126,
    QUEST_TEXT_LOCATION_TWO = 1127,
};
constexpr uint32_t QUEST_LOCATION_COLOR = 0xFFFFEAB8;
constexpr uint32_t QUEST_MAP_NONE = 877;
int QuestChallengePageProc(const FrameMsgHdr* hdr, void* param, void* out);

// A quest's information (coded texts, empty when unset).
struct QuestInfo {
    const wchar_t* description;
    const wchar_t* steps;
    const wchar_t* locationText;
    uint32_t locationMap;  // QUEST_MAP_NONE for none
};

// What the pages read of the character client: the current mission's
// objectives in enumeration order. QuestUseCharClient (questchar.cpp) binds
// the character client; tests set their own; without either there are none.
struct QuestSource {
    // The next objective id from *cursor, -1 at the end.
    int (*objectiveEnum)(uint32_t* cursor);
    // The objective's coded text and flags; false when it is not held.
    bool (*objectiveGet)(uint32_t id, const wchar_t** codedText, uint32_t* flags);
    // The quest's information; false until it has arrived or when the quest
    // is not listed.
    bool (*questGetInfo)(uint32_t quest, QuestInfo* info);
    // Asks the server for the quest's information (character message 16).
    void (*questRequestInfo)(uint32_t quest);
    // The name text of a map below QUEST_MAP_NONE.
    uint32_t (*mapNameText)(uint32_t map);
    // A listed quest's coded category and name and its flags; false when
    // the quest is not listed.
    bool (*questGetText)(uint32_t quest, const wchar_t** category, const wchar_t** name, uint32_t* flags);
    // The current map's name text (QUEST_TEXT_NONE while there is none).
    uint32_t (*currentMapNameText)();
    // The active quest and whether its marker is set; false when none is
    // set and listed.
    bool (*questGetActive)(uint32_t* quest, bool* hasMarker);
    void (*questSetActive)(uint32_t quest);  // character message 18
    void (*questClearActive)();              // character message 17
    bool (*inOutpost)();
    // The next listed quest id from *cursor, -1 at the end.
    int (*questEnum)(uint32_t* cursor);
    void (*questAbandon)(uint32_t quest);  // character message 15
};
void QuestSetSource(const QuestSource* source);  // null: no objectives
const QuestSource& QuestGetSource();
void QuestUseCharClient();

// ---------------------------------------------------------------------------
// Quest list: the list view's page. Groups of rows (Part of the quest log's
// left side); one selection across all groups.

enum : uint32_t {
    QUEST_LIST_MSG_ADD = 70,     // param: const QuestTag*
    QUEST_LIST_MSG_GET_SELECTED = 71,  // out: QuestTag
    QUEST_LIST_MSG_REMOVE = 72,  // param: const QuestTag*
    QUEST_LIST_MSG_SELECT = 73,  // param: const QuestTag*
};
enum : uint32_t {
    QUEST_LIST_NOTIFY_DESELECTED = 6,  // param: const QuestTag*
    QUEST_LIST_NOTIFY_SELECTED = 7,    // param: const QuestTag*
};
enum : uint32_t {
    QUEST_UI_MARKER = 0x1000014F,  // {quest id, ...}
};
int QuestListProc(const FrameMsgHdr* hdr, void* param, void* out);
// The group list of the page, and the entry list of a group frame.
uint32_t QuestListGetGroupList(uint32_t pageFrameId);
uint32_t QuestEntryGroupGetEntryList(uint32_t groupFrameId);

// ---------------------------------------------------------------------------
// The quest log window: the abandon button (0), the list view (3) with the
// quest list as its page, the heading (4), the caption (5) and the detail
// view (6), whose page follows the selected row.

enum : uint32_t {
    QUEST_LOG_CHILD_ABANDON = 0,
    QUEST_LOG_CHILD_LIST = 3,
    QUEST_LOG_CHILD_HEADING = 4,
    QUEST_LOG_CHILD_CAPTION = 5,
    QUEST_LOG_CHILD_DETAIL = 6,
};
enum : uint32_t {
    QUEST_UI_ADDED = 0x10000149,    // {quest id, ...}
    QUEST_UI_REMOVED = 0x1000014D,  // {quest id}
    QUEST_UI_ACTIVE = 0x1000014E,   // {quest id, ...}
};
enum : uint32_t {
    QUEST_LOG_CHILD_CONFIRM = 1,  // the abandon confirmation, while open
};
enum : uint32_t {
    QUEST_ABANDON_MSG_GET_TAG = 80,  // out: QuestTag
    QUEST_ABANDON_MSG_SET_TAG = 81,  // param: const QuestTag*
};
int QuestProc(const FrameMsgHdr* hdr, void* param, void* out);
int QuestAbandonDlgProc(const FrameMsgHdr* hdr, void* param, void* out);
// The window reading the character client: the game view's floating row.
int QuestCharProc(const FrameMsgHdr* hdr, void* param, void* out);
