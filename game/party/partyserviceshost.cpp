// The party client's services where the platform's modules are absent (the
// native sanitizer build and its fuzz target): no game connection, nothing
// to tell the windows or the agent views, no player agents and no map row;
// the mission client's tournaments as they are. Tests replace slots with
// PartyCliSetTestHooks.
#include "game/mission/missioncli.h"
#include "game/party/partycli_int.h"

namespace {

void NoSendData(unsigned, const void*) {}
void NoBroadcast(uint32_t, void*) {}
void NoAgent(uint32_t) {}
void Nothing() {}
uint32_t NoPlayerAgent(uint32_t) {
    return 0;
}
bool TournExists(uint32_t eventId) {
    return MissionCliTournGet(eventId) != nullptr;
}
bool NoMapWord(uint32_t, uint32_t*) {
    return false;
}

const PartyCliServices s_default = {
    NoSendData, NoBroadcast, NoAgent, Nothing, NoPlayerAgent, TournExists,
    MissionCliTournGetType, MissionCliTournUpdate, NoMapWord,
};

}  // namespace

const PartyCliServices* IPartyCliDefaultServices() {
    return &s_default;
}
