// Internal to the image file readers and writers: little- and big-endian
// field access and the growth of an output byte array. Readers check a
// field's offset against the data length before they read it; these helpers
// read what they are pointed at.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/rtl/array.h"

inline uint32_t IImgLe16(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}
inline uint32_t IImgLe32(const uint8_t* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline uint32_t IImgBe16(const uint8_t* p) {
    return (uint32_t)p[0] << 8 | (uint32_t)p[1];
}
inline uint32_t IImgBe32(const uint8_t* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}
inline void IImgPutLe16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}
inline void IImgPutLe32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}
inline void IImgPutBe16(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
inline void IImgPutBe32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// The most bytes a writer produces: an output array counts in 32 bits.
constexpr uint64_t IMG_MAX_WRITE_BYTES = 0x7FFFFFFF;
