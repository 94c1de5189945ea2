// Internals of the model expansion shared by its files and tests.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/rtl/array.h"
#include "base/rtl/file.h"


inline uint16_t MdlRead16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline uint32_t MdlRead32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Logs "Model Decomp failed on '%S' chunk %u size %u flags %x" and the
// stored chunk's checksum, then empties *output (when not null).
void MdlDecompReportFailure(const wchar_t* name, uint32_t chunk, TArray<uint8_t>* output,
                            uint32_t size, const void* data, uint32_t flags);

// Rotation keys: three delta-coded Euler angle words per key into a
// quaternion {x, y, z, w}, sign-continuous. False on a parse error or a
// quaternion that is not of unit length.
bool MdlBloatRotationKeys(const uint8_t** cursor, const uint8_t* end, uint32_t count,
                          float* quats);

// Opens a stream (0 to 255) of an archive file id (null when it cannot be
// opened, or when the id has no path).
HFile MdlOpenStream(uint32_t fileId, uint32_t stream, uint32_t flags);

// The simplifier's arithmetic (plane quadrics, fourth powers of the
// coordinates) stays finite for positions within this bound; a mesh with a
// position beyond it, or not finite, is not simplified.
constexpr float MDL_REDUCIBLE_COORDINATE = 1.0e7f;
bool MdlPositionsReducible(const uint8_t* vertices, uint32_t count, uint32_t stride);
