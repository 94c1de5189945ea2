// What the party client stand-in answers, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/party/partycli.h"

struct PartyStandInState {
    uint32_t playerPartyId = 0;
    bool entering = false;
    bool entryBlocked = false;
    bool canFormParty = true;
};
PartyStandInState* PartyStandInGet();
void PartyStandInReset();

// The own party's members (the lookups search them; the player value sets
// theirs), and the team calls received ("add <team> <agent>", "remove
// <team> <agent>"), oldest first. PartyStandInResetMembers forgets both.
std::vector<PartyCliMember>* PartyStandInMembers();
const std::vector<std::string>& PartyStandInTeamCalls();
void PartyStandInResetMembers();
