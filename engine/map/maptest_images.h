// Map images for the tests of the map passes, written byte by byte from the
// file format (not through the client's container code): a chunk container
// is "ffkb", a type byte and chunks {u32 id, u32 byte count, data}.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace maptest {

using Bytes = std::vector<uint8_t>;

inline void Put32(Bytes* out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out->push_back((uint8_t)(value >> (8 * i)));
}

inline void PutF32(Bytes* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    Put32(out, bits);
}

inline uint32_t Id(uint32_t kind, uint32_t chunkType, uint32_t stage) {
    return kind | chunkType << 24 | stage << 28;
}

inline Bytes HeaderChunk(uint32_t version = 3) {
    Bytes out;
    Put32(&out, 0x39871124);
    Put32(&out, version);
    return out;
}

// Map parameters with a GUID of 0 words (stored scrambled; not checked).
inline Bytes ParamsChunk(float x0, float y0, float x1, float y1, uint32_t flags = 3u << 24) {
    Bytes out;
    Put32(&out, 0x5943EEEF);
    out.push_back(2);
    for (float v : {x0, y0, x1, y1})
        PutF32(&out, v);
    Put32(&out, flags);
    for (int i = 0; i < 4; ++i)
        Put32(&out, 0);
    return out;
}

// A dependency list of archive id paths of stream 0.
inline Bytes DepsChunk(const std::vector<uint32_t>& fileIds) {
    Bytes out;
    Put32(&out, 0x29939830);
    out.push_back(1);
    for (uint32_t id : fileIds) {
        const uint16_t units[3] = {(uint16_t)((id - 1) % 0xFF00 + 0x100), (uint16_t)((id - 1) / 0xFF00 + 0x100), 0};
        for (uint16_t unit : units) {
            out.push_back((uint8_t)unit);
            out.push_back((uint8_t)(unit >> 8));
        }
    }
    return out;
}

// Sized tagged records (Raw, Bloated): {tag, u32 count, data}.
inline Bytes Record(uint8_t tag, const Bytes& data) {
    Bytes out{tag};
    Put32(&out, (uint32_t)data.size());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

using Chunks = std::vector<std::pair<uint32_t, Bytes>>;

inline Bytes Container(const Chunks& chunks, uint8_t type) {
    Bytes out{'f', 'f', 'k', 'b', type};
    for (const auto& chunk : chunks) {
        Put32(&out, chunk.first);
        Put32(&out, (uint32_t)chunk.second.size());
        out.insert(out.end(), chunk.second.begin(), chunk.second.end());
    }
    return out;
}

// The chunks of a container image as the format lays them out; a chunk that
// runs past the end ends the walk.
inline Chunks ReadContainer(const Bytes& image, uint8_t* type) {
    Chunks chunks;
    if (image.size() < 5)
        return chunks;
    *type = image[4];
    size_t at = 5;
    while (image.size() - at >= 8) {
        uint32_t id, bytes;
        std::memcpy(&id, &image[at], 4);
        std::memcpy(&bytes, &image[at + 4], 4);
        at += 8;
        if (bytes > image.size() - at)
            break;
        chunks.emplace_back(id, Bytes(image.begin() + at, image.begin() + at + bytes));
        at += bytes;
    }
    return chunks;
}

inline Bytes ReadFile(const std::string& path) {
    Bytes bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t block[4096];
        size_t got;
        while ((got = std::fread(block, 1, sizeof(block), f)) > 0)
            bytes.insert(bytes.end(), block, block + got);
        std::fclose(f);
    }
    return bytes;
}

// The archive id path of stream 0 of a file id.
inline std::wstring IdPath(uint32_t fileId) {
    std::wstring path;
    path += (wchar_t)((fileId - 1) % 0xFF00 + 0x100);
    path += (wchar_t)((fileId - 1) / 0xFF00 + 0x100);
    return path;
}

}  // namespace maptest
