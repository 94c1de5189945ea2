// Test data and helpers shared by the compressor's tests: deterministic
// samples, the encoder's raw stream (before the stored-copy rule) and the
// decoder's view of a stream as tokens.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/compress/cmpint.h"

namespace cmptest {

using Bytes = std::vector<uint8_t>;

// xorshift32: deterministic noise.
struct Noise {
    uint32_t state;
    explicit Noise(uint32_t seed) : state((seed * 2654435761u) ^ 0x6D2B79F5u) {
        if (!state)
            state = 1;
        Next();
    }
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

inline Bytes Random(size_t size, uint32_t seed) {
    Noise noise(seed);
    Bytes b(size);
    for (uint8_t& v : b)
        v = (uint8_t)(noise.Next() >> 24);
    return b;
}

// Words drawn with a skewed distribution, spaces and punctuation.
inline Bytes Text(size_t size, uint32_t seed) {
    static const char* const words[] = {
        "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with",
        "be", "by", "on", "not", "he", "this", "are", "or", "his", "from", "at", "which",
        "but", "have", "an", "had", "they", "you", "were", "their", "one", "all", "we",
        "sword", "dragon", "village", "merchant", "quest", "northern", "varnholt", "guard",
        "silver", "ancient", "harbour", "lantern", "mountain", "whisper", "thunder"};
    const size_t count = sizeof(words) / sizeof(words[0]);
    Noise noise(seed);
    Bytes b;
    b.reserve(size + 16);
    while (b.size() < size) {
        const uint32_t r = noise.Next();
        // Squaring the draw favours the first words.
        const uint64_t x = r & 0xFFFF;
        const char* word = words[(x * x * count) >> 32];
        for (const char* p = word; *p; ++p)
            b.push_back((uint8_t)*p);
        const uint32_t s = noise.Next() % 16;
        b.push_back(s == 0 ? '.' : s == 1 ? ',' : s == 2 ? '\n' : ' ');
    }
    b.resize(size);
    return b;
}

// Records of a binary format: ids counting up, small fields, float-like words.
inline Bytes Binary(size_t size, uint32_t seed) {
    Noise noise(seed);
    Bytes b;
    b.reserve(size + 32);
    uint32_t id = 1000;
    while (b.size() < size) {
        const uint32_t fields[6] = {id++, noise.Next() % 8, 0x3F800000u + (noise.Next() & 0xFFF0),
                                    0, noise.Next() % 3 == 0 ? noise.Next() : 0xFFFFFFFFu, 0x00010002u};
        const uint8_t* p = (const uint8_t*)fields;
        b.insert(b.end(), p, p + sizeof(fields));
    }
    b.resize(size);
    return b;
}

// Runs of bytes of varying lengths.
inline Bytes Runs(size_t size, uint32_t seed) {
    Noise noise(seed);
    Bytes b;
    b.reserve(size);
    while (b.size() < size) {
        const uint32_t r = noise.Next();
        b.insert(b.end(), 1 + (r >> 20) % 700, (uint8_t)r);
    }
    b.resize(size);
    return b;
}

// The old source with edits: replaced, inserted and deleted spans.
inline Bytes Edited(const Bytes& old, uint32_t edits, uint32_t seed) {
    Noise noise(seed);
    Bytes b = old;
    for (uint32_t i = 0; i < edits && !b.empty(); ++i) {
        const size_t at = noise.Next() % b.size();
        const uint32_t len = 1 + noise.Next() % 40;
        switch (noise.Next() % 3) {
        case 0:
            for (size_t j = at; j < at + len && j < b.size(); ++j)
                b[j] = (uint8_t)noise.Next();
            break;
        case 1: {
            const Bytes extra = Random(len, noise.Next());
            b.insert(b.begin() + (ptrdiff_t)at, extra.begin(), extra.end());
            break;
        }
        default:
            b.erase(b.begin() + (ptrdiff_t)at, b.begin() + (ptrdiff_t)std::min(b.size(), at + len));
            break;
        }
    }
    return b;
}

// The method field: the top 4 bits of the first little-endian word.
inline uint32_t MethodOf(const Bytes& block) {
    return block.size() >= 4 ? block[3] >> 4 : 0;
}

// The encoder's stream as it comes out, before the stored-copy rule.
inline Bytes RawCompress(const Bytes& source, const Bytes* old = nullptr) {
    Bytes out(source.size() * 2 + 4096);
    CmpBitWriter writer;
    writer.Init(out.data(), (uint32_t)out.size());
    if (old) {
        writer.Write(CMP_METHOD_DELTA, 4);
        CmpDictCompressDelta(&writer, source.data(), (uint32_t)source.size(), old->data(),
                             (uint32_t)old->size());
    } else {
        writer.Write(CMP_METHOD_WINDOW, 4);
        CmpDictCompress(&writer, source.data(), (uint32_t)source.size());
    }
    writer.Flush();
    out.resize(writer.BytesStored());
    return out;
}

// The tokens of a stream, and whether it decoded to the expected bytes.
struct Decoded {
    int result = 0;
    Bytes output;
    std::vector<CmpToken> tokens;
};

inline Decoded Trace(const Bytes& stream, size_t outputBytes, const Bytes* old = nullptr) {
    Decoded d;
    d.output.resize(outputBytes);
    d.result = CmpDecompressTrace(
        d.output.data(), (uint32_t)outputBytes, stream.data(), (uint32_t)stream.size(),
        old ? old->data() : nullptr, old ? (uint32_t)old->size() : 0,
        [](void* context, const CmpToken& token) { ((Decoded*)context)->tokens.push_back(token); },
        &d);
    return d;
}

}  // namespace cmptest
