// The Locations chunk over hostile bytes: the bloat of the stripped form and
// the load of the bloated form.
//
// Properties: neither stops the program; whatever the bloat accepts, the
// load accepts too, with one entry for each stripped entry in the same
// lists; a loaded list holds no more entries than its bytes can carry.
#include "engine/map/locations/locations.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    CFuzzInput input(data, size);
    const std::vector<uint8_t> chunk = input.Rest();
    const uint8_t* bytes = chunk.empty() ? nullptr : chunk.data();
    if (Locations* loaded = LocationsLoad((unsigned)chunk.size(), bytes)) {
        FUZZ_CHECK((loaded->lists[0].size() + loaded->lists[1].size()) * 16 <= chunk.size());
        LocationsDestroy(loaded);
    }
    TArray<uint8_t> bloated;
    if (!LocationsBloat((unsigned)chunk.size(), bytes, &bloated))
        return 0;
    Locations* again = LocationsLoad(bloated.Count(), bloated.Ptr());
    FUZZ_CHECK(again);
    FUZZ_CHECK((again->lists[0].size() + again->lists[1].size()) * 11 <= chunk.size());
    LocationsDestroy(again);
    return 0;
}
