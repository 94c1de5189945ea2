// The character client's operations that other modules call.
#pragma once

#include <cstdint>

// Sends the character preference record (at most 256 bytes) on the game
// connection while a controlled character is present (message 67).
void CharCliSendPrefData(uint32_t bytes, const void* data);

// A player's display name (for the own player the name the server gave it),
// or null when the player is not known.
const wchar_t* CharCliPlayerGetName(uint32_t player);

// One value of a packed appearance: slot 0..7 (slot 3: the primary
// profession).
uint32_t CharCliAppearanceGetSlot(uint32_t slot, uint32_t appearance);
// A value of slot 0..7 masked to the slot's width and shifted to its place
// in the word (or it into a word cleared there to set a slot).
uint32_t CharCliAppearanceMakeSlot(uint32_t slot, uint32_t value);
// The controlled character's agent: the agent of the mission client's player
// id (0: none, or the player id is not known yet).
uint32_t CharCliAgentGetControlled();
// The heroes the player commands, as the hero records hold them: the
// record after *cursor (start at 0), or null at the end; the record of an
// agent, or null when the agent is no active hero.
struct HeroAgent;
const HeroAgent* CharCliHeroEnum(uint32_t* cursor);
const HeroAgent* CharCliHeroFind(uint32_t agent);
// How many of the player's heroes are in the party (the records
// CharCliHeroEnum walks).
uint32_t CharCliHeroPartyCount();
// The player's pets as the pet records (messages 177-179) hold them: true
// when the agent is one of them (*pet, optional, gets its record); and the
// agent of the pet after *cursor (start at 0), 0 at the end.
struct CharPetInfo;
bool CharCliPetGet(uint32_t agent, CharPetInfo* pet);
uint32_t CharCliPetEnum(uint32_t* cursor);
// Whether the own character is a PvP character.
bool CharCliIsPvpCharacter();
// The own character's level: the level value (agent value kinds 36 and 37)
// of its agent; 0 before the server sent one, or without a character.
uint32_t CharCliGetLevel();
// The own character's campaign chapter, 1..3: its race (appearance slot 4,
// chapter - 1) plus one; 0 before the server described the own player, or
// for a race above 2.
uint32_t CharCliGetCampaign();
// A bit (below 8) of the own character's statistics visibility mask.
bool CharCliIsStatVisible(uint32_t bit);

// Empties the state that belongs to one game-server connection (players,
// monsters, agent values, quests, texts, the controlled character, the map
// sounds, which stop with a 500 ms fade); keeps what outlives it (explored
// map, completed quests and missions, title tracks, location bits). The
// mission client calls it when the client leaves a game server. Game thread.
void CharCliContextReset();
