// Characters, players and names: the player and monster records that the
// server's messages fill, and what the rest of the client asks of an agent or
// a player (name, look, kind, relation, account name). Server values that
// break a rule (player ids with a class bit, ids above a table's ceiling,
// account name updates before the record, message 173 for an agent that is
// no character) are dropped with a log line. Game thread only.
#pragma once

#include <cstdint>

#include "engine/text/text.h"
#include "game/char/charrecv.h"

struct CharInfo;
struct CharAcctNameData;

// UI broadcast codes.
enum : uint32_t {
    CHAR_MSG_AGENT_NAME = 0x1000001E,      // {agent, name}
    CHAR_MSG_ACCT_NAME_DATA = 0x1000002A,  // the record
    CHAR_MSG_ACCT_NAME = 0x1000002B,       // the record
    CHAR_MSG_ACCT_VALUES = 0x1000002C,     // the record
    CHAR_MSG_FORMATION_FLAG = 0x10000035,  // record {flag}
    CHAR_MSG_HENCHMAN_ADDED = 0x10000036,  // record {agent}
    CHAR_MSG_HENCHMAN_REMOVED = 0x10000037,
    CHAR_MSG_PLAYER_VALUE = 0x10000064,    // {player, value}
};

// Relations of an agent to the player (CharCliAgentGetRelation).
enum : uint32_t {
    CHAR_RELATION_OWN_PLAYER = 1,
    CHAR_RELATION_NEUTRAL = 2,
    CHAR_RELATION_HOSTILE = 3,
    CHAR_RELATION_ALLY = 4,
    CHAR_RELATION_ALLY_B = 5,
    CHAR_RELATION_ALLY_C = 6,
};

constexpr uint32_t CHAR_STATUS_DEAD = 0x10;
constexpr uint32_t CHAR_PLAYER_NAME_TEXT = 2729;

// Accessors. The agent's look and kind come from its effective class (the
// override class when set), its name from its base class.
const CharInfo* CharCliAgentGetRecord(uint32_t classId);
const CharInfo* CharCliAgentGetInfo(uint32_t agent);
const CharInfo* CharCliAgentGetBaseInfo(uint32_t agent);
uint32_t CharCliAgentGetLook(uint32_t agent);
uint32_t CharCliAgentGetKindValue(uint32_t agent);
// The flag word of the agent's class record (word 4); 0 for an agent that is
// no character the client knows.
uint32_t CharCliAgentGetClassFlags(uint32_t agent);
const CodedString* CharCliAgentGetName(uint32_t agent);
uint32_t CharCliAgentGetRelation(uint32_t agent);
bool CharCliRelationIsFriendly(uint32_t relation);
bool CharCliAgentIsDisplayed(uint32_t agent);
bool CharCliAgentEnumValues(uint32_t agent, uint32_t* cursor, uint32_t* value);
uint32_t CharCliAgentGetExtraValue(uint32_t agent);
uint32_t CharCliAgentGetExtraValueA(uint32_t agent, uint32_t id);
uint32_t CharCliAgentGetExtraValueB(uint32_t agent, uint32_t id);
uint32_t CharCliAgentGetEquipped(uint32_t agent, uint32_t prop);
uint32_t CharCliAgentGetBundle(uint32_t agent);
uint32_t CharCliPlayerGetAgentId(uint32_t player);
// Null for a player id beyond the table's ceiling.
const CharInfo* CharCliPlayerGetInfo(uint32_t player);
// The packed appearance word of a player's info (word 3; 0 when unknown).
uint32_t CharCliPlayerGetAppearance(uint32_t player);
const wchar_t* CharCliPlayerGetCharName(uint32_t player);
const wchar_t* CharCliPlayerGetChatName(uint32_t player);
uint32_t CharCliPlayerFindByName(const wchar_t* name);
uint32_t CharCliPlayerGetValue(uint32_t player);
const CodedString* CharCliGetPlayerName();
const CharAcctNameData* CharCliGetAccountName();
// The account name of that record; empty while there is no record or name.
const wchar_t* CharCliGetAccountNameText();
// The next henchman after *cursor (start at 0); 0 at the end.
uint32_t CharCliHenchmanEnum(uint32_t* cursor);
uint32_t CharCliGetPartyFormationFlag();
uint32_t CharCliGetFeatureFlags();
// The appearance word of a player agent (word 3 of its record); 0 for an
// agent that is no player character or is not known.
uint32_t CharCliAgentGetAppearance(uint32_t agent);
// The five visible pieces of a player agent (0..4: equipment slots 4, 2, 6,
// 3 and 5, as the messages 108-110 keep them): the item word (low 16 bits
// the composite id of an item with a composite look, high 16 bits its dye
// material) and its colour word; 0 for an empty piece or an agent that is
// not known. piece < CHAR_VISIBLE_PIECES.
constexpr uint32_t CHAR_VISIBLE_PIECES = 5;
uint32_t CharCliAgentGetEquipItem(uint32_t agent, uint32_t piece);
uint32_t CharCliAgentGetEquipColor(uint32_t agent, uint32_t piece);

// Server messages.
void CharCliOnAcctNameData(const wchar_t* name, uint32_t value1, uint32_t value2, uint32_t value3,
                           uint32_t value4, uint32_t value5, uint32_t value6);  // 48
void CharCliOnAcctName(const wchar_t* name);                                     // 49
void CharCliOnAcctValues(uint32_t value1, uint32_t value2, uint32_t value3, uint32_t value4,
                         uint32_t value5, uint32_t value6);  // 50
void CharCliOnPartyValue(uint32_t player, uint32_t value);   // 52
void CharCliOnAgentRemove(uint32_t agent);                   // 61
void CharCliOnMonsterClass(uint32_t index, uint32_t value, uint32_t value2, uint32_t value3,
                           uint32_t appearance, uint32_t value4, uint32_t profession,
                           uint32_t level, const wchar_t* name);                    // 85
void CharCliOnMonsterValues(uint32_t index, uint32_t count, const uint32_t* values);  // 86
void CharCliOnPlayerCharName(uint32_t player, const wchar_t* name);                 // 87
void CharCliOnPlayerAdd(uint32_t player, uint32_t agent, const CharRecvPlayer& info,
                        const wchar_t* name);                         // 88
void CharCliOnPlayerRemove(uint32_t player);                         // 89
void CharCliOnClientFlags(uint32_t flags);                           // 90
void CharCliOnAgentLink(uint32_t agent, uint32_t second, uint32_t value);  // 91
void CharCliOnPartyFormationFlag(uint32_t flag);                     // 111
void CharCliOnHenchmanAdd(uint32_t agent);                           // 112
void CharCliOnCharacterValue(uint32_t value);                        // 123
void CharCliOnIgnoredValue(uint32_t value);                          // 124
void CharCliOnAgentLook(uint32_t agent, uint32_t infoOverride);      // 153
void CharCliOnAgentName(uint32_t agent, const wchar_t* name);        // 154
void CharCliOnAgentDisplay(uint32_t agent, uint32_t teamKey, uint32_t classId);  // 169
void CharCliOnAgentClass(uint32_t agent, uint32_t value);            // 173
void CharCliOnOwnPlayerName(const wchar_t* name);                    // 174
void CharCliOnTeamToken(uint32_t token);                             // 241
void CharCliOnPlayerValue(uint32_t player, uint32_t value);          // 243

// The relation of an agent on a team token with monster flags (the table
// CharCliAgentGetRelation reads); isPlayer: the agent is a player.
uint32_t ICharRelationOf(uint32_t agentToken, uint32_t playerToken, bool isPlayer,
                         uint32_t infoFlags);
