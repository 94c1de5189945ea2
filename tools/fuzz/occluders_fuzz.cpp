// The Occluders chunk over hostile bytes.
//
// Properties: the import never stops the program; an imported set holds
// only quads (no more than the chunk can carry), and a gather from any eye
// hands out whole quads of the set, never more than it holds.
#include "engine/map/occluders/occluders.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16))
        return 0;
    CFuzzInput input(data, size);
    const float ex = (float)(int16_t)input.U16() * 4.0f, ey = (float)(int16_t)input.U16() * 4.0f;
    const std::vector<uint8_t> chunk = input.Rest();
    Occluders* set = OccludersImport((unsigned)chunk.size(), chunk.empty() ? nullptr : chunk.data());
    if (!set)
        return 0;
    const uint32_t count = OccludersCount(set);
    FUZZ_CHECK((size_t)count * 53 + 12 <= chunk.size());
    const MathVec3(*quads)[4] = nullptr;
    const uint32_t found = OccludersGather(set, MathVec3{ex, ey, 0.0f}, &quads);
    FUZZ_CHECK(found <= count);
    float sum = 0.0f;
    for (uint32_t i = 0; i < found; ++i)
        for (unsigned k = 0; k < 4; ++k)
            sum += quads[i][k].x;
    (void)sum;
    OccludersDestroy(set);
    return 0;
}
