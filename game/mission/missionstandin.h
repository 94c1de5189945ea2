// A test seam over the real mission client's instance state and what it
// sends; the item client's instance flag; the game server's address.
#pragma once

#include <cstdint>

// What tests set: the instance the real client reports after
// MissionStandInApply.
struct MissionStandInState {
    bool connected = false;
    bool observer = false;
    bool pvpMap = false;
    bool busy = false;          // a transfer is under way
    uint32_t map = 2;           // MISSION_CLI_MAP_NONE
    uint32_t mapId = 877;
    uint32_t playedMapId = 877;
    uint32_t districtRegion = 18;
    int32_t districtNumber = -1;
};
// The state (reset by MissionStandInReset, which also puts the real
// client's instance, names and chapter masks back to none).
MissionStandInState* MissionStandInGet();
void MissionStandInReset();
// Writes the instance fields of the state into the real client's context.
void MissionStandInApply();
// The chapter masks the real client reports (as message 379 would set
// them: owned pvm, PvP pvp, extra 0); whether they are stale (reset since).
void MissionStandInSetChapterMasks(uint32_t pvm, uint32_t pvp);
bool MissionStandInChapterMasksStale();
// Gives the real client a game connection that records what it sends,
// until MissionStandInReset: each message as its id and its 32-bit words
// ("146 3"), blocks that are not whole words as hex bytes.
void MissionStandInRecordSends();
const char* MissionStandInSent(uint32_t index);
uint32_t MissionStandInSentCount();

// The item client's instance flag (message 426), logged until the item
// client comes.
void ItemCliSetInstanceFlag(uint32_t value);
// Messages of transfers, manifests and the mission state store: logged
// ("Stand-in: MissionCli message <id>") until the transfer code comes.
void MissionStandInTransferMessage(uint32_t id, const void* message);

// The game server's address as the loading screen shows it: true and the
// address once the connection is known. The stand-in knows none until a
// test sets one (null forgets it).
#include "base/os/exesocket.h"
bool MissionCliGetGameServerAddress(ExeAddress* out);
void MissionStandInSetGameServerAddress(const ExeAddress* address);

// --- Team tokens until the mission client's team checks come: true when the
// current map is a game map and a team party carries the token.
bool MissionCliValidateTeam(uint32_t teamToken);
