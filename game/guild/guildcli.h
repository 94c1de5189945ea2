// The guild client's calls that the game frame makes.
#pragma once

#include <cstdint>

enum : uint32_t {
    GUILD_ID_BYTES = 16,
    GUILD_LEVEL_COMPLETE = 40,  // the own guild's record is complete from this fill level
};

// The own guild's 16-byte id.
const uint8_t* GuildCliGetPlayerGuild();
// The fill level of a guild's record (0: the own guild's).
uint32_t GuildCliGetLevel(uint32_t guild);
// The index of the own guild (0: none).
uint32_t GuildCliGetOwnGuildIndex();
// Whether the guild's hall is locked.
bool GuildCliIsHallLocked(uint32_t index);
// Forgets the guild data (another account) and broadcasts 0x100000CA.
void GuildCliReset();
