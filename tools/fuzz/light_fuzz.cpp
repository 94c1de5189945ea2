// The Light chunk over hostile bytes.
//
// Properties: the import never stops the program; it succeeds exactly when
// the header is right and the announced records are present, and then
// holds one light per record.
#include "engine/map/maplights.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    CFuzzInput input(data, size);
    const std::vector<uint8_t> chunk = input.Rest();
    MapLights* lights = MapLightsCreate();
    const bool ok = MapLightsImport(lights, (unsigned)chunk.size(), chunk.empty() ? nullptr : chunk.data());
    const bool header = chunk.size() >= 7 && chunk[0] == 'L' && chunk[1] == 'I' && chunk[2] == 'T' &&
                        chunk[3] == 'E' && chunk[4] == 2;
    const size_t count = header ? (size_t)(chunk[5] | chunk[6] << 8) : 0;
    FUZZ_CHECK(ok == (header && chunk.size() >= 7 + 24 * count));
    FUZZ_CHECK(lights->infos.size() == (ok ? count : 0));
    FUZZ_CHECK(lights->lights.size() == lights->infos.size());
    MapLightsDestroy(lights);
    return 0;
}
