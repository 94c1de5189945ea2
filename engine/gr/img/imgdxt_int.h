// Internal to the block-format converters: how they walk an image of 4 x 4
// blocks, and a converter object that calls a plain function.
#pragma once

#include <cstdint>

#include "engine/gr/img/imgconv_int.h"
#include "engine/gr/img/imgdxt.h"

namespace imgdxt {

using namespace imgconv;

// The arguments of one Convert call, with the converter's triple.
struct Args {
    uint8_t* dest;
    const Palettes* palettes;
    uint32_t destPitch;
    const uint8_t* source;
    uint32_t sourcePitch;
    Coord2u dims;
    uint32_t destFormat;
    uint32_t sourceFormat;
    uint32_t flags;
};

using ConvertFn = void (*)(const Args&);

// A registered converter whose work is a function of the arguments.
class CImgFnConverter final : public CImgBltConverter {
public:
    CImgFnConverter(uint32_t destFormat, uint32_t sourceFormat, uint32_t flags, ConvertFn fn)
        : CImgBltConverter(destFormat, sourceFormat, flags), m_fn(fn) {}

    void Convert(void* destBits, const uint32_t* destPalette, const uint8_t* destInverse,
                 uint32_t destPitch, const void* sourceBits, const uint32_t* sourcePalette,
                 uint32_t sourcePitch, Coord2u dims) const override {
        const Palettes palettes = {destPalette, destInverse, sourcePalette};
        m_fn(Args{static_cast<uint8_t*>(destBits), &palettes, destPitch,
                  static_cast<const uint8_t*>(sourceBits), sourcePitch, dims, GetDestFormat(),
                  GetSourceFormat(), GetFlags()});
    }

private:
    ConvertFn m_fn;
};

// Bytes of one block of a block format.
inline uint32_t BlockBytes(uint32_t format) {
    return format == GR_FORMAT_DXT1 || format == GR_FORMAT_DXTA ? 8 : 16;
}

// Which of a block's 16 pixels lie inside an image of `dims`, the block
// being column bx, row by.
inline uint32_t InsideMask(Coord2u dims, uint32_t bx, uint32_t by) {
    uint32_t mask = 0;
    for (uint32_t i = 0; i < 16; ++i)
        if (4 * bx + (i & 3) < dims.x && 4 * by + (i >> 2) < dims.y)
            mask |= 1u << i;
    return mask;
}

// Calls fn(destBlock, sourceBlock, bx, by) for every block position, block
// rows top to bottom, blocks left to right.
template <class Fn>
void ForEachBlockPair(const Args& a, Fn&& fn) {
    const uint32_t db = BlockBytes(a.destFormat), sb = BlockBytes(a.sourceFormat);
    const uint32_t columns = (a.dims.x + 3) / 4, rows = (a.dims.y + 3) / 4;
    for (uint32_t by = 0; by < rows; ++by) {
        uint8_t* d = a.dest + (size_t)by * a.destPitch;
        const uint8_t* s = a.source + (size_t)by * a.sourcePitch;
        for (uint32_t bx = 0; bx < columns; ++bx, d += db, s += sb)
            fn(d, s, bx, by);
    }
}

// Calls fn(destBlock, pixels, inside) for every destination block with the
// 16 source pixels of an uncompressed source format S (as ARGB 8888)
// gathered row by row; a pixel outside the image repeats the last one
// gathered. `inside` has bit i set for the pixels inside the image.
template <class S, class Fn>
void ForEachGatheredBlock(const Args& a, Fn&& fn) {
    const uint32_t db = BlockBytes(a.destFormat);
    const uint32_t columns = (a.dims.x + 3) / 4, rows = (a.dims.y + 3) / 4;
    for (uint32_t by = 0; by < rows; ++by) {
        uint8_t* d = a.dest + (size_t)by * a.destPitch;
        for (uint32_t bx = 0; bx < columns; ++bx, d += db) {
            uint32_t pixels[16];
            uint32_t last = 0;
            const uint32_t inside = InsideMask(a.dims, bx, by);
            for (uint32_t i = 0; i < 16; ++i) {
                if (inside & (1u << i)) {
                    const uint32_t x = 4 * bx + (i & 3), y = 4 * by + (i >> 2);
                    last = S::Unpack(a.source + (size_t)y * a.sourcePitch + (size_t)x * S::BYTES,
                                     *a.palettes);
                }
                pixels[i] = last;
            }
            fn(d, pixels, inside);
        }
    }
}

// Writes the encoder's words into a block.
inline void StoreWords(uint8_t* block, const uint32_t* words, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        Store32(block + 4 * i, words[i]);
}

// Decodes a block of `format` by the format's own rules.
inline void DecodeAs(uint32_t pixels[16], const uint8_t* block, uint32_t format) {
    const ImgDxtEncoding enc = ImgDxtGetEncoding(format);
    ImgDxtDecodeBlock(pixels, block, enc.alphaEnc, enc.colorMode);
}

// Encodes 16 pixels (changed) by the format's rules into the block.
inline void EncodeAs(uint8_t* block, uint32_t pixels[16], uint32_t format) {
    const ImgDxtEncoding enc = ImgDxtGetEncoding(format);
    uint32_t words[4], count = 0;
    ImgDxtEncodeBlock(words, &count, pixels, enc.alphaEnc, enc.colorMode);
    StoreWords(block, words, count);
}

}  // namespace imgdxt
