// The map windows' rules over the mission table and the unlocked maps, on
// the state given.
#include <cstdint>

#include "base/os/oserr.h"
#include "game/const/constmission.h"
#include "game/ui/game/map/gmmaphelpers.h"

namespace {

// Mission row flags (word 4) the location rules read.
constexpr uint32_t kMapRuleFlagHidden = 0x20;
constexpr uint32_t kMapRuleFlagNeverLocked = 0x10000;
constexpr uint32_t kMapRuleFlagShownBySuccessor = 0x8000000;

}  // namespace

// The pointer and range tests come before the read, so an id beyond the received words never
// indexes the array. Map 70 is word 2, bit 6.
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
        // Walks from the newest chapter down to 1, so higher chapters' ports are listed first.
        // Chapter 0 is left out because its port is homePort, handled after the loop.
        for (uint32_t chapter = CHAPTERS - 1; chapter >= 1; --chapter) {
            if (!(state.pvmChapterMask >> chapter & 1))
                continue;
            const uint32_t port = state.chapterPort(chapter);
            if (port != MISSIONS && MapRuleIsUnlocked(state, port)) {
                portList->Add(port);
                any = true;
            }
        }
        // The home port follows the chapter ports without an unlock test of its own, but only if
        // at least one of them was added.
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
            // Leaving at the first match is essential: the port just added lies in extraWorld
            // itself, so the growing loop would reach it, match again and never end.
            break;
        }
    }
}

// An explicit faction in small[1] wins. Otherwise the balance is compared with the threshold in
// small[0]: with 50, a balance of 49 gives faction 1 and 50 gives faction 0.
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

uint32_t MapFactionTeamColor(uint32_t faction) {
    return faction == 0 ? 1 : faction == 1 ? 2 : 5;
}

MapLocationVisibility MapGetLocationVisibilityFor(const MapRuleState& state, uint32_t mapId) {
    const MissionClientData* row = state.row(mapId);
    if (row->flags & kMapRuleFlagShownBySuccessor) {
        ASSERT_TEXT(row->successor != MISSIONS, "MISSIONS != testMissionData.successor");
        // The id and the row change together, so the lock, quest and marker tests below all judge
        // the successor. Only one step is followed, even if the successor carries the flag too.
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
    result.locked = !((row->flags & kMapRuleFlagNeverLocked) || MapRuleIsUnlocked(state, mapId));
    // A marker at 0, 0 means no position, which matters only to types that offer an icon. A
    // label-only type 2 row stays visible there.
    const bool hidden = (row->flags & kMapRuleFlagHidden) || result.locked ||
                        ((offers & MAP_LOCATION_ICON) && row->markerX == 0 && row->markerY == 0);
    if ((offers & MAP_LOCATION_TRAVEL) && !hidden)
        result.flags |= MAP_LOCATION_TRAVEL;
    if ((offers & MAP_LOCATION_ICON) && !hidden)
        result.flags |= MAP_LOCATION_ICON;
    // The quest map keeps its label even while locked or otherwise hidden; travel and icon get no
    // such exception.
    if ((offers & MAP_LOCATION_LABEL) && (mapId == state.questMap || !hidden))
        result.flags |= MAP_LOCATION_LABEL;
    return result;
}

