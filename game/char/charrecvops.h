// Receiving operations of server messages that several state modules share:
// each calls the modules built so far.
#pragma once

#include <cstdint>

// Message 175: the player's link value (PlayerLinkSetValue).
void CharCliOnGroupValue(uint32_t player, uint32_t value);
// Message 176: the player points at the target player (PlayerLinkSet); when
// that changed the link, 0x10000048 with the player id.
void CharCliOnGroupLeader(uint32_t player, uint32_t targetPlayer);
// Message 247: every trace of the agent goes from the attribute, buff, hero,
// skill, profession and pet tables and the agent counters.
void CharCliOnAgentForget(uint32_t agent);
