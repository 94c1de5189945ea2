// Rule functions over the mission table and the character's unlocked maps
// that the map windows share: the ports the character can sail to, the
// faction of a contested location and its team colour, and how a location
// of the world map is shown.
//
// Each rule has a form over a MapRuleState (what it reads of the clients,
// with the table lookups) and the form the windows call, which reads the
// character, mission and guild clients.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

struct MissionClientData;

// What a location of the world map offers (MapLocationVisibility::flags).
enum : uint32_t {
    MAP_LOCATION_TRAVEL = 1,  // a click travels there
    MAP_LOCATION_ICON = 2,
    MAP_LOCATION_LABEL = 4,
};

// Factions of MapGetLocationFaction: 0 and 1 the two rivals of world 2.
constexpr uint32_t MAP_FACTION_NONE = 4;
// The world of the two rival factions.
constexpr uint32_t MAP_FACTION_WORLD = 2;
// Map 857 joins a port list that reaches its world.
constexpr uint32_t MAP_PORT_EXTRA = 857;

struct MapLocationVisibility {
    uint32_t flags;  // MAP_LOCATION_*
    bool locked;
};

struct MapRuleState {
    bool observer = false;        // MissionCliIsObserver
    bool pvpCharacter = false;    // CharCliIsPvpCharacter
    uint32_t pvmChapterMask = 0;  // MissionCliGetPvmChapterMask
    const uint32_t* unlocked = nullptr;  // bit n: map n is unlocked (CharCliGetMissionBits 4)
    uint32_t unlockedWords = 0;
    uint32_t questMap = 877;      // the active quest's map, 877 when none
    uint32_t factionBalance = 0;  // GuildCliGetFactionBalance
    const MissionClientData* (*row)(uint32_t mapId) = nullptr;  // the mission row (ConstMissionGet)
    uint32_t (*chapterPort)(uint32_t chapter) = nullptr;        // a chapter's port map, 877 none
};

// The state the clients report now, with the rule tables' lookups.
MapRuleState MapRuleStateGet();
bool MapRuleIsUnlocked(const MapRuleState& state, uint32_t mapId);

// Empties portList and fills it with the map ids of the ports the character
// can sail to from sourceWorld (below WORLDS).
void MapGetPortListFor(const MapRuleState& state, uint32_t sourceWorld, TArray<uint32_t>* portList);
void MapGetPortList(uint32_t sourceWorld, TArray<uint32_t>* portList);

// 0 or 1 for a location of world 2 held by that faction (a contested one by
// the faction balance against its threshold), MAP_FACTION_NONE otherwise.
uint32_t MapGetLocationFactionFor(const MapRuleState& state, uint32_t mapId);
uint32_t MapGetLocationFaction(uint32_t mapId);

// The team colour id of a faction: 0 -> 1, 1 -> 2, anything else -> 5.
uint32_t MapFactionTeamColor(uint32_t faction);

MapLocationVisibility MapGetLocationVisibilityFor(const MapRuleState& state, uint32_t mapId);
MapLocationVisibility MapGetLocationVisibility(uint32_t mapId);

struct MapExploredGrid;
// The character's explored cells as the character client holds them now
// (the world's layers check them against their size).
MapExploredGrid MapExploredGridGet(uint32_t world);

// The map view's coordinates on what the clients and the map report now
// (gmmapgeo.h has the rules).
struct MapPoint;
void MapGetMissionWorldRect(uint32_t mapId, uint32_t rect[4]);
// The active quest's map, 877 when no quest is active.
uint32_t MapGetActiveQuestMap();
MapPoint MapWorldToWorldMap(const uint32_t missionRect[4], float x, float y);
MapPoint MapGetMissionWorldPoint(const uint32_t missionRect[4], uint32_t mapId);
