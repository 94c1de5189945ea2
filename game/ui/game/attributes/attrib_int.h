// Inside the character sheet: the procedures of its rows and panels, their
// child codes and messages, and the seams its tests use.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictlinstance.h"
#include "game/ui/game/attributes/attrib.h"

// The UI broadcasts the sheet follows that no client header names.
enum : uint32_t {
    ATTRIB_MSG_CHAR_VALUES = 0x1000001D,  // {agent, primary, secondary}: the agent view's professions
    ATTRIB_MSG_MAP_UNLOCKED_FEATURE = 549,  // the feature bit of CHAR_MSG_MISSION_MARK that concerns the account tab
};

// Children of the window.
enum : uint32_t {
    ATTRIB_FRAME_CHILD_STATS = 0,
    ATTRIB_FRAME_CHILD_DOLL = 1,
    ATTRIB_FRAME_CHILD_TABS = 2,
    ATTRIB_FRAME_CHILD_NAME = 3,
    ATTRIB_FRAME_CHILD_PROFESSION = 4,
};
// Tab codes.
enum : int32_t {
    ATTRIB_TAB_ACCOUNT = 0,
    ATTRIB_TAB_FACTIONS = 1,
    ATTRIB_TAB_TITLES = 2,
};
// The remembered tab back to the first opening's (the account tab).
void AttribFrameResetLastTab();
// Seams of the window's tests. dollProc: the procedure of child 1 in place
// of the agent doll (which needs the composite data). Null: none.
struct AttribTestHooks {
    FrameProc dollProc;
};
void AttribSetTestHooks(const AttribTestHooks* hooks);

// The experience panel (child 0 of the window): child 0 the bar, 1 and 2
// the statistics 9 and 13.
enum : uint32_t {
    ATTRIB_STATS_CHILD_BAR = 0,
    ATTRIB_STATS_CHILD_STAT_9 = 1,
    ATTRIB_STATS_CHILD_STAT_13 = 2,
};
int AttribStatsProc(const FrameMsgHdr* hdr, void* param, void* out);
// The experience tip's text for the current experience.
const CodedString* AttribExperienceTipText();

// The account tab's page: child 1 the account name, 2 the account text, 4
// the tournament panel.
enum : uint32_t {
    ATTRIB_ACCOUNT_CHILD_NAME = 1,
    ATTRIB_ACCOUNT_CHILD_TEXT = 2,
    ATTRIB_ACCOUNT_CHILD_TOURNAMENT = 4,
};
int AttribAccountTabProc(const FrameMsgHdr* hdr, void* param, void* out);
// Create parameter: const uint32_t*, 0 or 1.
int AttribTournamentPanelProc(const FrameMsgHdr* hdr, void* param, void* out);

// The attribute list: child 0 the scroll view over the rows; a row's item
// code is its attribute id.
enum : uint32_t {
    ATTRIB_LIST_CHILD_VIEW = 0,
    ATTRIB_ROW_CHILD_DEC = 0,
    ATTRIB_ROW_CHILD_INC = 1,
    ATTRIB_ROW_CHILD_LEVEL = 2,
    ATTRIB_ROW_CHILD_NAME = 3,
    ATTRIB_BUTTON_CHILD_BTN = 0,  // the engine button inside a level button
    ATTRIB_LEVEL_CHILD_TEXT = 0,
};
// Create parameter of rows, buttons and the level.
struct AttribRowParam {
    uint32_t agent;
    uint32_t attrib;
};
int AttribListRowProc(const FrameMsgHdr* hdr, void* param, void* out);
int AttribDecButtonProc(const FrameMsgHdr* hdr, void* param, void* out);
int AttribIncButtonProc(const FrameMsgHdr* hdr, void* param, void* out);
int AttribButtonSkinProc(const FrameMsgHdr* hdr, void* param, void* out);
int AttribLevelProc(const FrameMsgHdr* hdr, void* param, void* out);
// The level's colours.
enum : uint32_t {
    ATTRIB_LEVEL_COLOR_BELOW = 0xFFE65046,
    ATTRIB_LEVEL_COLOR_ABOVE = 0xFF4BB3F6,
    ATTRIB_LEVEL_COLOR_EQUAL = 0xFFF0F0F0,
};
uint32_t AttribLevelColor(int32_t level, int32_t rank);
// The list's page (the frame list of rows).
uint32_t AttribListGetPage(uint32_t listFrameId);

// Factions: four rows, item code = faction.
constexpr uint32_t ATTRIB_FACTIONS = 4;
enum : uint32_t {
    ATTRIB_FACTIONS_CHILD_VIEW = 0,
    ATTRIB_FACTION_CHILD_SEPARATOR = 0,
    ATTRIB_FACTION_CHILD_ICON = 1,
    ATTRIB_FACTION_CHILD_BAR = 2,
    ATTRIB_FACTION_CHILD_NAME = 3,
};
// Row flags (message 70).
enum : uint32_t {
    ATTRIB_ROW_MSG_SET_FLAGS = 70,
    ATTRIB_ROW_MSG_GET_FLAGS = 71,  // out: uint32_t
    ATTRIB_ROW_FLAG_FIRST = 0x1,
    ATTRIB_ROW_FLAG_LAST = 0x2,
};
// A row of the factions and titles tabs: a gap above it unless it is the
// first shown row, a gap and a half-transparent separator (its child of
// the given code) below it unless it is the last.
class AttribSeparatedRow : public UiCtlInstance {
public:
    uint32_t m_flags = 0;
    // Creates or destroys the separator.
    void SetSeparator(bool present);
    // Message 70: a change of the last-row bit creates or destroys the
    // separator, a change of either bit re-measures the row.
    void SetFlags(uint32_t flags);

protected:
    explicit AttribSeparatedRow(uint32_t separatorCode) : m_separatorCode(separatorCode) {}
    uint32_t m_separatorCode;
};
// Messages 70 and 71 of a separated row; true when the message was one.
bool AttribSeparatedRowMessage(const FrameMsgHdr* hdr, void* param, void* out);
// Sends every row of a tab's frame list its flags: 0 when hidden, else the
// first and last shown rows marked.
void AttribRowsMarkEnds(uint32_t page);
// Stacks the shown children of the codes from the top (a gap below each)
// at the width, or only measures them; the height they take.
float AttribStackChildren(uint32_t frameId, const uint32_t* codes, unsigned count, float width, float top,
                          bool place, float gap);
struct AttribFactionInfo {
    uint32_t currentStat;
    uint32_t totalStat;
    uint32_t tipText;
    uint32_t iconFileId;
};
const AttribFactionInfo* AttribFactionGet(uint32_t faction);  // below ATTRIB_FACTIONS
int AttribFactionRowProc(const FrameMsgHdr* hdr, void* param, void* out);
const CodedString* AttribFactionTipText(uint32_t faction);
uint32_t AttribFactionsGetPage(uint32_t tabFrameId);

// Titles: one row per title with points, item code = title index.
enum : uint32_t {
    ATTRIB_TITLES_CHILD_VIEW = 0,
    ATTRIB_TITLE_CHILD_CHECK = 0,
    ATTRIB_TITLE_CHILD_SEPARATOR = 1,
    ATTRIB_TITLE_CHILD_BAR = 2,
    ATTRIB_TITLE_CHILD_NAME = 3,
};
// The words of a title record (CharCliTitleGet).
enum : uint32_t {
    ATTRIB_TITLE_WORD_FLAGS = 0,
    ATTRIB_TITLE_WORD_POINTS = 1,
    ATTRIB_TITLE_WORD_TRACK = 2,
    ATTRIB_TITLE_WORD_RANK_START = 3,
    ATTRIB_TITLE_WORD_NEXT_TRACK = 4,
    ATTRIB_TITLE_WORD_NEXT_THRESHOLD = 5,
    ATTRIB_TITLE_WORD_LOWEST_DISPLAYABLE = 7,
};
// The bar of a title: maximum and value.
struct AttribTitleBar {
    uint32_t maximum;
    uint32_t value;
};
AttribTitleBar AttribTitleGetBar(const uint32_t* words);
// Non-zero when title a belongs after title b (for CtlFrameListSort only:
// equal fractions answer "after" both ways).
int AttribTitleCompareTitles(uint32_t titleA, uint32_t titleB);
int AttribTitleRowProc(const FrameMsgHdr* hdr, void* param, void* out);
void AttribTitleTipText(uint32_t title, TArray<wchar_t>* text);
uint32_t AttribTitlesGetPage(uint32_t tabFrameId);

// The create parameter of a UI_CTL instance's create message.
inline const void* AttribCreateParam(const void* data) {
    return data ? *static_cast<void* const*>(data) : nullptr;
}
