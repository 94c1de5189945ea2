// The map windows' rules on what the clients report now.
#include "game/ui/game/map/gmmaphelpers.h"

#include "game/char/charcli.h"
#include "game/char/charsrv.h"
#include "game/const/constmission.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"
#include "game/ui/game/map/gmmapexplore.h"

namespace {

// The unlocked-map set of CharCliGetMissionBits.
constexpr uint32_t kMapHelperUnlockedSet = 4;

uint32_t MapHelperChapterPort(uint32_t chapter) {
    return ConstMissionGetChapterData(chapter)->maps[0];
}

}  // namespace

MapRuleState MapRuleStateGet() {
    MapRuleState state;
    state.observer = MissionCliIsObserver();
    state.pvpCharacter = CharCliIsPvpCharacter();
    state.pvmChapterMask = MissionCliGetPvmChapterMask();
    state.unlocked = CharCliGetMissionBits(kMapHelperUnlockedSet, &state.unlockedWords);
    uint32_t quest = 0, point[4] = {}, map = MISSIONS;
    state.questMap = CharCliQuestGetActive(&quest, point, &map) ? map : MISSIONS;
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

MapExploredGrid MapExploredGridGet(uint32_t) {
    MapExploredGrid grid;
    grid.bits = CharCliGetExploredMapBits(&grid.words);
    CharCliGetMapDims(&grid.width, &grid.height);
    return grid;
}
