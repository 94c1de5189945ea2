// The former member lookups that the character client's tests script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/party/partycli.h"

// The own party's members (the lookups search them; the player value sets
// theirs), and the team calls received ("add <team> <agent>", "remove
// <team> <agent>"), oldest first. PartyStandInResetMembers forgets both.
std::vector<PartyCliMember>* PartyStandInMembers();
const std::vector<std::string>& PartyStandInTeamCalls();
void PartyStandInResetMembers();
