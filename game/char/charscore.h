// Professions of the agents the server reports, pets of players, the links
// between players and the match score series. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

// UI broadcast codes (payload records below each).
enum : uint32_t {
    CHAR_MSG_PLAYER_LINK_VALUE = 0x10000048,     // parameter: the pointing player's id
    CHAR_MSG_PET_ADDED = 0x10000049,             // CharPetAddedMsg
    CHAR_MSG_PET_REMOVED = 0x1000004A,           // {pet agent}
    CHAR_MSG_PET_AI_MODE = 0x1000004B,           // {agent, mode}
    CHAR_MSG_PET_TARGET = 0x1000004C,            // {agent, target}
    CHAR_MSG_PROFESSION_BITS = 0x1000004D,       // {agent, bits}
    CHAR_MSG_PROFESSION = 0x1000004E,            // {agent, primary, secondary}
    CHAR_MSG_PET_RENAMED = 0x100000AB,           // {pet agent}
};

constexpr uint32_t CHAR_PROFESSION_NONE = 11;
constexpr uint32_t CHAR_SCORE_COLUMN_SETS = 32;
// The most time slices a score table holds (a match of a slice a minute
// runs for weeks before it); more is dropped with a log line.
constexpr uint32_t CHAR_SCORE_MAX_SLICES = 0x10000;

struct CharPetAddedMsg {
    uint32_t petAgent;
    uint32_t ownerAgent;
    const wchar_t* name;
    uint32_t value1;
    uint32_t value2;
    uint32_t aiMode;
};

// A pet as PetEnum and PetGet copy it (the name stays the record's).
struct CharPetInfo {
    uint32_t petAgent;
    uint32_t ownerAgent;
    const wchar_t* name;
    uint32_t value1;
    uint32_t value2;
    uint32_t aiMode;
    uint32_t lockedTarget;
};

// Professions (messages 182, 181).
void ProfessionSet(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t flags);
void OnProfessionSecondaryBits(uint32_t agent, uint32_t bits);
uint32_t ProfessionGetPrimary(uint32_t agent);    // 11 without a record
uint32_t ProfessionGetSecondary(uint32_t agent);  // 11 without a record
uint32_t ProfessionGetSecondaryBits(uint32_t agent);
// The professions the player has unlocked: the secondary bits (message 181)
// of the controlled character; 0 without one.
uint32_t CharCliGetProfessionMask();
uint32_t ProfessionGetFlags(uint32_t agent);
bool ProfessionHas(uint32_t agent, uint32_t profession);

// Pets (messages 177-179, 97, 98).
void PetAdd(uint32_t petAgent, uint32_t ownerAgent, const wchar_t* name, uint32_t value1,
            uint32_t value2, uint32_t aiMode);
void PetRemove(uint32_t petAgent);
void PetRename(uint32_t petAgent, const wchar_t* name);
void PetSetAiMode(uint32_t agent, uint32_t mode);
void PetSetTarget(uint32_t agent, uint32_t target);
// The record after *cursor (start at 0); false at the end.
bool PetEnum(uint32_t* cursor, CharPetInfo* pet);
bool PetGet(uint32_t petAgent, CharPetInfo* pet);

// Player links (messages 176, 175). Players above the player table's ceiling
// are dropped with a log line.
// PlayerLinkSet is true when the link changed.
bool PlayerLinkSet(uint32_t player, uint32_t targetPlayer);
void PlayerLinkSetValue(uint32_t player, uint32_t value);

// The agent's profession and pet records go (message 247).
void ProfessionPetOnAgentForget(uint32_t agent);

// Scores (messages 192 and 193, from the accumulated score values). Data
// that does not fill the masked series exactly, a slice other than the next
// one or more than CHAR_SCORE_MAX_SLICES slices is dropped with a log line
// before anything changes; false then.
// They post nothing: the score message handlers announce the change.
bool ScoreSetAll(uint32_t sliceCount, uint32_t columnSetMask, uint32_t count,
                 const uint32_t* data);
bool ScoreAddSlice(uint32_t sliceIndex, uint32_t columnSetMask, uint32_t count,
                   const uint32_t* data);
uint32_t ScoreGetSliceCount();
// The next column set from *cursor that has slices (its number, the cursor
// past it); false at the end.
bool ScoreNextSeries(uint32_t* cursor, uint32_t* columnSet);
// Appends column 0..2 of every slice of the column set.
void ScoreGetColumn(uint32_t columnSet, uint32_t column, TArray<uint32_t>* out);
// The same for the windows that chart the scores.
bool CharCliScoreNextSeries(uint32_t* cursor, uint32_t* columnSet);
void CharCliScoreGetColumn(uint32_t columnSet, uint32_t column, TArray<uint32_t>* out);
// Non-zero when the scores have something to show: the slice count, also
// stored in *sliceCount when given.
uint32_t CharCliScoreGetState(uint32_t* sliceCount);
