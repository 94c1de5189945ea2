// What of the character client is not built yet: the own character's level
// and campaign, which tests script (charstandin.h).
#include "base/os/oserr.h"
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
