// Empty zone sets until the ground cover comes (zones.h).
#include "engine/map/zones/zones.h"

#include "engine/map/mapstandin.h"

// Records each call through MapStandInRecord and does no zone work beyond that. ZonesCreate and
// ZonesImport allocate the struct, the two setters store pointers that nothing here reads back,
// and ZonesDestroy frees it.
struct Zones {
    Terrain* terrain;
    Environment* environment;
};

Zones* ZonesCreate(const MapParams* params, uint32_t) {
    MapStandInRecord("ZonesCreate(%g, %g)", params->x1 - params->x0, params->y1 - params->y0);
    // The parentheses zero the struct, which has no initialisers of its own, so both pointers are
    // null until the setters run.
    return new Zones();
}

Zones* ZonesImport(unsigned bytes, const void* data, const wchar_t* deps) {
    MapStandInRecord("ZonesImport(%u, %s)", bytes, deps ? "deps" : "no deps");
    // Data that fails the record check yields null instead of an empty set, so the caller has to
    // test the result.
    return MapStandInRecordsValid(bytes, data) ? new Zones() : nullptr;
}

void ZonesDestroy(Zones* zones) {
    MapStandInRecord("ZonesDestroy()");
    // Frees the struct alone; the terrain and environment it points to are left untouched.
    delete zones;
}

bool ZonesBloat(MapBloatState*, uint32_t, unsigned bytes, const void*, TArray<uint8_t>*) {
    MapStandInRecord("ZonesBloat(%u)", bytes);
    return true;
}

void ZonesSetTerrain(Zones* zones, Terrain* terrain) {
    MapStandInRecord("ZonesSetTerrain()");
    zones->terrain = terrain;
}

void ZonesSetEnvironment(Zones* zones, Environment* environment) {
    MapStandInRecord("ZonesSetEnvironment()");
    zones->environment = environment;
}

void ZonesUpdate(Zones*, const MathVec3&, const MathVec3&) {
    MapStandInRecord("ZonesUpdate()");
}

void ZonesRender(Zones*, uint32_t pass, float, float windStrength, uint32_t frame, TArray<HGrModel>*) {
    MapStandInRecord("ZonesRender(%u, %g, %u)", pass, windStrength, frame);
}

void ZonesSetRunning(Zones*, bool running) {
    MapStandInRecord("ZonesSetRunning(%d)", running ? 1 : 0);
}

void ZonesSetQuality(uint32_t quality) {
    MapStandInRecord("ZonesSetQuality(%u)", quality);
}
