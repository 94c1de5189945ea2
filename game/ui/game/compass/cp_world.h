// The compass's binding to the game and its image loader.
#pragma once

#include "engine/gr/gr.h"
#include "game/ui/game/compass/cp_int.h"

// The image of a file (a disk path or an archive id path) as DXT1 blocks:
// any other format is converted (with a log line). False when it does not
// load or its dims are not whole blocks.
bool CompassLoadImagePath(const wchar_t* path, CompassImage* out);

// The pieces' view of the game: the map, the mission row, the world's chunk
// images, the graphics layer, the markers and the explored ground.
const CompassWorld* CompassGameWorld();
// The minimap texture made last (null before the first).
HGrTexture CompassGameWorldTexture();
