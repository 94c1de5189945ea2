// Build templates: the skill and equipment builds that the template windows
// read from an agent, check against it, apply to it, draw and browse. The
// records and the store are the account client's (game/account/accountcli.h);
// here are the rules between them and the game, the summary of one build
// (TemplatesSummaryProc), its tip (TemplatesTipProc) and the folder list of
// the store (TemplatesListProc). Game thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/account/accountcli.h"

// ---------------------------------------------------------------------------
// Can-apply error flags (bits combined).
enum : uint32_t {
    TEMPLATES_ERROR_NOT_HERE = 0x01,          // observing, or not in an outpost
    TEMPLATES_ERROR_SECONDARY_LOCKED = 0x02,  // the secondary profession is not unlocked
    TEMPLATES_ERROR_CHAPTER_PVE = 0x04,       // its chapter is not open for PvE
    TEMPLATES_ERROR_CHAPTER_PVP = 0x08,       // its chapter is not open for PvP
    TEMPLATES_ERROR_PROFESSION = 0x10,        // another primary profession
};

// The type value of the windows that means "no type chosen".
constexpr uint32_t TEMPLATES_TYPE_NONE = ACCOUNT_TEMPLATE_TYPES;
// The profession out of the equipment check when no piece names one.
constexpr uint32_t TEMPLATES_PROFESSION_NONE = 11;

// The template dialogs, each a row of the game view's floating windows.
enum : uint32_t {
    TEMPLATES_DIALOG_CODE_EQUIP = 0,
    TEMPLATES_DIALOG_CODE_SKILL = 1,
    TEMPLATES_DIALOG_LOAD_EQUIP = 2,
    TEMPLATES_DIALOG_LOAD_SKILL = 3,
    TEMPLATES_DIALOG_MANAGE = 4,
    TEMPLATES_DIALOG_SAVE_EQUIP = 5,
    TEMPLATES_DIALOG_SAVE_SKILL = 6,
    GM_INT_TEMPLATES_DIALOGS = 7,
};

// UI codes the template family sends or hears.
enum : uint32_t {
    TEMPLATES_UI_ADDED = 0x10000002,          // template id
    TEMPLATES_UI_REMOVED = 0x10000003,        // template id
    TEMPLATES_UI_LOADED = 0x10000004,         // template type
    TEMPLATES_UI_CHANGED = 0x10000005,        // template id
    TEMPLATES_UI_HERO_LEFT = 0x1000003B,      // the hero record (first word: agent)
    TEMPLATES_UI_PROFESSION = 0x1000004D,     // {agent, value}
    TEMPLATES_UI_EQUIP_SPEC = 0x100000F8,     // inventory id
    TEMPLATES_UI_PARTY_UNLOCKED = 0x10000128,
    TEMPLATES_UI_CHAT_APPEND = 0x10000189,    // wide text
    TEMPLATES_UI_CLOSE = 0x100001B4,          // dialog
    TEMPLATES_UI_IS_SHOWN = 0x100001B5,       // dialog, out flag
    TEMPLATES_UI_OPEN_LOAD = 0x100001B6,      // TemplatesOpenLoad
    TEMPLATES_UI_OPEN_MANAGE = 0x100001B7,    // {type}
    TEMPLATES_UI_OPEN_SAVE = 0x100001B8,      // TemplatesOpenSave
    TEMPLATES_UI_OPEN_CODE = 0x100001B9,      // TemplatesOpenCode
};

struct TemplatesOpenLoad {
    uint32_t type;
    uint32_t agent;
};
struct TemplatesOpenSave {
    uint32_t type;
    uint32_t agent;
    const void* data;  // AccountTemplateDataSkill or AccountTemplateDataEquip by type
};
// The record of a build link in the chat log has the same layout.
struct TemplatesOpenCode {
    uint32_t agent;  // 0: none
    uint32_t type;
    const std::wstring* code;
    const wchar_t* name;
};

// ---------------------------------------------------------------------------
// Skill counterparts. A template stores the ordinary version of a skill; a
// map with PvP rules shows the other one.

// The id a template stores for a skill of a bar: the counterpart of a row
// that is the PvP version, and 411 for 3068. Ids of CONST_SKILLS or more
// come back as they are.
uint32_t TemplatesSkillToStored(uint32_t skill);
// The id drawn for a stored skill on the current map: on a map with PvP
// rules the counterpart its row names, or else the PvP version whose row
// names it (when only one does), and 3068 for 411 on a sealed-deck map.
uint32_t TemplatesSkillToShown(uint32_t skill);
// The same for a map's mission flags, map type and map id.
uint32_t TemplatesSkillToShownOn(uint32_t skill, uint32_t mapFlags, uint32_t mapType, uint32_t mapId);

// ---------------------------------------------------------------------------
// Records from outside (codes in chat, files edited by hand) are checked once
// more before any rule reads a table with them: skills below 3433, at most 12
// attributes below 51, professions below 11; at most 7 items in slots below
// 9, PvP items below 340, at most 3 upgrades below 390. A record that fails
// does not decode.
bool TemplatesSkillIsValid(const AccountTemplateDataSkill& data);
bool TemplatesEquipIsValid(const AccountTemplateDataEquip& data);
// Whether a code can carry a valid record: fewer than 12 attribute entries
// with ranks up to 12; items in slots below 8 with colours up to 13. A
// build read from an agent may hold more than a code can say.
bool TemplatesSkillIsEncodable(const AccountTemplateDataSkill& data);
bool TemplatesEquipIsEncodable(const AccountTemplateDataEquip& data);

// What the summary draws of a valid record: the rank the template gives the
// attribute of a skill (0 when the skill has none or the template lacks
// it), and the attribute entries in the order of their lines, the lowest
// rank first (equal ranks: the later entry first). Returns the count.
uint32_t TemplatesSkillRankOf(const AccountTemplateDataSkill& data, uint32_t skill);
uint32_t TemplatesAttribLineOrder(const AccountTemplateDataSkill& data, uint32_t order[ACCOUNT_TEMPLATE_ATTRIBS]);

// ---------------------------------------------------------------------------
// The rules. Agents are the controlled character or one of its heroes.

// The agent's build: professions, the first 12 ranked attributes in the
// character client's order, the bar's skills as stored ids, and no
// secondary profession that nothing uses.
void TemplatesSkillsReadFromAgent(uint32_t agent, AccountTemplateDataSkill* data);
// An equipment spec of the item client as a template: its items but those
// of slots 7 and 8, in order.
void TemplatesEquipmentFromSpec(uint32_t count, const AccountTemplateItem* items,
                                AccountTemplateDataEquip* data);
// True when *flags (may be null) comes out 0. An invalid record fails with
// no flag.
bool TemplatesSkillsCanApply(uint32_t agent, const AccountTemplateDataSkill& data, uint32_t* flags);
// *profession (may be null): the last profession a piece names, 11 when none.
bool TemplatesEquipmentCanApply(uint32_t agent, const AccountTemplateDataEquip& data, uint32_t* flags,
                                uint32_t* profession);
// Only after the matching check passed; an invalid record does nothing.
void TemplatesSkillsApply(uint32_t agent, const AccountTemplateDataSkill& data);
void TemplatesEquipmentApply(uint32_t agent, const AccountTemplateDataEquip& data);

// Why a template cannot be applied, or null when the flags have no words
// (none, or 0x01 alone).
const CodedString* TemplatesGetCanApplyErrorText(uint32_t agent, uint32_t flags, uint32_t profPrimary,
                                                 uint32_t profSecondary);
// The name of a template type: 54246 skills, 54245 equipment.
const CodedString* TemplatesGetTypeText(uint32_t store, uint32_t type);
// The text in the warning colour.
const CodedString* TemplatesWarningText(const CodedString* text);

// ---------------------------------------------------------------------------
// The summary of one build (TemplatesSummaryProc): a title, a skill or an
// equipment body, an error line for a stored template that cannot be read,
// and with TEMPLATES_SUMMARY_STYLE_CODE_BUTTON a button that opens the code
// window with the shown build.

enum : uint32_t {
    TEMPLATES_SUMMARY_STYLE_CODE_BUTTON = 0x1000,
    // In a tip: nothing takes the mouse and skill images get no tips. Never
    // with the code button.
    TEMPLATES_SUMMARY_STYLE_TIP = 0x2000,
};
enum : uint32_t {
    TEMPLATES_SUMMARY_MSG_SET_TITLE = 70,     // param: coded text or null; stays over the name
    TEMPLATES_SUMMARY_MSG_SET_NAME = 71,      // param: wide string (literal)
    TEMPLATES_SUMMARY_MSG_SET_AGENT = 72,     // param: the agent id as a value
    TEMPLATES_SUMMARY_MSG_SET_EQUIP = 73,     // param: const AccountTemplateDataEquip*
    TEMPLATES_SUMMARY_MSG_SET_TEMPLATE = 74,  // param: the template id as a value (0: none)
    TEMPLATES_SUMMARY_MSG_SET_SKILL = 75,     // param: const AccountTemplateDataSkill*
};
enum : uint32_t {
    TEMPLATES_SUMMARY_CHILD_CODE_BUTTON = 0,
    TEMPLATES_SUMMARY_CHILD_SKILLS = 1,
    TEMPLATES_SUMMARY_CHILD_EQUIP = 2,
    TEMPLATES_SUMMARY_CHILD_ERROR = 4,
    TEMPLATES_SUMMARY_CHILD_TITLE = 5,
};
// Children of the skill body: images 0-7, the attribute lines and the
// profession line; of the equipment body: the profession line, item image
// k + 1 of item position k and its upgrade images k + 11, k + 21, k + 31.
enum : uint32_t {
    TEMPLATES_SKILLS_CHILD_ATTRIBS = 9,
    TEMPLATES_SKILLS_CHILD_PROFESSION = 10,
    TEMPLATES_EQUIP_CHILD_PROFESSION = 0,
    TEMPLATES_EQUIP_CHILD_ITEM = 1,
    TEMPLATES_EQUIP_CHILD_UPGRADE = 11,
    TEMPLATES_EQUIP_UPGRADE_STEP = 10,
};
// Cells of the equipment body: one column of images per PvP item.
constexpr float TEMPLATES_EQUIP_CELL_WIDTH = 29.25f;
constexpr float TEMPLATES_EQUIP_CELL_HEIGHT = 36.0f;
constexpr float TEMPLATES_EQUIP_COLUMN_WIDTH = 36.0f;
// The skill images' cell edge when measured in a tip.
constexpr float TEMPLATES_SKILLS_TIP_CELL = 32.0f;

int TemplatesSummaryProc(const FrameMsgHdr* hdr, void* param, void* out);
int TemplatesSummarySkillProc(const FrameMsgHdr* hdr, void* param, void* out);
int TemplatesSummaryEquipProc(const FrameMsgHdr* hdr, void* param, void* out);

// The tip of a stored template: its summary in tip mode.
struct TemplatesTipCreate {
    uint32_t templateId;  // not 0
    uint32_t agent;       // 0: none
};
enum : uint32_t {
    TEMPLATES_TIP_CHILD_SUMMARY = 0,
};
int TemplatesTipProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The folder list of the store (TemplatesListProc), shared by the load, save
// and manage windows: ".." below the top, the folders, then the templates of
// one type; templates that cannot be applied to the target agent are grey
// and sink below the others.

enum : uint32_t {
    TEMPLATES_LIST_MSG_GET_PATH = 70,   // out: wchar_t[260], the current folder ("\" at the top)
    TEMPLATES_LIST_MSG_GET_SELECTION = 71,  // out: TemplatesListEntry; none: {0, 1}
    TEMPLATES_LIST_MSG_OPEN = 72,       // opens the selected row when it is a folder
    TEMPLATES_LIST_MSG_RELOAD = 73,     // reads the store again from the disc
    TEMPLATES_LIST_MSG_SELECT = 74,     // param: const TemplatesListEntry*
    TEMPLATES_LIST_MSG_SET_AGENT = 75,  // param: the agent id as a value
    TEMPLATES_LIST_MSG_SET_TYPE = 76,   // param: the type (at most 2) as a value
};
// Notifications to the parent.
enum : uint32_t {
    TEMPLATES_LIST_NOTIFY_DESELECTED = 6,  // param: template id (also when a folder opened: 0)
    TEMPLATES_LIST_NOTIFY_ACTIVATED = 7,   // a template row was double-clicked; param: template id
    TEMPLATES_LIST_NOTIFY_SELECTED = 8,    // param: const TemplatesListEntry*
};
enum : uint32_t {
    TEMPLATES_LIST_CHILD_VIEW = 0,
    TEMPLATES_LIST_CHILD_HEADER = 1,
    TEMPLATES_LIST_CHILD_WAIT = 2,
};
// A row: a folder (id 0 is "..") or a template.
struct TemplatesListEntry {
    uint32_t id;
    uint32_t isTemplate;
};
// Row codes in the list: folder id x 2, template id x 2 + 1.
constexpr uint32_t TemplatesListCode(uint32_t id, bool isTemplate) {
    return id * 2 + (isTemplate ? 1 : 0);
}
// Messages to a row and what rows tell the list.
enum : uint32_t {
    TEMPLATES_ROW_MSG_DESELECT = 70,
    TEMPLATES_ROW_MSG_SELECT = 71,
    TEMPLATES_ROW_MSG_IS_FOLDER = 72,    // out: uint32_t
    TEMPLATES_ROW_MSG_COPY_TEXT = 73,    // out: std::wstring
    TEMPLATES_ROW_MSG_CANNOT_APPLY = 74, // out: uint32_t
    TEMPLATES_ROW_MSG_SET_AGENT = 75,    // param: the agent id as a value
    TEMPLATES_ROW_MSG_ICON = 76,         // out: uint32_t, the row's cell of its kind's icons
    TEMPLATES_ROW_MSG_ICONS = 77,        // out: HFrameImageList, the icons of the row's kind
    TEMPLATES_ROW_NOTIFY_PRESSED = 7,
    TEMPLATES_ROW_NOTIFY_DOUBLE_CLICKED = 8,
    TEMPLATES_ROW_NOTIFY_CANNOT_APPLY = 9,
    TEMPLATES_ROW_CHILD_TEXT = 0,
};
// Text colours of rows.
constexpr uint32_t TEMPLATES_ROW_COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t TEMPLATES_ROW_COLOR = 0xFFF0F0F0;
constexpr uint32_t TEMPLATES_ROW_COLOR_GREY_SELECTED = 0xFFB4B4B4;
constexpr uint32_t TEMPLATES_ROW_COLOR_GREY = 0xFFA0A0A0;

int TemplatesListProc(const FrameMsgHdr* hdr, void* param, void* out);
int TemplatesListFolderProc(const FrameMsgHdr* hdr, void* param, void* out);
int TemplatesListTemplateProc(const FrameMsgHdr* hdr, void* param, void* out);
// Whether row frame a belongs after row frame b: folders first, ".." first
// of them, templates that can be applied before those that cannot, then
// the natural order of the names.
int TemplatesListCompare(uint32_t itemA, uint32_t itemB);

// The wait overlay over a list whose store is loading.
struct TemplatesWaitCreate {
    uint32_t type;      // below ACCOUNT_TEMPLATE_TYPES
    uint32_t waitType;  // below TEMPLATES_WAIT_TYPES
};
constexpr uint32_t TEMPLATES_WAIT_TYPES = 1;
int TemplatesWaitProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The template windows, each a floating dialog of the game view opened by
// the UI codes above with their record as create parameter, and the storage
// menu that asks for them.

struct TemplatesOpenManage {
    uint32_t type;  // 2: skills
};

// The code window (TempltCodeProc): one build as a code and a name, to
// apply, save or send to chat. Create parameter: TemplatesOpenCode.
enum : uint32_t {
    TEMPLATES_CODE_CHILD_CLOSE = 0,
    TEMPLATES_CODE_CHILD_APPLY = 1,
    TEMPLATES_CODE_CHILD_SAVE = 2,
    TEMPLATES_CODE_CHILD_SEND = 3,
    TEMPLATES_CODE_CHILD_CODE = 4,
    TEMPLATES_CODE_CHILD_NAME = 5,
    TEMPLATES_CODE_CHILD_SUMMARY = 6,
    TEMPLATES_CODE_CHILD_CODE_LABEL = 8,
    TEMPLATES_CODE_CHILD_NAME_LABEL = 9,
};
// The tag of the decoded default name (FRAME_MSG_TEXT).
constexpr uint32_t TEMPLATES_CODE_TEXT_TAG_NAME = 5;
// The longest name the window reads from its name edit.
constexpr uint32_t TEMPLATES_NAME_CHARS = 260;
int TempltCodeProc(const FrameMsgHdr* hdr, void* param, void* out);

// The load window (TempltLoadProc): applies a stored template to the target
// agent. Create parameter: TemplatesOpenLoad (the agent is required).
enum : uint32_t {
    TEMPLATES_LOAD_CHILD_CLOSE = 0,
    TEMPLATES_LOAD_CHILD_LOAD = 1,
    TEMPLATES_LOAD_CHILD_OPEN = 2,
    TEMPLATES_LOAD_CHILD_RELOAD = 3,
    TEMPLATES_LOAD_CHILD_LIST = 4,
    TEMPLATES_LOAD_CHILD_SUMMARY = 5,
    TEMPLATES_LOAD_CHILD_WARNING = 6,
};
int TempltLoadProc(const FrameMsgHdr* hdr, void* param, void* out);

// The save window (TempltSaveProc): stores one build under a typed name.
// Create parameter: TemplatesOpenSave (the record only without an agent).
enum : uint32_t {
    TEMPLATES_SAVE_CHILD_CLOSE = 0,
    TEMPLATES_SAVE_CHILD_OPEN = 1,
    TEMPLATES_SAVE_CHILD_SAVE = 2,
    TEMPLATES_SAVE_CHILD_RELOAD = 3,
    TEMPLATES_SAVE_CHILD_NAME = 4,
    TEMPLATES_SAVE_CHILD_LIST = 5,
    TEMPLATES_SAVE_CHILD_SUMMARY = 6,
    TEMPLATES_SAVE_CHILD_WARNING = 7,
    TEMPLATES_SAVE_CHILD_NAME_LABEL = 8,
};
int TempltSaveProc(const FrameMsgHdr* hdr, void* param, void* out);

// The manage window (TempltManageProc): one tab page per type
// (TemplatesManagePageProc) to delete and rename templates, renaming in a
// modal dialog (TemplatesRenameProc, create parameter: the template id as a
// value). Create parameter: TemplatesOpenManage.
enum : uint32_t {
    TEMPLATES_MANAGE_CHILD_PAGES = 0,
    TEMPLATES_PAGE_CHILD_CLOSE = 0,
    TEMPLATES_PAGE_CHILD_DELETE = 1,
    TEMPLATES_PAGE_CHILD_OPEN = 2,
    TEMPLATES_PAGE_CHILD_RELOAD = 3,
    TEMPLATES_PAGE_CHILD_RENAME = 4,
    TEMPLATES_PAGE_CHILD_LIST = 5,
    TEMPLATES_PAGE_CHILD_RENAME_DIALOG = 6,
    TEMPLATES_RENAME_CHILD_CLOSE = 0,
    TEMPLATES_RENAME_CHILD_RENAME = 1,
    TEMPLATES_RENAME_CHILD_EDIT = 2,
    TEMPLATES_RENAME_CHILD_PROMPT = 3,
};
// What the rename dialog asks its page (notifications).
enum : uint32_t {
    TEMPLATES_RENAME_NOTIFY_GET_PATH = 6,  // out: wchar_t[260]
    TEMPLATES_RENAME_NOTIFY_GET_TYPE = 7,  // out: uint32_t
    TEMPLATES_PAGE_NOTIFY_CLOSE = 6,       // the page asks the window to close
};
constexpr float TEMPLATES_MANAGE_MIN_WIDTH = 370.0f;
constexpr float TEMPLATES_MANAGE_MIN_HEIGHT = 200.0f;
int TempltManageProc(const FrameMsgHdr* hdr, void* param, void* out);
int TemplatesManagePageProc(const FrameMsgHdr* hdr, void* param, void* out);
int TemplatesRenameProc(const FrameMsgHdr* hdr, void* param, void* out);

// The storage menu (TemplatesStorageMenuProc): a drop-down button next to a
// build that lists the template dialogs of its type and target agent.
enum : uint32_t {
    TEMPLATES_MENU_MSG_SET_AGENT = 70,  // param: the agent id as a value
    TEMPLATES_MENU_MSG_SET_TYPE = 71,   // param: the type (at most 2) as a value
    TEMPLATES_MENU_CHILD_DROP = 0,
};
// Entry codes of the menu.
enum : uint32_t {
    TEMPLATES_MENU_ENTRY_CODE = 0,
    TEMPLATES_MENU_ENTRY_LOAD = 1,
    TEMPLATES_MENU_ENTRY_MANAGE = 2,
    TEMPLATES_MENU_ENTRY_SAVE = 3,
};
constexpr uint32_t STORAGE_ICONS = 5;
constexpr float TEMPLATES_MENU_ENTRY_SIZE = 23.0f;
int TemplatesStorageMenuProc(const FrameMsgHdr* hdr, void* param, void* out);
int TemplatesStorageMenuEntryProc(const FrameMsgHdr* hdr, void* param, void* out);
// Adds the entry of a dialog (below GM_INT_TEMPLATES_DIALOGS) to the open
// menu of menuFrame: disabled while the dialog is shown or not available.
void TemplatesStorageMenuAddEntry(uint32_t menuFrame, uint32_t dialog);
