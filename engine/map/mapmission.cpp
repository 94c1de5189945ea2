// Mission start points before they are read (mapmission.h).
#include "engine/map/mapmission.h"

#include "engine/map/mapstandin.h"

void MapMissionInit(MapMission* mission) {
    MapStandInRecord("MapMissionInit()");
    mission->startCount = 0;
}

bool MapMissionImport(MapMission* mission, unsigned bytes, const void* data) {
    MapStandInRecord("MapMissionImport(%u)", bytes);
    mission->startCount = 0;
    return MapStandInRecordsValid(bytes, data);
}
