// A test seam over the real mission client's instance state and what it
// sends.
#pragma once

#include <cstdint>

// What tests set: the instance the real client reports after
// MissionSeamApply.
struct MissionSeamState {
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
// The state (reset by MissionSeamReset, which also puts the real
// client's instance, names and chapter masks back to none).
MissionSeamState* MissionSeamGet();
void MissionSeamReset();
// Writes the instance fields of the state into the real client's context.
void MissionSeamApply();
// The chapter masks the real client reports (as message 379 would set
// them: owned pvm, PvP pvp, extra 0); whether they are stale (reset since).
void MissionSeamSetChapterMasks(uint32_t pvm, uint32_t pvp);
bool MissionSeamChapterMasksStale();
// Gives the real client a game connection that records what it sends,
// until MissionSeamReset: each message as its id and its 32-bit words
// ("146 3"), blocks that are not whole words as hex bytes.
void MissionSeamRecordSends();
const char* MissionSeamSent(uint32_t index);
uint32_t MissionSeamSentCount();
