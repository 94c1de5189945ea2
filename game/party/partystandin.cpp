// The former member lookups, team calls and player value of the party
// client, which the character client still calls and its tests script
// (partystandin.h); they go when the character client switches to
// PartyCliGetMemberByAgent/ByPlayer, PartyCliAddMinion/RemoveMinion and
// PartyCliSetCall.
#include "game/party/partycli.h"
#include "game/party/partystandin.h"

// ---------------------------------------------------------------------------
// The own party's members and the teams of a game map, which tests script:
// other parties have no members.

namespace {

std::vector<PartyCliMember> s_members;
std::vector<std::string> s_teamCalls;
// A test reads a few; a long run of server messages keeps only the first.
constexpr size_t TEAM_CALLS_KEPT = 4096;

void RecordTeam(const char* what, uint32_t team, uint32_t agent) {
    if (s_teamCalls.size() < TEAM_CALLS_KEPT)
        s_teamCalls.push_back(std::string(what) + std::to_string(team) + " " + std::to_string(agent));
}

const PartyCliMember* FindMember(uint32_t party, bool byPlayer, uint32_t id) {
    if (party != 0)
        return nullptr;
    for (const PartyCliMember& member : s_members) {
        if ((byPlayer ? member.playerId : member.agentId) == id)
            return &member;
    }
    return nullptr;
}

}  // namespace

const PartyCliMember* PartyCliLookupAgent(uint32_t party, uint32_t agent) {
    return FindMember(party, false, agent);
}

const PartyCliMember* PartyCliLookupPlayer(uint32_t party, uint32_t player) {
    return FindMember(party, true, player);
}

void PartyCliTeamAddAgent(uint32_t team, uint32_t agent) {
    RecordTeam("add ", team, agent);
}

void PartyCliTeamRemoveAgent(uint32_t team, uint32_t agent) {
    RecordTeam("remove ", team, agent);
}

void PartyCliSetPlayerValue(uint32_t player, uint32_t value) {
    for (PartyCliMember& member : s_members) {
        if (member.playerId == player)
            member.value = value;
    }
}

std::vector<PartyCliMember>* PartyStandInMembers() {
    return &s_members;
}

const std::vector<std::string>& PartyStandInTeamCalls() {
    return s_teamCalls;
}

void PartyStandInResetMembers() {
    s_members.clear();
    s_teamCalls.clear();
}
