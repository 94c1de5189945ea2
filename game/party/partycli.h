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
