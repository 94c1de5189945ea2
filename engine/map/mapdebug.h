// The game masters' terrain debug command (the map's other debug displays
// are the facade's, mapfacade.h). Game thread only.
#pragma once

#include <cstdint>

// A terrain debug command: the last one given is kept and logged.
void MapTerrainDebugCommand(uint32_t command);
uint32_t MapGetTerrainDebugCommand();
