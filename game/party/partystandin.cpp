// The party client before it exists: the player has no party, nothing is
// entering or blocked, and a party can be formed. Tests script the answers
// (partystandin.h).
#include "game/party/partycli.h"
#include "game/party/partystandin.h"

namespace {

PartyStandInState s_state;

}  // namespace

PartyStandInState* PartyStandInGet() {
    return &s_state;
}

void PartyStandInReset() {
    s_state = PartyStandInState();
}

uint32_t PartyCliGetPlayerPartyId() {
    return s_state.playerPartyId;
}

bool PartyCliIsEntering() {
    return s_state.entering;
}

bool PartyCliIsEntryBlocked() {
    return s_state.entryBlocked;
}

bool PartyCliCanFormParty() {
    return s_state.canFormParty;
}
