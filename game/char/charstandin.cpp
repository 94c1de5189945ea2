// The character client before it exists: there is never a current character,
// so a record is not sent. Its calls are logged ("Stand-in: ..."), but for
// the appearance query that the character screens make per character and
// the queries of the controlled character, which tests script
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

// No character is controlled unless a test says so.
uint32_t CharCliAgentGetControlled() {
    return s_state.controlledAgent;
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

// Only the profession's place in the packed appearance is known before the
// character client exists (bits 20-23, as the character summary keeps it);
// the other slots read 0. Asked per character: not logged.
uint32_t CharCliAppearanceGetSlot(uint32_t slot, uint32_t appearance) {
    ASSERT_TEXT(slot < 8, "slot < 8");
    return slot == 3 ? (appearance >> 20) & 0xF : 0;
}
