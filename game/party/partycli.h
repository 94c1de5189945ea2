// The party client's queries that the mission client asks.
#pragma once

#include <cstdint>

// The party id of the player's own party (0: none).
uint32_t PartyCliGetPlayerPartyId();
// The player's party is entering a tournament; entry is blocked for it; it
// can form a party.
bool PartyCliIsEntering();
bool PartyCliIsEntryBlocked();
bool PartyCliCanFormParty();

// A member entry of a party.
struct PartyCliMember {
    uint32_t playerId;  // 0: a hero or henchman
    uint32_t agentId;
    uint32_t value;
};
// The entry of an agent or a player in a party (0: the own party); null when
// not in it.
const PartyCliMember* PartyCliLookupAgent(uint32_t party, uint32_t agent);
const PartyCliMember* PartyCliLookupPlayer(uint32_t party, uint32_t player);
// A team of the current game map gains or loses an agent.
void PartyCliTeamAddAgent(uint32_t team, uint32_t agent);
void PartyCliTeamRemoveAgent(uint32_t team, uint32_t agent);
// Sets the value of the own party's entry of that player (nothing when the
// player has no entry).
void PartyCliSetPlayerValue(uint32_t player, uint32_t value);
