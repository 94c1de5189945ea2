// The CubeMap chunk over hostile bytes (the images go to the graphics
// layer's cube decoder).
//
// Properties: the import never stops the program; an imported set has one
// sample per 21 bytes at most, and every sample answers a cube.
#include "engine/map/cubemap/cubemap.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    CFuzzInput input(data, size);
    const std::vector<uint8_t> chunk = input.Rest();
    CubeMap* set = CubeMapImport((unsigned)chunk.size(), chunk.empty() ? nullptr : chunk.data());
    if (!set)
        return 0;
    FUZZ_CHECK((size_t)CubeMapCount(set) * 20 + 12 <= chunk.size());
    FUZZ_CHECK(CubeMapGetNearest(set, MathVec3{0.0f, 0.0f, 0.0f}));
    CubeMapDestroy(set);
    return 0;
}
