// The world map before it exists: its settings are only kept and logged
// ("Stand-in: ...").
#include "base/rtl/log.h"
#include "engine/map/map.h"

namespace {

uint32_t s_prefs[MAP_PREF_NO_LOD + 1];

}  // namespace

void MapSetPref(uint32_t type, uint32_t value) {
    LogMsgA(LOG_VERBOSE, "Stand-in: MapSetPref(%u, %u)", type, value);
    if (type <= MAP_PREF_NO_LOD)
        s_prefs[type] = value;
}

uint32_t MapGetPref(uint32_t type) {
    return type <= MAP_PREF_NO_LOD ? s_prefs[type] : 0;
}

void MapApplyPrefs() {
    LogMsgA(LOG_VERBOSE, "Stand-in: MapApplyPrefs()");
}
