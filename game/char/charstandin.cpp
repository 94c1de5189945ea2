// What of the character client is not built yet: there is never a current
// character, so a record is not sent. Its calls are logged ("Stand-in:
// ..."), but for the queries of the controlled character, which tests script
// (charstandin.h).
#include "base/os/oserr.h"
#include "base/rtl/log.h"
#include "game/char/charcli.h"
#include "game/char/charstandin.h"

namespace {

CharStandInState s_state;

}  // namespace

CharStandInState* CharStandInGet() {
    return &s_state;
}

bool CharCliIsPvpCharacter() {
    return s_state.pvp;
}

uint32_t CharCliGetLevel() {
    return s_state.level;
}

uint32_t CharCliGetCampaign() {
    return s_state.campaign;
}

bool CharCliIsStatVisible(uint32_t bit) {
    return bit < 8 && (s_state.statsVisible >> bit) & 1;
}

void CharCliSendPrefs(uint32_t bytes, const void*) {
    LogMsgA(LOG_VERBOSE, "Stand-in: CharCliSendPrefs(%u)", bytes);
}

// No player is known before the character client exists.
const wchar_t* CharCliPlayerGetName(uint32_t player) {
    LogMsgA(LOG_VERBOSE, "Stand-in: CharCliPlayerGetName(%u)", player);
    return nullptr;
}

// The item client is not built yet: every item is of type 0.
uint32_t ICharItemGetType(uint32_t item) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ICharItemGetType(%u)", item);
    return 0;
}
