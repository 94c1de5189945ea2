// The map windows' rules over the mission table and the unlocked maps.
#include "game/ui/game/map/gmmaphelpers.h"

#include "base/os/oserr.h"
#include "game/char/charcli.h"
#include "game/char/charsrv.h"
#include "game/const/constmission.h"
#include "game/guild/guildcli.h"
#include "game/mission/missioncli.h"

namespace {

// Mission row flags (word 4) the location rules read.
constexpr uint32_t kMapHelperFlagHidden = 0x20;
constexpr uint32_t kMapHelperFlagNeverLocked = 0x10000;
constexpr uint32_t kMapHelperFlagShownBySuccessor = 0x8000000;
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

bool MapRuleIsUnlocked(const MapRuleState& state, uint32_t mapId) {
    // Bits not yet received count as locked.
    return state.unlocked && mapId / 32 < state.unlockedWords && (state.unlocked[mapId / 32] >> (mapId % 32) & 1);
}

void MapGetPortListFor(const MapRuleState& state, uint32_t sourceWorld, TArray<uint32_t>* portList) {
    ASSERT_TEXT(sourceWorld < WORLDS, "sourceWorld < WORLDS");
    ASSERT_TEXT(portList, "portList");
    portList->SetCount(0, 0);
    if (state.observer)
        return;
    portList->SetCount(5, 0);

    const uint32_t homePort = state.chapterPort(0);
    if (!state.pvpCharacter) {
        bool any = false;
        for (uint32_t chapter = CHAPTERS - 1; chapter >= 1; --chapter) {
            if (!(state.pvmChapterMask >> chapter & 1))
                continue;
            const uint32_t port = state.chapterPort(chapter);
            if (port != MISSIONS && MapRuleIsUnlocked(state, port)) {
                portList->Add(port);
                any = true;
            }
        }
        if (any && homePort != MISSIONS)
            portList->Add(homePort);
    } else if (homePort != MISSIONS && sourceWorld != 3) {
        portList->Add(homePort);
    }

    const uint32_t extraWorld = state.row(MAP_PORT_EXTRA)->region;
    for (unsigned i = 0; i < portList->Count(); ++i) {
        if (state.row((*portList)[i])->region == extraWorld) {
            if (MapRuleIsUnlocked(state, MAP_PORT_EXTRA))
                portList->Add(MAP_PORT_EXTRA);
            break;
        }
    }
}

void MapGetPortList(uint32_t sourceWorld, TArray<uint32_t>* portList) {
    MapGetPortListFor(MapRuleStateGet(), sourceWorld, portList);
}

uint32_t MapGetLocationFactionFor(const MapRuleState& state, uint32_t mapId) {
    const MissionClientData* row = state.row(mapId);
    if (row->region != MAP_FACTION_WORLD)
        return MAP_FACTION_NONE;
    const uint32_t faction = row->small[1];
    if (faction != MAP_FACTION_NONE)
        return faction;
    const uint32_t threshold = row->small[0];
    if (threshold == 0)
        return MAP_FACTION_NONE;
    return state.factionBalance < threshold ? 1 : 0;
}

uint32_t MapGetLocationFaction(uint32_t mapId) {
    return MapGetLocationFactionFor(MapRuleStateGet(), mapId);
}

uint32_t MapFactionTeamColor(uint32_t faction) {
    return faction == 0 ? 1 : faction == 1 ? 2 : 5;
}

MapLocationVisibility MapGetLocationVisibilityFor(const MapRuleState& state, uint32_t mapId) {
    const MissionClientData* row = state.row(mapId);
    if (row->flags & kMapHelperFlagShownBySuccessor) {
        ASSERT_TEXT(row->successor != MISSIONS, "MISSIONS != testMissionData.successor");
        mapId = row->successor;
        row = state.row(mapId);
    }
    uint32_t offers = MAP_LOCATION_TRAVEL | MAP_LOCATION_ICON | MAP_LOCATION_LABEL;
    switch (row->type) {
    case 2: offers = MAP_LOCATION_LABEL; break;
    case 14: offers = 0; break;
    case 17:
    case 18: offers = MAP_LOCATION_ICON; break;
    default: break;
    }
    MapLocationVisibility result{};
    result.locked = !((row->flags & kMapHelperFlagNeverLocked) || MapRuleIsUnlocked(state, mapId));
    const bool hidden = (row->flags & kMapHelperFlagHidden) || result.locked ||
                        ((offers & MAP_LOCATION_ICON) && row->markerX == 0 && row->markerY == 0);
    if ((offers & MAP_LOCATION_TRAVEL) && !hidden)
        result.flags |= MAP_LOCATION_TRAVEL;
    if ((offers & MAP_LOCATION_ICON) && !hidden)
        result.flags |= MAP_LOCATION_ICON;
    if ((offers & MAP_LOCATION_LABEL) && (mapId == state.questMap || !hidden))
        result.flags |= MAP_LOCATION_LABEL;
    return result;
}

MapLocationVisibility MapGetLocationVisibility(uint32_t mapId) {
    return MapGetLocationVisibilityFor(MapRuleStateGet(), mapId);
}
