// The explored map over hostile input: the band decoder on its own (any
// size, any records), and messages 138, 137 and 139 in any order and with
// any fields on the character client's state. Nothing may read or write out
// of bounds or assert; the map's bits always match its size.
//
// Input: a mode byte. Mode even: the width in 32-block units (byte), the
// height (byte), then the image. Mode odd: operations until the input ends,
// each an operation byte (% 3: 138 with three u32 fields, 137 with a word
// count byte % 65 and that many words, 139 with two u16 fields).
#include <cstring>
#include <vector>

#include "base/rtl/prop.h"
#include "game/char/charcli_int.h"
#include "game/char/charsrv.h"
#include "tools/fuzz/fuzz_input.h"

namespace {

uint32_t U32(CFuzzInput* in) {
    const uint32_t lo = in->U16();
    return lo | static_cast<uint32_t>(in->U16()) << 16;
}

void Decoder(CFuzzInput* in) {
    const uint32_t x = 32u * in->Byte();
    const uint32_t y = in->Byte();
    const std::vector<uint8_t> image = in->Rest();
    // Exactly the words of the map: the address sanitizer sees a write past.
    std::vector<uint32_t> words(x / 32 * y, 0);
    CharMapDecodeBands(image.data(), static_cast<uint32_t>(image.size()), x, y, words.data());
    // Rows of a partial last band stay clear.
    for (size_t w = (y / 16) * 16 * (x / 32); w < words.size(); ++w)
        FUZZ_CHECK(words[w] == 0);
}

void Messages(CFuzzInput* in) {
    CharCliContext* context = ICharCliGetContext();
    while (in->Left()) {
        switch (in->Byte() % 3) {
        case 0: {
            const uint32_t x = U32(in);
            const uint32_t y = U32(in);
            // Mostly images small enough to complete.
            const uint32_t bytes = U32(in) % (in->Byte() ? 4096 : 0xFFFFFFFF);
            CharCliOnMapInitStart(x, y, bytes);
            break;
        }
        case 1: {
            const uint32_t count = in->Byte() % 65;
            std::vector<uint32_t> words(count);
            for (uint32_t& word : words)
                word = U32(in);
            CharCliOnMapInitData(count, words.data());
            break;
        }
        default: {
            const uint32_t x = in->U16();
            const uint32_t y = in->U16();
            CharCliOnMapExplore(x, y);
            break;
        }
        }
        FUZZ_CHECK(context->accumMapInitData.Count() <= CHAR_MAP_IMAGE_BYTES_MAX);
        FUZZ_CHECK(context->accumMapInitOffset < context->accumMapInitData.Count() ||
                   (!context->accumMapInitOffset && !context->accumMapInitData.Count()));
        FUZZ_CHECK(!context->mapBits.Count() ||
                   context->mapBits.Count() == context->mapDims[0] / 32 * context->mapDims[1]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    if (in.Byte() % 2 == 0) {
        Decoder(&in);
        return 0;
    }
    PropContext* const previous = PropContextGet();
    PropContext* const context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    Messages(&in);
    PropContextDestroy(context);
    PropContextSet(previous);
    return 0;
}
