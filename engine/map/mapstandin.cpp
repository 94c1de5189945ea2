// The world map before it exists: its settings are only logged
// ("Stand-in: ...").
#include "base/rtl/log.h"
#include "engine/map/map.h"

void MapSetPref(uint32_t type, uint32_t value) {
    LogMsgA(LOG_VERBOSE, "Stand-in: MapSetPref(%u, %u)", type, value);
}

void MapApplyPrefs() {
    LogMsgA(LOG_VERBOSE, "Stand-in: MapApplyPrefs()");
}
