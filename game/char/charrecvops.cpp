// Receiving operations shared by several state modules.
#include "game/char/charrecvops.h"

#include "game/char/charattrib.h"
#include "game/char/charbuff.h"
#include "game/char/charenv.h"
#include "game/char/charhero.h"
#include "game/char/charscore.h"
#include "game/char/charskill.h"
#include "game/char/charview.h"

// Turns a received event into calls on the state modules concerned, from storing one player value
// to dropping an agent from several modules in turn.
void CharCliOnGroupValue(uint32_t player, uint32_t value) {
    PlayerLinkSetValue(player, value);
}

// Listeners are told only when PlayerLinkSet returns true, and the broadcast names the player, not
// the target.
void CharCliOnGroupLeader(uint32_t player, uint32_t targetPlayer) {
    if (PlayerLinkSet(player, targetPlayer))
        ICharBroadcastValue(CHAR_MSG_PLAYER_LINK_VALUE, player);
}

void CharCliOnAgentForget(uint32_t agent) {
    HeroOnAgentForget(agent);
    ProfessionPetOnAgentForget(agent);
    CharCliSkillOnAgentForget(agent);
    CharAttribOnRemove(agent);
    BuffStateRemove(agent);
    CharCliAgentForgetCounter(agent);
}
