// The map windows' rules on what the clients report now.
#include "game/ui/game/map/gmmaphelpers.h"

#include "engine/map/map.h"
#include "game/char/charcli.h"
#include "game/char/charsrv.h"
#include "game/const/constmission.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/map/gmmapexplore.h"
#include "game/ui/game/map/gmmapgeo.h"

namespace {

// The unlocked-map set of CharCliGetMissionBits.
constexpr uint32_t kMapHelperUnlockedSet = 4;

// Takes the first entry of the chapter's maps as its port. A plain function is needed because
// MapRuleState holds the lookup as a function pointer.
uint32_t MapHelperChapterPort(uint32_t chapter) {
    return ConstMissionGetChapterData(chapter)->maps[0];
}

}  // namespace

// Gathers everything the rules read into one state. The unlocked words are not copied here, only
// pointed to, so the wrappers below build a new state for every call instead of keeping one.
MapRuleState MapRuleStateGet() {
    MapRuleState state;
    state.observer = MissionCliIsObserver();
    state.pvpCharacter = CharCliIsPvpCharacter();
    state.pvmChapterMask = MissionCliGetPvmChapterMask();
    state.unlocked = CharCliGetMissionBits(kMapHelperUnlockedSet, &state.unlockedWords);
    state.questMap = MapGetActiveQuestMap();
    state.factionBalance = GuildCliGetFactionBalance();
    state.row = ConstMissionGet;
    state.chapterPort = MapHelperChapterPort;
    return state;
}

void MapGetPortList(uint32_t sourceWorld, TArray<uint32_t>* portList) {
    MapGetPortListFor(MapRuleStateGet(), sourceWorld, portList);
}

uint32_t MapGetLocationFaction(uint32_t mapId) {
    return MapGetLocationFactionFor(MapRuleStateGet(), mapId);
}

MapLocationVisibility MapGetLocationVisibility(uint32_t mapId) {
    return MapGetLocationVisibilityFor(MapRuleStateGet(), mapId);
}

// The world argument is ignored: bits and dimensions come from the character client alone.
MapExploredGrid MapExploredGridGet(uint32_t) {
    MapExploredGrid grid;
    grid.bits = CharCliGetExploredMapBits(&grid.words);
    CharCliGetMapDims(&grid.width, &grid.height);
    return grid;
}

void MapGetMissionWorldRect(uint32_t mapId, uint32_t rect[4]) {
    // The row is dereferenced without a check, so mapId must have a row in the table.
    MapGetMissionWorldRectFor(*ConstMissionGet(mapId), MissionCliGetMap(), rect);
}

uint32_t MapGetActiveQuestMap() {
    uint32_t quest = 0, point[4] = {}, map = MISSIONS;
    // When the call reports no active quest, MISSIONS is returned whatever was written to map.
    return CharCliQuestGetActive(&quest, point, &map) ? map : MISSIONS;
}

MapPoint MapWorldToWorldMap(const uint32_t missionRect[4], float x, float y) {
    float mapRect[4];
    MapGetRect(mapRect);
    return MapWorldToWorldMapFor(missionRect, mapRect, x, y);
}

MapPoint MapGetMissionWorldPoint(const uint32_t missionRect[4], uint32_t mapId) {
    const uint32_t current = MissionCliGetDistrictMapId();
    // Without a valid current map the world becomes WORLDS, which matches no row whose region is
    // below WORLDS, so such rows give an absent point.
    const uint32_t currentWorld = current < MISSIONS ? ConstMissionGet(current)->region : WORLDS;
    // The id is checked before the table lookup; an id outside it passes null, which the rule
    // answers with the absent point.
    return MapGetMissionWorldPointFor(missionRect, mapId, mapId < MISSIONS ? ConstMissionGet(mapId) : nullptr,
                                      MissionCliGetMap(), currentWorld);
}
