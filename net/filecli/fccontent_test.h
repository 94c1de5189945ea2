// Test content for the file client's tests: file bytes, the checksum a
// manifest records for them, and manifests built from their records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/rtl/crc.h"

namespace fccontent {

using Bytes = std::vector<uint8_t>;

// Text-like bytes, so that the compressor has something to find; the same
// seed gives the same bytes.
inline Bytes Content(size_t size, uint32_t seed) {
    Bytes out(size);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = (uint8_t)("abcdefgh  \n"[(x >> 16) % 11]);
    }
    return out;
}

// The CRC of the content followed by the file id (little-endian).
inline uint32_t Checksum(const Bytes& content, uint32_t fileId) {
    const uint8_t id[4] = {(uint8_t)fileId, (uint8_t)(fileId >> 8), (uint8_t)(fileId >> 16),
                           (uint8_t)(fileId >> 24)};
    return CrcCompute(CrcCompute(0, content.data(), content.size()), id, 4);
}

// A manifest of the records given (each its words), every record and the
// whole list ended by a 0 word, little-endian.
inline Bytes Manifest(const std::vector<std::vector<uint32_t>>& records) {
    std::vector<uint32_t> words = {0};
    for (const auto& r : records) {
        words.insert(words.end(), r.begin(), r.end());
        words.push_back(0);
    }
    Bytes out(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i)
        for (unsigned b = 0; b < 4; ++b)
            out[i * 4 + b] = (uint8_t)(words[i] >> (8 * b));
    return out;
}

}  // namespace fccontent
