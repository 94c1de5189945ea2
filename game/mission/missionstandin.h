// The mission client stand-in's script for tests.
#pragma once

#include <cstdint>

// The chapter masks that the stand-in reports (both 1 at start: the first
// chapter in PvE and PvP).
void MissionStandInSetChapterMasks(uint32_t pvm, uint32_t pvp);

// What the mission client stand-in reports and what it was asked to do.
struct MissionStandInState {
    bool connected = false;
    bool observer = false;
    bool pvpMap = false;
    bool busy = false;
    uint32_t map = 2;          // MISSION_CLI_MAP_NONE
    uint32_t mapId = 877;
    uint32_t playedMapId = 877;
    uint32_t mapType = 0;
    uint32_t districtRegion = 18;
    int32_t districtTerritory = 0;
    uint32_t districtNumber = 0;
    bool reconnectRecord = false;
    uint8_t reconnectId[16] = {};
    bool reconnectSucceeds = true;
};
// The state (reset by MissionStandInReset, which also forgets the calls
// and the names).
MissionStandInState* MissionStandInGet();
void MissionStandInReset();
// The calls of travel, redirects, creation, retry, cancel, reconnect and
// record deletion in order, as "174 <flag>", "175 <map> <territory>
// <district> <language> <flag>", "176 <flag>", "redirect <type> <map>
// <territory> <district> <language>", "redirect-id <type>", "create <pvp>",
// "retry", "cancel", "reconnect", "delete".
const char* MissionStandInCall(uint32_t index);
uint32_t MissionStandInCallCount();
// The id of the last 174 message or redirect by id.
const uint8_t* MissionStandInLastId();
