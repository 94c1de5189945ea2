// What the party client stand-in answers, for tests.
#pragma once

#include <cstdint>

struct PartyStandInState {
    uint32_t playerPartyId = 0;
    bool entering = false;
    bool entryBlocked = false;
    bool canFormParty = true;
};
PartyStandInState* PartyStandInGet();
void PartyStandInReset();
