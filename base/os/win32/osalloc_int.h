// Internal seam of the allocator, for its own tests and the crashing test
// program only: the heap calls can be replaced (to make a request fail) and
// the out-of-memory latch reset.
#pragma once

#include <cstddef>

struct MemHeapOps {
    void*  (*alloc)(size_t bytes, bool zero);
    void*  (*resize)(void* block, size_t bytes, bool inPlace);  // null on failure
    void   (*free)(void* block);
    size_t (*size)(const void* block);
};

// Replaces the heap; null restores the process heap. The emergency block
// moves to the new heap (unless it was given back already). Not thread-safe:
// call it while no other thread allocates.
void MemSetHeapOps(const MemHeapOps* ops);

// The process heap's own operations, for a replacement that wraps them.
const MemHeapOps* MemGetProcessHeapOps();

// Clears the out-of-memory latch and takes the emergency block again, so that
// a test can run out again.
void MemResetOutOfMemoryLatch();

// Whether the emergency block is held (it is given back at the first failed
// request).
bool MemHasEmergencyBlock();
// The bytes of freed blocks the process heap keeps for reuse.
size_t IMemGetKeptBytes();
