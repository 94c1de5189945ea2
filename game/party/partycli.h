// The party client: every party the game server tells of (the own party and
// the others of the instance, with players, heroes, henchmen and minions),
// the party battles, invitations, called targets and the party search, kept
// in step with the game server over the party protocol (client messages
// 150-176, server messages 433-484). Game thread only. A party argument is a
// party id; 0 means the player's own party.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/text/text.h"

constexpr uint32_t PARTY_HENCHMAN_NAME_CHARS = 20;
constexpr uint32_t PARTY_BATTLE_NAME_CHARS = 32;
constexpr uint32_t PARTY_INVITE_NAME_CHARS = 20;
constexpr uint32_t PARTY_JOIN_TEXT_CHARS = 64;
constexpr uint32_t PARTY_NOTICE_CHARS = 122;
constexpr uint32_t PARTY_BATTLE_SLOTS = 20;
constexpr uint32_t PARTY_TRAVEL_KEY_BYTES = 16;
constexpr uint32_t PARTY_NO_MAP = 877;

// Result codes the client itself uses; 0-79 are the server's.
enum : uint32_t {
    PARTY_RESULT_BUSY = 2,
    PARTY_RESULT_NOT_NOW = 42,
    PARTY_RESULT_NOT_FOR_PLAYER = 55,
    PARTY_RESULT_ALLOWED = 80,
    PARTY_RESULT_CODES = 80,
    PARTY_NOTICE_CODES = 8,
};

// Party state flags.
enum : uint32_t {
    PARTY_STATE_START_PENDING = 1u << 0,
    PARTY_STATE_MISSION_PENDING = 1u << 1,
    PARTY_STATE_JOIN_PENDING = 1u << 2,
    PARTY_STATE_NOTICE = 1u << 3,
    PARTY_STATE_HARD_MODE = 1u << 4,
    PARTY_STATE_REDIRECT = 1u << 5,
    PARTY_STATE_SEARCH = 1u << 6,
    PARTY_STATE_CAN_FORM = 1u << 7,
    PARTY_STATE_OBSERVE_READY = 1u << 8,
    PARTY_STATE_PENDING = 7,
};

// UI messages (FrameBroadcastMessage).
enum : uint32_t {
    PARTY_MSG_OWN_SET = 0x10000112,
    PARTY_MSG_CALL = 0x10000113,
    PARTY_MSG_BATTLES = 0x10000114,
    PARTY_MSG_START_RESULT = 0x10000115,
    PARTY_MSG_SEARCH_MODE = 0x10000116,
    PARTY_MSG_RESULT = 0x10000117,
    PARTY_MSG_HARD_MODE = 0x10000118,
    PARTY_MSG_HENCHMAN_ADD = 0x10000119,
    PARTY_MSG_HENCHMAN_REMOVE = 0x1000011a,
    PARTY_MSG_HENCHMEN_CLEAR = 0x1000011b,
    PARTY_MSG_HERO_ADD = 0x1000011c,
    PARTY_MSG_HERO_REMOVE = 0x1000011d,
    PARTY_MSG_INVITE_LINKED = 0x1000011e,
    PARTY_MSG_REQUEST_LINKED = 0x1000011f,
    PARTY_MSG_CAN_FORM = 0x10000120,
    PARTY_MSG_PLAYER_ADD = 0x10000121,
    PARTY_MSG_PLAYER_FLAG0_SET = 0x10000122,
    PARTY_MSG_PLAYER_FLAG2_CLEAR = 0x10000123,
    PARTY_MSG_PLAYER_FLAG0_CLEAR = 0x10000124,
    PARTY_MSG_PLAYER_FLAG2_SET = 0x10000125,
    PARTY_MSG_PLAYER_REMOVE = 0x10000126,
    PARTY_MSG_PLAYER_MARK = 0x10000127,
    PARTY_MSG_LOCK = 0x10000128,
    PARTY_MSG_OBSERVE_READY = 0x10000129,
    PARTY_MSG_MISSION_RESULT = 0x1000012a,
    PARTY_MSG_NOTICE = 0x1000012b,
    // Message 467: the mission client's notice {coded text address}.
    PARTY_MSG_MISSION_NOTICE = 0x100000a8,
    PARTY_MSG_OPTIONS = 0x1000012c,
    PARTY_MSG_REDIRECT = 0x1000012d,
    PARTY_MSG_ENTRY = 0x1000012e,
    PARTY_MSG_UNLINKED = 0x1000012f,
    PARTY_MSG_VALUE = 0x10000130,
    PARTY_MSG_SEARCH_ADD = 0x10000131,
    PARTY_MSG_SEARCH_OWN = 0x10000132,
    PARTY_MSG_SEARCH_REMOVE = 0x10000133,
    PARTY_MSG_SEARCH_CHANGE = 0x10000134,
    PARTY_MSG_SEARCH_INCOMING = 0x10000135,
    PARTY_MSG_SEARCH_CLEARED = 0x10000136,
    PARTY_MSG_SEARCH_OUTGOING = 0x10000137,
    PARTY_MSG_JOIN_RESULT = 0x10000138,
    PARTY_MSG_MINION_ADD = 0x10000139,
    PARTY_MSG_MINION_REMOVE = 0x1000013a,
    PARTY_MSG_NOTICE_CODE = 0x1000013c,
};

struct PartyPlayer {
    uint32_t playerId;
    uint32_t calledTarget;  // agent id, 0 = none
    uint32_t flags;         // bit 0 (461/462), bit 1 (464), bit 2 (460/459)
};

struct PartyHenchman {
    uint32_t agentId;
    wchar_t name[PARTY_HENCHMAN_NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
};

struct PartyHero {
    uint32_t agentId;
    uint32_t ownerPlayerId;
    uint32_t valueA;
    uint32_t zero1;
    uint32_t zero2;
    uint32_t valueB;
};

enum : uint32_t {
    PARTY_MEMBER_PLAYER = 0,
    PARTY_MEMBER_AGENT = 1,
};

struct PartyMember {
    uint32_t position;
    uint32_t kind;  // PARTY_MEMBER_*
    uint32_t id;    // player id or agent id
};

struct PartyBattle {
    uint32_t index;
    uint32_t type;
    wchar_t name[PARTY_BATTLE_NAME_CHARS];
    uint32_t value1;
    uint32_t value2;
    uint32_t eventId;
};

// ---------------------------------------------------------------------------
// Queries.

uint32_t PartyCliGetPlayerPartyId();
uint32_t PartyCliGetPlayerCount(uint32_t party);
const PartyPlayer* PartyCliGetPlayer(uint32_t party, uint32_t index);
uint32_t PartyCliGetHenchmanCount(uint32_t party);
const PartyHenchman* PartyCliGetHenchman(uint32_t party, uint32_t index);
uint32_t PartyCliGetHeroCount(uint32_t party);
const PartyHero* PartyCliGetHero(uint32_t party, uint32_t index);
uint32_t PartyCliGetMinionCount(uint32_t party);
const uint32_t* PartyCliGetMinion(uint32_t party, uint32_t index);
const PartyMember* PartyCliGetMember(uint32_t party, uint32_t position);
const PartyMember* PartyCliGetMemberByAgent(uint32_t party, uint32_t agent);
const PartyMember* PartyCliGetMemberByPlayer(uint32_t party, uint32_t player);
bool PartyCliFindPlayer(uint32_t party, uint32_t player, uint32_t* index = nullptr);
bool PartyCliFindHenchman(uint32_t party, uint32_t agent, uint32_t* index = nullptr);
bool PartyCliFindHero(uint32_t party, uint32_t agent, uint32_t* owner = nullptr);
// True when no party has that id, or the player is not in it (logged).
bool PartyCliIsPlayerMarked(uint32_t party, uint32_t player);
uint32_t PartyCliGetPartyValue(uint32_t party);
bool PartyCliIsInRequestList(uint32_t player);
void PartyCliGetInviteIds(std::vector<uint32_t>* ids);
void PartyCliGetRequestIds(std::vector<uint32_t>* ids);
const PartyPlayer* PartyCliGetCaller(uint32_t n);
const PartyBattle* PartyCliNextBattle(uint32_t* cursor);
const PartyBattle* PartyCliGetBattle(uint32_t index);
bool PartyCliIsSearchAllowed();
bool PartyCliIsHardMode();
bool PartyCliCanFormParty();
bool PartyCliIsObserveReady();
bool PartyCliIsLocked();
bool PartyCliIsEntering();
bool PartyCliIsEntryBlocked();
uint32_t PartyCliGetState();
uint32_t PartyCliGetEntryState();
// Coded text of a party result code (0-80), and of a notice code of
// messages 483/484 (0-7); a code without text gives the text of code 42.
const CodedString* PartyCliGetResultText(uint32_t code);
const CodedString* PartyCliGetNoticeText(uint32_t code);
// A server text that is not coded text as text 8 with it as the literal
// parameter (units below 10 shown as U+FFFD).
const CodedString* PartyLiteralText(const wchar_t* text);

// ---------------------------------------------------------------------------
// Requests.

void PartyCliRequestStart();
void PartyCliRequestBattleStart();
void PartyCliRequestOptions();
void PartyCliSetHardMode(bool on);
void PartyCliInviteAccept(uint32_t party);
void PartyCliInviteDecline(uint32_t party);
void PartyCliInviteCancel(uint32_t party);
void PartyCliInvitePlayer(uint32_t player);
void PartyCliInviteAgent(uint32_t agent);
void PartyCliInviteName(const wchar_t* name);
void PartyCliLeave();
void PartyCliRequestMission();
void PartyCliJoinBattle(uint32_t index, const wchar_t* text);
void PartyCliJoinBattleByEvent(uint32_t eventId);
void PartyCliRequestEnterMap(uint32_t map, uint32_t number, uint32_t byte);
void PartyCliRequestEnterNoMap(uint32_t byte);
void PartyCliRequestRedirect();
void PartyCliHenchmanAction(uint32_t agent);
void PartyCliPlayerAction(uint32_t player);
void PartyCliRequest173(uint32_t value);
void PartyCliTravelByKey(const uint8_t key[PARTY_TRAVEL_KEY_BYTES], uint32_t value);
void PartyCliTravelToMap(uint32_t map, uint32_t value1, uint32_t value2, uint32_t value3,
                         uint32_t value4);
void PartyCliTravelBack(uint32_t value);
// Frees every party and battle and clears the state; posts nothing.
void PartyCliReset();

// Called by the character client.
void PartyCliAddMinion(uint32_t party, uint32_t agent);
void PartyCliRemoveMinion(uint32_t party, uint32_t agent);
void PartyCliSetCall(uint32_t player, uint32_t target);

// Membership lock (also taken by messages 440/441 and the entry state).
void PartyCliLockMembership();
void PartyCliUnlockMembership();

// ---------------------------------------------------------------------------
// Party search.

struct PartySearchEntry {
    uint32_t searchId;
    uint32_t category;
    uint32_t value7;
    uint32_t value2;
    uint32_t value3;
    uint32_t value4;
    uint32_t value5;
    wchar_t text[32];
    wchar_t name[20];
    uint32_t value10, value11, value12;
    uint32_t value13;
};

const PartySearchEntry* PartyCliSearchGetParty(uint32_t id);
const PartySearchEntry* PartyCliSearchNext(uint32_t* cursor);
uint32_t PartyCliSearchGetOwnId();
bool PartyCliSearchIsOutgoing(uint32_t id);
bool PartyCliSearchIsIncoming(uint32_t id);
void PartyCliSearchAdvertise(uint32_t category, const wchar_t* text, uint32_t id);
void PartyCliSearchWithdraw();
void PartyCliSearchAsk(uint32_t id);
void PartyCliSearchCancel(uint32_t id);
void PartyCliSearchSetCategory(uint32_t category);
