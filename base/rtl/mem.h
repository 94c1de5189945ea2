// Memory primitives for inner loops, and the program-wide allocation operator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The program-wide allocation and release operators (global new and delete
// forward here). MemNew never returns null.
void* MemNew(size_t bytes);
void MemDelete(void* block);

// Copies bytes; the ranges must not overlap (callers check that). A count of
// 0 copies nothing, and then either pointer may be null (the C library's
// memcpy does not allow that).
inline void MemCopy(void* dst, const void* src, size_t bytes) {
    if (bytes)
        memcpy(dst, src, bytes);
}

// Copies bytes; the ranges may overlap. A count of 0 copies nothing, and
// then either pointer may be null.
inline void MemMove(void* dst, const void* src, size_t bytes) {
    if (bytes)
        memmove(dst, src, bytes);
}

// Copies count 32-bit words one at a time, first to last, so an overlapping
// forward copy repeats the leading words. A count of 0 copies nothing.
inline void MemCopyWords(uint32_t* dst, const uint32_t* src, size_t count) {
    for (size_t i = 0; i < count; ++i)
        dst[i] = src[i];
}

inline void MemSet(void* dst, int value, size_t bytes) {
    if (bytes)
        memset(dst, value, bytes);
}

inline void MemZero(void* dst, size_t bytes) {
    if (bytes)
        memset(dst, 0, bytes);
}

// Compares bytes as unsigned values: -1, 0 or 1.
inline int MemCmp(const void* a, const void* b, size_t bytes) {
    if (!bytes)
        return 0;
    int r = memcmp(a, b, bytes);
    return (r > 0) - (r < 0);
}
