// The party windows' shared controls: the helpers every party window asks
// (the current map, party sizes, names, hero ids, the party-search types),
// the assist button, the henchman and team-agent rows with the member bar
// and the commander button, the party entries with their join panel, and
// the party forming buttons. Game thread only; none takes a lock.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "engine/text/text.h"

// ---------------------------------------------------------------------------
// Roster selections. A row names its member by member type and id; the
// roster keeps one selection and tells every row of it with message 70.

enum : uint32_t {
    PT_MEMBER_HENCHMAN = 2,          // id: the henchman's agent id
    PT_MEMBER_HERO = 3,              // id: the packed hero id (PtPackHeroId)
    MEMBER_TYPE_INVITE_IN = 4,       // id: the inviting party's id
    MEMBER_TYPE_INVITE_OUT = 5,      // id: the invited party's id
    PT_MEMBER_PLAYER = 9,            // id: the player id
    PT_MEMBER_TYPES = 10,
};

struct PtSelection {
    uint32_t memberType;
    uint32_t selected;  // non-zero: the record selects; zero: it deselects
    uint32_t id;
};
static_assert(sizeof(PtSelection) == 12);

// Messages and notifications every roster row shares.
enum : uint32_t {
    PT_ROW_MSG_SELECTION = 70,         // param: const PtSelection*, the roster's selection
    PT_ROW_NOTIFY_SELECT = 7,          // param: const PtSelection*, asks the roster to select
};

// The party-membership UI messages of the party client (the first word is
// the party id, 0 the own party).
struct PtAddressMsg {
    uint32_t partyId;
    const void* entry;  // the party client's record of the member
};
struct PtHeroRemovedMsg {
    uint32_t partyId;
    uint32_t heroAgentId;
    uint32_t ownerPlayerId;
    uint32_t heroId;
};

// ---------------------------------------------------------------------------
// Helpers.

constexpr uint32_t PT_NO_TEXT = 100298;   // the shared text id that means none
constexpr uint32_t PT_SEARCH_TYPE_END = 5;
constexpr uint32_t PT_HERO_HALF_LIMIT = 0xFFFF;  // neither half of a packed hero id reaches it

// The map offers the party forming panels (map flag 0x80000 clear).
bool PtIsFormationMap();
// The map type is one of 0, 1, 4-9, 11, 12, 15 and map flag 0x1000000 is
// clear.
bool PtIsPartyFormationMapType();
// A challenge outpost: map type 4 or 15 while in an outpost.
bool PtIsChallengeOutpost();
// The territory in use is 2.
bool PtIsTerritory2();
// Whether the agent may be invited into the own party: a player character
// that is neither in the own party nor in a party the own party invited; or
// an invitable non-player character that is no henchman of the own party.
// *playerLink (optional) gets the agent's player, 0 for none.
bool PtCanInviteAgent(uint32_t agentId, uint32_t* playerLink = nullptr);
// A team party's coded name, with its number (text 2655) when it has one.
// Game maps only (the mission client asserts it).
const CodedString* PtGetTeamPartyName(uint32_t partyId);
// The name of the party's first player; the empty name when the party has
// no player (a party the server emptied) or the name is not known yet.
const wchar_t* PtGetLeaderName(uint32_t partyId);
// Players + heroes + henchmen + the party's extra member count; without
// the henchmen; the current map's maximum party size (0 without a row).
uint32_t PtGetPartySize(uint32_t partyId);
uint32_t PtGetPartySizeNoHenchmen(uint32_t partyId);
uint32_t PtGetMaxPartySize();
// The party-search type shown at a position (1, 2, 0, 4, 3, then 5 for
// every later position, which ends the walk), its inverse (-1 when the
// type is not shown) and its text (PT_NO_TEXT for any other type).
uint32_t PtSearchTypeOrder(uint32_t position);
int32_t PtSearchTypeIndex(uint32_t type);
uint32_t PtSearchTypeText(uint32_t type);
// The eight party-membership messages, and registering a frame for them in
// that order.
bool PtIsPartyMessage(uint32_t msgId);
void PtRegisterPartyMessages(uint32_t frameId);
// The packed hero id (owner player id << 16 | hero agent id). Both halves
// must be below PT_HERO_HALF_LIMIT (asserted): callers with server values
// use PtTryPackHeroId, which refuses such a pair with a log line naming the
// caller's message.
uint32_t PtPackHeroId(uint32_t playerId, uint32_t heroAgentId);
bool PtTryPackHeroId(uint32_t playerId, uint32_t heroAgentId, uint32_t* packed, const char* what);
void PtUnpackHeroId(uint32_t packed, uint32_t* playerId, uint32_t* heroAgentId);

// ---------------------------------------------------------------------------
// Assist button (a skin over CtlBtnProc): the icon of a called target
// beside a player row; its click notification is the button's own.

enum : uint32_t {
    PT_ASSIST_MSG_GET_RIGHT = 81,  // param: uint32_t* (required), 1 on the right side
    PT_ASSIST_MSG_SET_RIGHT = 82,  // param: the flag as a value
    PT_ASSIST_MSG_SET_ACTIVE = 83, // param: the flag as a value
    PT_ASSIST_KEY_ACTION = 159,    // the key action whose first key the button shows
};
constexpr FrameSize PT_ASSIST_SIZE = {32, 16};
int PtAssistButtonProc(const FrameMsgHdr* hdr, void* param, void* out);
// The icon cell of a state (2 x active + right) and the rectangle the icon
// takes in a button rectangle (a tenth larger on every side while hovered).
uint32_t PtAssistCell(bool active, bool right);
FrameRect PtAssistIconRect(const FrameRect& rect, bool hovered);
// The coded text of the first key bound to the assist action, text 1 (the
// empty text) when none is.
const CodedString* PtAssistKeyText();
// Whether a key text of that many characters is drawn, and its box.
bool PtAssistDrawsKeyText(bool active, uint32_t chars);
FrameRect PtAssistKeyTextBox(bool right);

// ---------------------------------------------------------------------------
// Member bar, henchman and team-agent rows, commander button.

enum : uint32_t {
    PT_MEMBER_BAR_MSG_PRESENT = 71,   // param: 0 dims the bar
    PT_MEMBER_BAR_MSG_SET_ID = 72,    // param: the agent or player id
    PT_MEMBER_BAR_MSG_SELECTED = 73,  // param: the flag
    PT_MEMBER_BAR_NOTIFY_CLICK = 6,   // param: the flag as a value
    PT_ROW_STYLE_DISPLAY_ONLY = 0x1000,
    PT_ROW_STYLE_2000 = 0x2000,
    PT_ROW_STYLE_4000 = 0x4000,
    PT_HENCHMAN_CHILD_BAR = 0,
    PT_TEAM_AGENT_CHILD_BAR = 0,
    PT_TEAM_AGENT_CHILD_COMMANDER = 1,
    PT_TEAM_AGENT_NOTIFY_PET = 6,    // param: the agent id as a value (an ally became a pet)
    PT_COMMANDER_NOTIFY_OPEN = 7,    // the commander button's check and uncheck
    PT_COMMANDER_NOTIFY_CLOSE = 8,
};

// The pet commander windows' open and close requests (the game view
// carries them out; the answers and the number query are the commanders'
// GM_COMMANDER_UI_PET_* broadcasts, gmcommander.h).
enum : uint32_t {
    UI_MSG_PET_COMMANDER_CLOSE = 0x100001AA,  // {agent id}
    UI_MSG_PET_COMMANDER_OPEN = 0x100001AD,   // {agent id}
};

// The member bar's styles for a row's styles.
uint32_t PtMemberBarStyles(uint32_t rowStyles);
int PtMemberBarProc(const FrameMsgHdr* hdr, void* param, void* out);
// Create parameter: the henchman-added message (PtAddressMsg).
int PtHenchmanProc(const FrameMsgHdr* hdr, void* param, void* out);
// Create parameter: the team-agent-added message (PtAddressMsg, the entry
// pointing at the agent id).
int PtTeamAgentProc(const FrameMsgHdr* hdr, void* param, void* out);
int PtAgentCommanderBtnProc(const FrameMsgHdr* hdr, void* param, void* out);
// The colour of the commander button's number: grey while disabled (hover
// or not), yellow while hovered, else white.
uint32_t PtCommanderTextColor(bool enabled, bool hovered);
// The number a pet of the player shows: the player's heroes in the party
// plus its place in the player's pet list (from 1); 0 when it is none of
// the player's pets.
uint32_t PtPetNumber(uint32_t agentId);

// ---------------------------------------------------------------------------
// Player and hero rows.

constexpr uint32_t PT_PLAYER_HERO_SLOTS = 7;
enum : uint32_t {
    PT_PLAYER_CHILD_BAR = 0,
    PT_PLAYER_CHILD_MENU = 1,
    PT_PLAYER_CHILD_ASSIST = 2,
    PT_PLAYER_CHILD_ADD_HERO = 3,
    PT_PLAYER_CHILD_HERO_BASE = 4,  // + hero agent id: the hero rows
    PT_HERO_CHILD_BAR = 0,
    PT_HERO_CHILD_COMMANDER = 1,
    PT_HERO_MSG_SLOT = 72,          // param: the slot index as a value
    PT_PLAYER_MSG_GET_SLOTS = 90,   // out: uint32_t[PT_PLAYER_HERO_SLOTS], the hero agents by slot
    PT_HERO_MSG_GET_SLOT = 90,      // out: int32_t, -1 until set
};
// The hero commanders' open and close requests (the game view carries them
// out) {hero id}.
enum : uint32_t {
    UI_MSG_HERO_COMMANDER_CLOSE = 0x10000197,
    UI_MSG_HERO_COMMANDER_OPEN = 0x10000198,
};
// Create parameter: the player-added message (PtAddressMsg).
int PtPlayerProc(const FrameMsgHdr* hdr, void* param, void* out);
// Whether a player row's assist button belongs on its right: the row's
// centre lies in the left half of the screen or on its middle.
bool PtAssistOnRight(uint32_t rowFrameId);
// Create parameter: the hero-added message (PtAddressMsg).
int PtHeroProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// Party entries and the join panel.

enum : uint32_t {
    PT_ENTRY_CHILD_NAME = 0,
    PT_ENTRY_CHILD_SELECTION = 1,
    PT_ENTRY_CHILD_COUNT = 2,
    PT_ENTRY_STYLE_INCOMING = 0x8000,
    PT_JOIN_CHILD_VIEW = 0,
    PT_JOIN_CHILD_ACCEPT = 1,
    PT_JOIN_CHILD_DECLINE = 2,
    PT_JOIN_NOTIFY_EMPTY = 6,  // param: 1 the panel has invitations, 0 none
};
constexpr uint32_t PT_ENTRY_COLOR_SELECTED = 0xFFFFEAB8;
constexpr uint32_t PT_ENTRY_COLOR_NORMAL = 0xFFF0F0F0;

// The game view's selection request (0x100000B2).
constexpr uint32_t UI_MSG_GAME_SELECT_PLAYER = 0x100000B2;
enum : uint32_t {
    UI_GAME_SELECT_FLAG_DBL_CLICK = 1,
    UI_GAME_SELECT_FLAG_DUE_TO_CLICK = 2,
    UI_GAME_SELECT_FLAG_NO_INTERACT = 4,
};
struct UiMsgGameSelect {
    uint32_t flags;
    uint32_t id;
};

// The agent view's target broadcast {target agent id, ...}.
constexpr uint32_t PT_UI_TARGET_CHANGED = 0x10000020;

// Create parameter: the other party's id as a value (non-zero).
int PtPartyEntryProc(const FrameMsgHdr* hdr, void* param, void* out);
// The coded tooltip text of a party: its players with their heroes, then
// its henchmen, one line each.
const CodedString* PtPartyEntryTipText(uint32_t partyId, TextWordArray* buffer);
int PtJoinPanelProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// Roster (the incoming-invitations roster of the join panel).

enum : uint32_t {
    ROSTER_STYLE_INCOMING_INVITES_ONLY = 0x8000,
    PT_ROSTER_MSG_GET_SELECTION = 70,  // out: PtSelection
    PT_ROSTER_MSG_GET_CHANGED = 71,    // out: uint32_t, cleared on reading
    PT_ROSTER_CHILD_INVITES_IN = 2,
    PT_ROSTER_NOTIFY_COUNT = 6,        // param: 1 the first counted row came, 0 the last went
    PT_ROSTER_NOTIFY_SELECTION = 7,    // param: const PtSelection*
};
// Create parameter: the party id shown as a value (0 the own party).
int PtRosterProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// Party buttons.

enum : uint32_t {
    PT_ACTION_KICK = 0,
    PT_ACTION_LEAVE = 1,
    PT_ACTION_UNUSED = 2,
    PT_ACTION_SEARCH = 3,
    PARTY_BUTTON_TYPES = 4,
    PT_ACTION_MSG_SELECTION = 81,  // param: const PtSelection*
    PT_BUTTON_MSG_ACTIVATE = 82,   // activates as a click does
    PT_BUTTON_NOTIFY_CLICK = 9,
    PT_BUTTON_NOTIFY_REFIT = 10,
    PT_MODE_NORMAL = 0,
    PT_MODE_HARD = 1,
    PT_HARD_MODE_CHILD_HARD = 0,
    PT_HARD_MODE_CHILD_NORMAL = 1,
    PT_HARD_MODE_CHILD_CAPTION = 2,
    PT_HARD_MODE_MSG_UPDATE = 70,
    PT_HEROES_ALL = 38,            // CharCliHeroKick's "all heroes"
};

// The broadcasts of the party search's open state and of its toggle, and
// the unused button's broadcast.
enum : uint32_t {
    UI_MSG_PARTY_SEARCH_CLOSED = 0x100001A5,
    UI_MSG_PARTY_SEARCH_OPENED = 0x100001A7,
    UI_MSG_PARTY_SEARCH_TOGGLE = 0x100001A8,
    UI_MSG_PARTY_BUTTON_UNUSED = 0x1000019F,
};

// Create parameter: the type as a value (below PARTY_BUTTON_TYPES).
int PtActionButtonProc(const FrameMsgHdr* hdr, void* param, void* out);
// Create parameter: the mode as a value.
int PtModeButtonProc(const FrameMsgHdr* hdr, void* param, void* out);
int PtHardModeProc(const FrameMsgHdr* hdr, void* param, void* out);
int PtInviteButtonProc(const FrameMsgHdr* hdr, void* param, void* out);
int PtMemberMenuIconProc(const FrameMsgHdr* hdr, void* param, void* out);

// The kick button's enabled state and tooltip text for a selection.
struct PtKickState {
    bool shown;
    bool enabled;
    uint32_t tipText;
};
PtKickState PtKickStateFor(const PtSelection& selection, bool locked, bool canForm, uint32_t playerId);
// The mode button's image cell and the invite button's.
uint32_t PtModeButtonCell(uint32_t mode, bool hardMode, bool canForm, bool locked);
uint32_t PtInviteButtonCell(bool enabled, bool pressed);
