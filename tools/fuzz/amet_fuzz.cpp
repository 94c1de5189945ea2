// The effects file reader over hostile bytes: the check must never read
// outside the file, and whatever it accepts must be walkable by every reader
// the materials use, with every index in range.
#include <vector>

#include "engine/model/amet/ametread.h"
#include "tools/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput input(data, size);
    const std::vector<uint8_t> bytes = input.Rest();
    if (!ModelEffectsCheck(bytes.data(), bytes.size(), nullptr))
        return 0;
    // The reader is given no length, so it must not be built on bytes that the check above
    // refused.
    const CModelEffects fx(bytes.data());
    // Volatile, so the compiler cannot drop reads whose results are otherwise unused; the
    // sanitizer has to see them happen.
    volatile uint32_t sink = 0;
    for (uint32_t i = 0; i < fx.CodeCount(); ++i) {
        uint32_t found = ~0u;
        // Looking up a code must lead back to its own index, so accepted codes are unique: with
        // the same code at 0 and 1, one of the two lookups would return the wrong index.
        FUZZ_CHECK(fx.FindCode(fx.Code(i), &found) && found == i);
        ModelEffectLayers layers;
        fx.GetLayers(i, &layers);
        for (uint32_t k = 0; k < layers.layerCount; ++k) {
            const uint32_t type = layers.TexType(k), index = layers.TexIndex(k);
            FUZZ_CHECK(type <= MODEL_EFFECT_TEX_NONE);
            // The index is bounded by the table its type selects; for other types it is not
            // checked.
            FUZZ_CHECK(type != MODEL_EFFECT_TEX_COLOR || index < fx.ColorCount());
            FUZZ_CHECK(type != MODEL_EFFECT_TEX_EFFECT || index < fx.TexCount());
            FUZZ_CHECK(layers.TexArray(k) >= -3);
            sink = sink + layers.Op(k) + layers.TexFlags(k);
        }
        // Every code is paired with every key, so the work grows with the product of the two
        // counts.
        for (uint32_t j = 0; j < fx.KeyCount(); ++j) {
            ModelEffectBinary b;
            fx.GetBinary(i, j, &b);
            sink = sink + b.HasReplacement();
            for (uint32_t t = 0; t < b.texCount; ++t)
                FUZZ_CHECK(b.TexType(t) == MODEL_EFFECT_TEX_REPLACED || b.TexIndex(t) < fx.TexCount());
            for (uint32_t t = 0; t < b.bindCount; ++t) {
                const char* name = fx.ConstName(b.BindName(t));
                // Walks to the terminator, so a name without one would run on past its data.
                while (*name)
                    sink = sink + (uint8_t)*name++;
                if (b.BindType(t) == MODEL_EFFECT_BIND_VALUE) {
                    float v[4];
                    fx.ConstValue(b.BindIndex(t), v);
                } else {
                    FUZZ_CHECK(b.BindType(t) == MODEL_EFFECT_BIND_ANIMATED);
                }
            }
        }
    }
    // Colours and textures are also read straight from their tables, which reaches entries that no
    // layer or binary refers to.
    for (uint32_t i = 0; i < fx.ColorCount(); ++i)
        sink = sink + fx.Color(i);
    for (uint32_t i = 0; i < fx.TexCount(); ++i) {
        if (fx.IdMode()) {
            FUZZ_CHECK(fx.TexId(i) != 0);
        } else {
            wchar_t path[64];
            ModelEffectsCopyString(fx.TexName(i), path, 64);
        }
    }
    return 0;
}
