// Shared by the image library's tests: the known answers of
// tools/refs/gen_img_reference.py and the inputs its rows are computed from.
#pragma once

#include <cstdint>
#include <vector>

#include "base/rtl/crc.h"
#include "engine/gr/img/imgblt.h"

namespace imgtest {

// How a reference row's pixels are made (the script makes the same).
enum : uint32_t {
    IMG_REF_ALL8,        // the source pixels 0..255
    IMG_REF_ALL16,       // the source pixels 0..65535
    IMG_REF_WORDS,       // the low bytes of each sample word
    IMG_REF_FLOATS,      // the R 32F sample floats
    IMG_REF_PAIRS8,      // source i & 255 over destination i >> 8, i = 0..65535
    IMG_REF_WORD_PAIRS,  // sample word i over sample word (7i + 3) mod n, low bytes
};

struct ImgRowCase {
    uint32_t dest, source, flags, scheme, crc;
};
struct ImgEdgeCase {
    const char* what;
    uint32_t dest, source, flags, width;
    uint32_t sourcePixels[4], destBefore[4], destAfter[4];
};
struct ImgColorCase {
    uint32_t dest, source, scheme, crc;
};
struct ImgInverseCase {
    uint32_t palette, crc, transparent;
};
struct ImgTriple {
    uint32_t dest, source, flags;
};

#include "engine/gr/img/img_reference.inc"

// Pixels of `bytes` bytes each, little-endian.
inline std::vector<uint8_t> PackValues(const std::vector<uint32_t>& values, uint32_t bytes) {
    std::vector<uint8_t> out;
    out.reserve(values.size() * bytes);
    for (uint32_t v : values)
        for (uint32_t i = 0; i < bytes; ++i)
            out.push_back((uint8_t)(v >> (8 * i)));
    return out;
}

// The source values of a scheme, and the destination values of the pair
// schemes (empty for the others).
inline void SchemeValues(uint32_t scheme, std::vector<uint32_t>* source,
                         std::vector<uint32_t>* dest) {
    source->clear();
    dest->clear();
    const uint32_t words = sizeof(s_imgSampleWords) / 4;
    switch (scheme) {
    case IMG_REF_ALL8:
        for (uint32_t i = 0; i < 256; ++i)
            source->push_back(i);
        break;
    case IMG_REF_ALL16:
        for (uint32_t i = 0; i < 65536; ++i)
            source->push_back(i);
        break;
    case IMG_REF_WORDS:
        source->assign(s_imgSampleWords, s_imgSampleWords + words);
        break;
    case IMG_REF_FLOATS:
        source->assign(s_imgSampleFloats, s_imgSampleFloats + sizeof(s_imgSampleFloats) / 4);
        break;
    case IMG_REF_PAIRS8:
        for (uint32_t i = 0; i < 65536; ++i) {
            source->push_back(i & 255);
            dest->push_back(i >> 8);
        }
        break;
    case IMG_REF_WORD_PAIRS:
        for (uint32_t i = 0; i < words; ++i) {
            source->push_back(s_imgSampleWords[i]);
            dest->push_back(s_imgSampleWords[(i * 7 + 3) % words]);
        }
        break;
    }
}

inline uint32_t Crc(const std::vector<uint8_t>& bytes) {
    return CrcCompute(0, bytes.data(), bytes.size());
}

}  // namespace imgtest
