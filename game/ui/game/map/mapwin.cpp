// The world map window's queries that other windows ask.
#include "game/ui/game/map/mapwin.h"

#include "game/const/constmission.h"
#include "game/mission/missioncli.h"

namespace {

constexpr uint32_t kMapWinFlagExplored = 0x40000;

}  // namespace

bool MapWinIsFullyExploredFor(bool observing, uint32_t mapKind, const MissionClientData* row) {
    // Observing is decided before the row is looked at, so an observer without a map still gets
    // true.
    if (observing)
        return true;
    if (!row || mapKind == MISSION_CLI_MAP_OUTPOST)
        return false;
    // Either half alone gives false: an image without the flag, or flag 0x40000 with extraFileId
    // 0.
    return row->extraFileId != 0 && (row->flags & kMapWinFlagExplored) != 0;
}

bool MapWinIsFullyExplored() {
    const uint32_t mapId = MissionCliGetMapId();
    // An id at or past MISSIONS is never looked up.
    return MapWinIsFullyExploredFor(MissionCliIsObserver(), MissionCliGetMap(),
                                    mapId < MISSIONS ? ConstMissionGet(mapId) : nullptr);
}

bool MapIsImageMode() {
    return MapWinIsFullyExplored();
}
