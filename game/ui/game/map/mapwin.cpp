// The world map window's queries that other windows ask.
#include "game/ui/game/map/mapwin.h"

#include "game/const/constmission.h"
#include "game/mission/missioncli.h"

namespace {

constexpr uint32_t kMapWinFlagExplored = 0x40000;

}  // namespace

bool MapWinIsFullyExplored() {
    if (MissionCliIsObserver())
        return true;
    const uint32_t mapId = MissionCliGetMapId();
    if (mapId >= MISSIONS || MissionCliGetMap() == MISSION_CLI_MAP_OUTPOST)
        return false;
    const MissionClientData* row = ConstMissionGet(mapId);
    return row->extraFileId != 0 && (row->flags & kMapWinFlagExplored) != 0;
}
