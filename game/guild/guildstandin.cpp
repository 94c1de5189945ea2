// The guild client before it exists: no guild unless a test scripts one
// (guildstandin.h); the reset is logged ("Stand-in: ...") and counted.
#include "base/rtl/log.h"
#include "game/guild/guildcli.h"
#include "game/guild/guildstandin.h"

namespace {

GuildStandInState s_state;

}  // namespace

GuildStandInState* GuildStandInGet() {
    return &s_state;
}

void GuildStandInReset() {
    s_state = GuildStandInState();
}

const uint8_t* GuildCliGetPlayerGuild() {
    return s_state.id;
}

uint32_t GuildCliGetLevel(uint32_t guild) {
    return guild == 0 ? s_state.level : 0;
}

uint32_t GuildCliGetOwnGuildIndex() {
    return s_state.ownIndex;
}

bool GuildCliIsHallLocked(uint32_t index) {
    return index == s_state.ownIndex && s_state.hallLocked;
}

void GuildCliReset() {
    LogMsgA(LOG_VERBOSE, "Stand-in: GuildCliReset()");
    ++s_state.resets;
}
