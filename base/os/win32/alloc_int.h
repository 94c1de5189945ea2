// Internal seam of the allocator, for its own tests only: the heap calls can
// be replaced (to make a request fail) and the out-of-memory latch reset.
#pragma once

#include <cstddef>

struct MemHeapOps {
    void*  (*alloc)(size_t bytes, bool zero);
    void*  (*resize)(void* block, size_t bytes, bool inPlace);  // null on failure
    void   (*free)(void* block);
    size_t (*size)(const void* block);
};

// Replaces the heap; null restores the process heap. Not thread-safe: call it
// while no other thread allocates.
void MemSetHeapOps(const MemHeapOps* ops);

// The process heap's own operations, for a replacement that wraps them.
const MemHeapOps* MemGetProcessHeapOps();

// Clears the out-of-memory latch, so that a test can report again.
void MemResetOutOfMemoryLatch();
