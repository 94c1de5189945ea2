// The download step's conversion of a received tile texture file: the same
// bloat that the first load of a delivered tile file runs, so a downloaded
// tile is stored in its bloated form and not rewritten on its first load.
#include "engine/map/terrain/terraintile.h"

bool MapCheckTerrainTexture(uint32_t, uint32_t bytes, const void* data, TArray<uint8_t>* out) {
    return TerrainTexFileBloat(bytes, data, out);
}
