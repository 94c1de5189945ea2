// Empty map sound sets until they come (mapsounds.h).
#include "engine/map/sound/mapsounds.h"

#include "engine/map/mapstandin.h"

// Plays nothing: each function passes its name and, where it has them, argument values to
// MapStandInRecord as text. Create and Import hand out a zeroed heap record that Destroy deletes,
// and Import returns null when MapStandInRecordsValid rejects the data. Update and SetEnabled
// leave the set untouched.
struct MapSounds {
    uint32_t count;
};

MapSounds* MapSoundsCreate(const MapParams* params, Environment*) {
    MapStandInRecord("MapSoundsCreate(%g, %g)", params->x1 - params->x0, params->y1 - params->y0);
    return new MapSounds();
}

MapSounds* MapSoundsImport(unsigned bytes, const void* data, const wchar_t* deps) {
    MapStandInRecord("MapSoundsImport(%u, %s)", bytes, deps ? "deps" : "no deps");
    return MapStandInRecordsValid(bytes, data) ? new MapSounds() : nullptr;
}

void MapSoundsDestroy(MapSounds* sounds) {
    MapStandInRecord("MapSoundsDestroy()");
    delete sounds;
}

void MapSoundsUpdate(MapSounds*, const MathVec3& listener) {
    MapStandInRecord("MapSoundsUpdate(%g, %g, %g)", listener.x, listener.y, listener.z);
}

void MapSoundsSetEnabled(MapSounds*, bool zoneLayer, bool blendLayer) {
    MapStandInRecord("MapSoundsSetEnabled(%d, %d)", zoneLayer ? 1 : 0, blendLayer ? 1 : 0);
}
