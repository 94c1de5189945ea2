// The Zones chunk over hostile bytes: the first byte chooses the stage. Even:
// the bytes are Stripped content for ZonesBloat, and a successful expansion
// is imported again. Odd: the bytes are Bloated content for ZonesImport.
//
// Properties: neither pass stops the program on chunk data; an expansion is
// deterministic (a second run writes the same bytes) and writes the Bloated
// header; an imported zone set holds zones of 3 to 100 vertices whose
// coverage rasters lie inside the coverage bytes, and its definitions are
// referenced by no more zones than it has; every zone set is destroyed (the
// leak check sees what a pass forgets).
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/array.h"
#include "engine/map/mapdata.h"
#include "engine/map/zones/zones_int.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

const std::wstring& Deps() {
    static const std::wstring deps = [] {
        std::wstring out;
        for (int i = 0; i < 64; ++i)
            out += L"zone_" + std::to_wstring(i) + L".mdl" + L'\0';
        return out + L'\0';
    }();
    return deps;
}

MapParams Params() {
    MapParams params = {};
    params.x0 = -3072;
    params.y0 = -3072;
    params.x1 = 3072;
    params.y1 = 3072;
    params.flags = 3u << 24 | 0x20;
    return params;
}

void CheckZones(const Zones* zones, unsigned bytes) {
    size_t references = 0;
    for (const Zone* zone : zones->zones) {
        FUZZ_CHECK(zone->vertexCount >= ZONE_MIN_VERTICES && zone->vertexCount <= ZONE_MAX_VERTICES);
        FUZZ_CHECK(ZoneCoverageValid(zones, zone));
        if (zone->def)
            ++references;
    }
    int64_t counted = 0;
    for (const ZoneDef* def : zones->defArray)
        if (def)
            counted += def->refCount;
    FUZZ_CHECK(counted == (int64_t)references);
    FUZZ_CHECK(zones->zones.size() <= bytes);
}

void Import(const uint8_t* data, unsigned bytes) {
    const MapParams params = Params();
    Zones* zones = ZonesImport(&params, params.flags, bytes, data, Deps().c_str());
    if (!zones)
        return;
    CheckZones(zones, bytes);
    // The coverage tests read inside the rasters.
    for (const Zone* zone : zones->zones)
        for (uint32_t level = 0; level < ZONE_LEVEL_COUNT; ++level)
            (void)ZoneCoverageTest(zones, zone, level, zone->coverage[0], zone->coverage[1]);
    ZonesDestroy(zones);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const uint8_t selector = in.Byte();
    const std::vector<uint8_t> chunk = in.Rest();
    if (chunk.size() > (1u << 16))
        return 0;
    if (selector & 1) {
        Import(chunk.data(), (unsigned)chunk.size());
        return 0;
    }
    MapBloatState state = {};
    state.params = Params();
    TArray<uint8_t> first, second;
    if (!ZonesBloat(&state, state.params.flags, (unsigned)chunk.size(), chunk.data(), &first))
        return 0;
    FUZZ_CHECK(ZonesBloat(&state, state.params.flags, (unsigned)chunk.size(), chunk.data(), &second));
    FUZZ_CHECK(first.Count() == second.Count() && !std::memcmp(first.Ptr(), second.Ptr(), first.Count()));
    uint32_t head[2];
    FUZZ_CHECK(first.Count() >= sizeof(head));
    std::memcpy(head, first.Ptr(), sizeof(head));
    FUZZ_CHECK(head[0] == ZONES_MAGIC && head[1] == ZONES_VERSION);
    Import(first.Ptr(), first.Count());
    return 0;
}
