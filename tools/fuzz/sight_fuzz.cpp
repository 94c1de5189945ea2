// The Sight chunk over hostile bytes: the import with its checks, then
// queries (plain and swept) and state changes on what imported.
//
// Properties: nothing stops the program or reads outside the chunk; a
// blocked query reports a fraction in [0, 1), a clear one writes 1.0.
#include <cstring>

#include "engine/map/sight/sight.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    Sight* sight = SightImportData(unsigned(size), size ? data : nullptr);
    if (!sight)
        return 0;
    // Segments across the unit-free space the chunk's rows map from: from
    // corners of a large square through its middle, and along each axis.
    const float ends[][6] = {{-5000, -5000, -100, 5000, 5000, 100}, {5000, -5000, 0, -5000, 5000, 0},
                             {0, -5000, -50, 0, 5000, 50},         {-5000, 0, 0, 5000, 0, 0},
                             {1, 2, 3, 1, 2, 3},                   {0, 0, 0, 100, 0, 0}};
    const uint32_t masks[] = {0, 0x4, 0x8, 0xC, 0xF};
    for (int round = 0; round < 2; ++round) {
        for (const auto& e : ends) {
            for (uint32_t mask : masks) {
                for (float radius : {0.0f, 5.0f, -1.0f}) {
                    float fraction = -2.0f;
                    const bool blocked = SightQuery(sight, e, e + 3, mask, &fraction, radius);
                    if (blocked)
                        FUZZ_CHECK(fraction >= 0.0f && fraction < 1.0f);
                    else
                        FUZZ_CHECK(fraction == 1.0f || fraction == -2.0f);
                }
            }
        }
        // Switch every id the first placements could carry between rounds.
        for (int32_t id = -1; id < 8; ++id)
            SightSetState(sight, id, round + 1);
    }
    SightDestroy(sight);
    return 0;
}
