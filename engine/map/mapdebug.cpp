// The game masters' terrain debug command.
#include "engine/map/mapdebug.h"

#include "base/rtl/log.h"

namespace {

// Keeps the last terrain debug command in one variable, zero until the first arrives, and logs
// each as given.
uint32_t s_mapTerrainDebugCommand;

}  // namespace

void MapTerrainDebugCommand(uint32_t command) {
    s_mapTerrainDebugCommand = command;
    LogMsgA(LOG_DIAGNOSTIC, "Terrain debug command %u", command);
}

uint32_t MapGetTerrainDebugCommand() {
    return s_mapTerrainDebugCommand;
}
