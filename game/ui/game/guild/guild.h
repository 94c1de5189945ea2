// The guild window: the transactions that carry every change the window asks
// of the server (guildtransaction), the window's context that keeps the page
// and collapse state between openings (guildcontext), the window and its
// navigation frame (guildwnd) and the invitations (guildinvitation). Game
// thread only.
#pragma once

#include <cstdint>

#include "base/rtl/time.h"
#include "engine/frame/frame.h"
#include "engine/text/text.h"
#include "game/guild/guildcli.h"

// ---------------------------------------------------------------------------
// Transactions.

// Transaction types, named by what starts them; the request each one sends
// and the rank it needs are the guild client's (game/guild/guildcli.h).
enum : uint32_t {
    TRANSACTION_NONE = 0,
    GUILD_TRANSACTION_MAKE_LEADER = 1,        // member menu, officer target: request 177
    GUILD_TRANSACTION_DEMOTE = 2,             // member menu, leader on member or officer: 178
    GUILD_TRANSACTION_LEADER_LEAVE = 3,       // own menu entry of the leader: 185
    GUILD_TRANSACTION_ACCEPT_INVITE = 4,      // alliance or guest invitation list: 180
    GUILD_TRANSACTION_ACCEPT_MEMBERSHIP = 5,  // member invitation list: 180
    GUILD_TRANSACTION_INVITE_GUILD = 6,       // guild invite editor: 179 kind 0
    GUILD_TRANSACTION_DECLINE_INVITE = 7,     // alliance or guest invitation list: 181
    GUILD_TRANSACTION_DECLINE_MEMBERSHIP = 8, // member invitation list: 181
    GUILD_TRANSACTION_INVITE_MEMBER = 9,      // member invite editor: 179 kind 1
    GUILD_TRANSACTION_INVITE_GUEST = 10,      // guest invite editor: 179 kind 2
    GUILD_TRANSACTION_CANCEL_INVITE = 11,     // member menu, invited target: 182
    GUILD_TRANSACTION_ALLIANCE_REMOVE = 12,   // alliance page, other guild: 183
    GUILD_TRANSACTION_KICK = 13,              // member menu, lower rank: 184
    GUILD_TRANSACTION_ALLIANCE_LEAVE = 14,    // alliance page, own guild: 186
    GUILD_TRANSACTION_LEAVE = 15,             // own menu entry of a member or officer: 185
    GUILD_TRANSACTION_PROMOTE = 16,           // member menu, member target: 187
    GUILD_TRANSACTION_CANCEL_ALLIANCE = 17,   // alliance page, pending guild: 189 kind 0
    GUILD_TRANSACTION_REMOVE_GUEST = 18,      // member menu, guest target: 189 kind 2
    TRANSACTIONS = 19,
};

// Result codes the client itself gives (the others are the server's).
enum : uint32_t {
    GUILD_TRANSACTION_RESULT_OK = 0,
    GUILD_TRANSACTION_RESULT_NO_INVITE = 17,
    GUILD_TRANSACTION_RESULT_RANK = 25,
};

// What a transaction acts on: a name (members, players, guilds), an
// invitation id or a guild index (index). Types 3, 14 and 15 take none.
struct GuildTransactionOperand {
    const wchar_t* name;
    uint32_t index;
};

// The manager lives as long as the guild window whose frame is given: the
// error boxes open under that frame. Asserts "!s_transactionMgr".
void GuildTransactionMgrCreate(uint32_t frame);
// Drops every pending transaction (a later result finds nothing).
void GuildTransactionMgrDestroy();
// Numbers the transaction, keeps it with name (up to 32 characters; null for
// none) for the texts and hands the operand with the id as the cookie to the
// guild client. Returns the id while it is pending, 0 when the guild client
// answered it at once (a refused rank or a missing invitation).
uint32_t GuildTransactionStart(uint32_t type, const GuildTransactionOperand* operand,
                               const wchar_t* name);
// GUILD_MSG_RESULT {transaction id, result}: a chat line on success, an
// error box on failure; an id that is not pending is ignored.
void GuildTransactionComplete(uint32_t transactionId, uint32_t result);
// Whether a transaction is pending under that id.
bool GuildTransactionIsPending(uint32_t transactionId);

// ---------------------------------------------------------------------------
// The context: what the window keeps between openings (it lives as long as
// the game view).

struct GuildContext {
    uint32_t selectedPage;       // the page shown last (GUILD_PAGE_*)
    uint32_t allianceCollapsed;  // bit c: alliance category c collapsed
    uint32_t memberCollapsed;    // bit r: member category r collapsed
};

// Asserts "!s_context".
void GuildContextCreate();
void GuildContextDestroy();
// Zeroes the fields; asserts "s_context" (so does GuildContextGet).
void GuildContextReset();
GuildContext* GuildContextGet();

// ---------------------------------------------------------------------------
// The window.

// Pages in tab order.
enum : uint32_t {
    GUILD_PAGE_ROSTER = 0,
    GUILD_PAGE_STATUS = 1,
    GUILD_PAGE_INVITATIONS = 2,
    GUILD_PAGE_ALLIANCE = 3,
    GUILD_PAGES = 4,
};

// The level from which a guild has a hall to travel to.
constexpr uint32_t GUILD_TRAVEL_LEVEL = 40;

// The world the travel button looks at: the played map's when observing,
// else the current map's.
uint32_t GuildTravelWorld();
// The travel button of a guild of that level is shown.
bool GuildTravelButtonShown(uint32_t level);
// Its text: 512 on a map of type 4 while the own guild lacks flag bit 2,
// else 511.
uint32_t GuildTravelButtonText();
// The click: UI_MSG_TRAVEL_GUILD with the own guild's key, or
// UI_MSG_TRAVEL_GUILD_PLAIN on a map of type 4 while the own guild lacks flag
// bit 2.
void GuildTravelBroadcast();
// The coded status line of the own guild (text 31242).
const CodedString* GuildStatusLineEncode();

// The window (the floating dialog of the game view; its child 0 is the
// navigation frame, or the invitations frame for a player without a guild,
// and only once the guild data are ready), the navigation frame and the
// invitations frame: frame procedures.
int GuildProc(const FrameMsgHdr* hdr, void* param, void* out);
int GuildNavProc(const FrameMsgHdr* hdr, void* param, void* out);
int GuildUnguildedProc(const FrameMsgHdr* hdr, void* param, void* out);
// An invitation list; the create parameter is its kind (const uint32_t*).
int GuildInvitationListProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// Invitations.

// Invitation kinds.
enum : uint32_t {
    GUILD_INVITE_ALLIANCE = 0,
    GUILD_INVITE_GUEST = 1,
    GUILD_INVITE_MEMBER = 2,
};

// The time a guest invitation has left, as text 519 (hours, rounded up) or
// 520 (minutes).
const CodedString* GuildInviteTimeLeftText(const GuildInvite& invite, uint32_t nowMs);
// Minutes left of a guest invitation (480 after it was sent).
uint32_t GuildInviteMinutesLeft(const GuildInvite& invite, uint32_t nowMs);

// The state of an invitation list's buttons and its form.
struct GuildInvitationButtons {
    bool acceptShown;
    bool acceptEnabled;
    bool declineShown;
    bool declineEnabled;
    const char* form;
};
// rowPending: the selected row's pending transaction (0 none); ignored
// without a selected row.
GuildInvitationButtons GuildInvitationButtonsGet(uint32_t kind, bool rowSelected,
                                                 uint32_t rowPending,
                                                 uint32_t acceptTransactionId);
// The fields of an invitation as the window reads them: the guild client's
// value a is the packed date, value b the minutes already elapsed when it
// arrived. The guild client keeps no travel flag: every invitation reads 0.
uint32_t GuildInviteDate(const GuildInvite& invite);
uint32_t GuildInviteElapsedMinutes(const GuildInvite& invite);
uint32_t GuildInviteFlag(const GuildInvite& invite);
// Accept of an invitation: with flag 1 it travels to the inviting guild (0
// returned, no transaction); otherwise it starts transaction 5 (kind 2) or 4
// and returns its id (0 when already answered).
uint32_t GuildInvitationAccept(const GuildInvite& invite, uint32_t flag);
// Decline: transaction 8 (kind 2) or 7.
uint32_t GuildInvitationDecline(const GuildInvite& invite);

// Invite types of the invite editor (the kind of request 179).
enum : uint32_t {
    GUILD_INVITE_TYPE_GUILD = 0,
    GUILD_INVITE_TYPE_MEMBER = 1,
    GUILD_INVITE_TYPE_GUEST = 2,
    GUILD_INVITE_TYPES = 3,
};
struct GuildInviteDef {
    uint32_t goldCost;
    uint32_t noGoldText;
    uint32_t nameChars;
    uint32_t hintText;
    uint32_t transaction;
    uint32_t confirmText;
};
// Asserts "(unsigned)inviteType < arrsize(s_inviteDef)".
const GuildInviteDef& GuildInviteGetDef(uint32_t inviteType);
// What the invite button does with that much gold: refuse (the error text),
// confirm (the confirmation text) or send at once (no text).
enum GuildInviteStep : uint32_t {
    GUILD_INVITE_STEP_NO_GOLD,
    GUILD_INVITE_STEP_CONFIRM,
    GUILD_INVITE_STEP_SEND,
};
GuildInviteStep GuildInviteCheck(uint32_t inviteType, uint32_t gold, const wchar_t* name,
                                 const CodedString** text);
// Starts the type's transaction with the name cut to the type's length.
uint32_t GuildInviteSend(uint32_t inviteType, const wchar_t* name);
// The invite editor; the create parameter is its invite type (const
// uint32_t*).
int GuildInviteEditProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The roster (guildroster): the members grouped by rank.

// The roster's reading of the guild client's member record, in one place:
// the shown name is displayName, the inviter secondName, the packed joining
// (or invitation) date memberValue, the online state status (0 offline,
// 1-3 online states; any other value counts as online and shows no text),
// the minutes since last seen at the record's arrival statusValue (0 none)
// and that arrival's time stamp statusTime (ms of the guild client's clock).
const wchar_t* GuildMemberShownName(const GuildMember& member);
const wchar_t* GuildMemberInviter(const GuildMember& member);
uint32_t GuildMemberDate(const GuildMember& member);
uint32_t GuildMemberOnlineState(const GuildMember& member);
bool GuildMemberIsOnline(const GuildMember& member);
uint32_t GuildMemberLastSeenMinutes(const GuildMember& member);
uint32_t GuildMemberArrivalMs(const GuildMember& member);
// The player's own row: its shown name is the player's name.
bool GuildMemberIsPlayer(const GuildMember& member);

// Guild ranks.
enum : uint32_t {
    GUILD_RANK_NONE = 0,
    GUILD_RANK_GUEST = 1,
    GUILD_RANK_INVITED = 2,
    GUILD_RANK_MEMBER = 3,
    GUILD_RANK_OFFICER = 4,
    GUILD_RANK_LEADER = 5,
};

// Where a rank's category goes in the roster (leader first, unknown ranks
// last) and its heading (0 for a rank without one).
uint32_t GuildMemberCategorySort(uint32_t rank);
uint32_t GuildMemberHeadingText(uint32_t rank);
// The text of an online state; 100298 (no text) outside 0-3.
uint32_t GuildMemberOnlineText(uint32_t state);
// The time since the member was last seen, in its largest unit.
TimeUnitCount GuildMemberElapsed(const GuildMember& member, uint32_t nowMs);
// Whether member a goes after member b in a category: online first, then
// offline members with a last-seen time, more recent (smaller unit, then
// smaller count) first, then the rest; ties by shown name.
bool GuildMemberIsAfter(const GuildMember& a, const GuildMember& b, uint32_t nowMs);

// What a state column shows: the online state, or for an offline member the
// (unit, count) of its elapsed time ((1, 0) without a last-seen time).
struct GuildMemberShown {
    uint32_t online;  // the online state
    uint32_t unit;
    uint32_t count;
};
GuildMemberShown GuildMemberShownGet(const GuildMember& member, uint32_t nowMs);
// Whether the state column must be drawn again: forced, another online
// state, or an offline member's unit or count changed.
bool GuildMemberStateNeedsRedraw(const GuildMemberShown& last, const GuildMemberShown& now, bool forced);
// The state column's text and the colour of it and the name.
const CodedString* GuildMemberStateText(const GuildMemberShown& shown, uint32_t* colour);

// A member menu entry: actions are the transaction types, and 19 the private
// chat.
constexpr uint32_t GUILD_ACTION_PRIVATE_CHAT = 19;
struct GuildMenuEntry {
    uint32_t section;
    uint32_t action;
    uint32_t text;
    bool named;  // the text takes a name as parameter 7 (the shown name, or the guild's for action 3)
    bool enabled;
};
struct GuildMenu {
    GuildMenuEntry entries[8];
    uint32_t count;
};
// The entries the player gets on that member's menu.
GuildMenu GuildMemberMenuBuild(const GuildMember& target);
// The player's guild leads an alliance that holds another guild.
bool GuildLeadsAllianceWithOthers();
// The menu button is enabled: an online member, a lower rank to an officer or
// leader, or the player's own row.
bool GuildMemberMenuEnabled(const GuildMember& member);
// The confirmation text of an action (0: the action starts at once) and
// whether it takes the member's shown name.
uint32_t GuildMemberConfirmText(uint32_t action, bool* named);
// Starts the action's transaction for the member (3 and 15: the own guild's
// name only); the transaction id or 0.
uint32_t GuildMemberStartAction(uint32_t action, const GuildMember& member);

// The coded title of a member category.
const CodedString* GuildMemberCategoryTitle(uint32_t rank, uint32_t members, uint32_t online);
// The status line of categories 1 and 2 (0: none).
uint32_t GuildMemberCategoryStatusText(uint32_t rank);
// The invite editor of categories 1 and 2 (GUILD_INVITE_TYPES: none).
uint32_t GuildMemberCategoryEditor(uint32_t rank);
// Categories 1 and 2 are kept even when empty.
bool GuildRosterShowsGuestGroups();
// The lines of a member's tool tip (coded texts; null where a line is not
// shown).
enum : uint32_t { GUILD_TIP_LINES = 6 };
void GuildMemberTipLines(const GuildMember& member, uint32_t nowMs, const CodedString* lines[GUILD_TIP_LINES],
                         TextWordArray storage[GUILD_TIP_LINES]);

// The roster page, its member list, a category (create parameter: the rank,
// const uint32_t*), a row (create parameter: const GuildMember*) and a
// row's tip (create parameter: the member id, const uint32_t*).
int GuildRosterProc(const FrameMsgHdr* hdr, void* param, void* out);
int GuildMemberListProc(const FrameMsgHdr* hdr, void* param, void* out);
int GuildMemberCategoryProc(const FrameMsgHdr* hdr, void* param, void* out);
int GuildMemberProc(const FrameMsgHdr* hdr, void* param, void* out);
int GuildMemberTipProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The alliance page (guildalliance).

// Alliance states of a guild.
enum : uint32_t {
    GUILD_ALLIANCE_INVITED = 1,
    GUILD_ALLIANCE_MEMBER = 2,
    GUILD_ALLIANCE_LEADING = 3,
};
// The page's buttons by child code.
enum : uint32_t {
    GUILD_ALLIANCE_BTN_REMOVE = 3,   // action 12
    GUILD_ALLIANCE_BTN_LEAVE = 4,    // action 14
    GUILD_ALLIANCE_BTN_REQUEST = 5,  // the plain travel request
    GUILD_ALLIANCE_BTN_CANCEL = 6,   // action 17
    GUILD_ALLIANCE_BTN_TRAVEL = 7,   // travel to the selected guild
    GUILD_ALLIANCE_BTN_END = 8,
};
struct GuildAllianceView {
    uint32_t selected;     // guild index, 0 none
    bool own;              // the selection is the own guild
    uint32_t state;        // its alliance state
    uint32_t level;        // its level
    bool leader;           // the player is the alliance leader
    int32_t ownRank;
    bool pending;          // a transaction of the page is pending
    bool requestExists;    // button 5 was created
    bool travelExists;     // button 7 was created
};
struct GuildAllianceButtons {
    bool shown[GUILD_ALLIANCE_BTN_END];
    bool enabled[GUILD_ALLIANCE_BTN_END];
};
GuildAllianceButtons GuildAllianceButtonsGet(const GuildAllianceView& view);
// The view of the guild client's state for a selection.
GuildAllianceView GuildAllianceViewGet(uint32_t selected, uint32_t transactionId, bool requestExists,
                                       bool travelExists);
// The title of an alliance category: its state's text, or the counted text
// for two or more guilds.
const CodedString* GuildAllianceCategoryTitle(uint32_t state, uint32_t guilds);
// The status line of the invited guilds (0 none) and whether they carry
// the guild invite editor.
uint32_t GuildAllianceStatusText();
bool GuildAllianceEditorShown();
// The confirmation text of an alliance action.
const CodedString* GuildAllianceConfirmText(uint32_t action, uint32_t guild);
// Starts the action for the selected guild; the transaction id or 0.
uint32_t GuildAllianceStartAction(uint32_t action, uint32_t guild);

int GuildAllianceProc(const FrameMsgHdr* hdr, void* param, void* out);
int GuildAllianceListProc(const FrameMsgHdr* hdr, void* param, void* out);
int GuildAllianceCategoryProc(const FrameMsgHdr* hdr, void* param, void* out);
int GuildAllianceMemberProc(const FrameMsgHdr* hdr, void* param, void* out);

// ---------------------------------------------------------------------------
// The status page (guildstatus): message of the day and history.

struct GuildMotdButtons {
    bool shown;  // Edit, Cancel and Submit
    bool editEnabled;
    bool cancelEnabled;
    bool submitEnabled;
};
GuildMotdButtons GuildMotdButtonsGet(int32_t ownRank, bool editing);
// The author line: text 579 with the author, or the empty text.
const CodedString* GuildMotdAuthorLine(const wchar_t* author);

int GuildStatusProc(const FrameMsgHdr* hdr, void* param, void* out);
int GuildMotdProc(const FrameMsgHdr* hdr, void* param, void* out);
int GuildHistoryProc(const FrameMsgHdr* hdr, void* param, void* out);
