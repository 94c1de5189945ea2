// The material image reader over hostile images: the file check, the chunk
// walk, GRMT and the pass state built from GRSN layers, pass after pass with
// budgets taken from the input. Nothing may be read outside the image, no
// assertion may fire, and what is accepted must be well formed.
#include <vector>

#include "engine/gr/grmatfile.h"
#include "engine/gr/grshader.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const uint32_t budget = 1 + input.Byte() % 12;
    const uint32_t transformCount = input.Byte() % 4;
    const std::vector<uint8_t> file = input.Rest();
    const uint8_t* image = file.empty() ? nullptr : file.data();
    const uint32_t bytes = (uint32_t)file.size();

    IGrMaterialCheckImage(image, bytes);
    GrMaterialGrmt grmt;
    if (IGrMaterialParseGrmt(image, bytes, &grmt)) {
        FUZZ_CHECK(grmt.texArrayRange <= AMAT_MAX_TEX_RANGE);
        FUZZ_CHECK(grmt.transformCount <= AMAT_MAX_TEX_RANGE);
        FUZZ_CHECK(grmt.sortOrder >= 1 && grmt.sortOrder <= 16);
    }
    GrMaterialLayers layers;
    if (!IGrMaterialReadLayers(image, bytes, &layers))
        return 0;
    for (uint32_t i = 0; i < layers.count; ++i) {
        FUZZ_CHECK(layers.Op(i) < GR_TEXOP_FIRST_EFFECT);
        FUZZ_CHECK(layers.TexArray(i) >= -3);
    }
    const uint32_t transforms[4] = {3, 1, 4, 1};
    std::vector<uint32_t> counts;
    uint32_t last = 0;
    // A bound on the walk: every pass but a refused one places a layer.
    for (uint32_t pass = 0; !last && pass <= layers.count && pass < 64; ++pass) {
        counts.push_back(budget);
        std::vector<GrStage> records(budget + 2);
        if (!IGrMaterialFilePassState(image, bytes, transforms, transformCount, pass,
                                      counts.data(), records.data(), &last))
            break;
        FUZZ_CHECK(counts[pass] >= 2 && counts[pass] <= budget);
        FUZZ_CHECK(records[counts[pass] - 1].alphaOp == GR_TEXOPS);
        for (uint32_t i = 0; i + 1 < counts[pass]; ++i)
            FUZZ_CHECK(records[i].alphaOp != GR_TEXOPS);
    }
    return 0;
}
