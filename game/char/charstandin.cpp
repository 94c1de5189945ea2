// What of the character client is not built yet: the own character's level
// and campaign, which tests script (charstandin.h), and
// the item type of the weapon (logged, "Stand-in: ...").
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

uint32_t CharCliGetLevel() {
    return s_state.level;
}

uint32_t CharCliGetCampaign() {
    return s_state.campaign;
}

// The item client is not built yet: every item is of type 0.
uint32_t ICharItemGetType(uint32_t item) {
    LogMsgA(LOG_VERBOSE, "Stand-in: ICharItemGetType(%u)", item);
    return 0;
}
