// The map rectangle of the native build: no map is ever loaded, so the
// rectangle is empty and no point lies inside it.
#include "engine/map/map.h"

void MapGetRect(float out[4]) {
    for (unsigned k = 0; k < 4; ++k)
        out[k] = 0.0f;
}
