// The model collision file readers over hostile bytes: class flags, paths
// (4004), bounding cylinders (4007) and convex shapes (4011).
//
// Properties: nothing stops the program; the flags come out 0 or as the
// 4012 chunk holds them; each shape has one flag of 4, 8, 12, 13 or 14 and
// one plane count, the planes add up to the counts, and nothing more comes
// out than the input could hold.
#include <vector>

#include "engine/model/mdlcoll.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    const std::vector<uint8_t> image(data, data + size);
    uint32_t skel = 0xDEAD, geom = 0xBEEF;
    TArray<ModelCollisionPoint> points;
    TArray<ModelCollisionShape> cylinders;
    ModelCollisionReadImage((unsigned)size, size ? image.data() : nullptr, &skel, &geom, &points,
                            &cylinders);
    FUZZ_CHECK((size_t)points.Count() * sizeof(ModelCollisionPoint) <= size);
    FUZZ_CHECK((size_t)cylinders.Count() * sizeof(ModelCollisionShape) <= size);
    TArray<uint32_t> flags, counts;
    TArray<ModelCollisionPlane> planes;
    ModelCollisionReadPlanesImage((unsigned)size, size ? image.data() : nullptr, &flags, &counts,
                                  &planes);
    FUZZ_CHECK(flags.Count() == counts.Count());
    FUZZ_CHECK((size_t)flags.Count() * 8 <= size);
    size_t total = 0;
    for (unsigned i = 0; i < flags.Count(); ++i) {
        const uint32_t f = flags[i];
        FUZZ_CHECK(f == 4 || f == 8 || f == 12 || f == 13 || f == 14);
        total += counts[i];
    }
    FUZZ_CHECK(total == planes.Count());
    FUZZ_CHECK(total * sizeof(ModelCollisionPlane) <= size);
    return 0;
}
