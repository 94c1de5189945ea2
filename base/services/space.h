// The scratch-buffer pool: one process-wide pool of temporary byte buffers.
//
// SpaceAlloc hands out a buffer of at least the size asked; SpaceFree gives
// it back. Returned buffers of up to SPACE_MAX_KEPT bytes are kept and handed
// out again, the largest first; when a request is bigger than every kept
// buffer, the largest one is grown (in place when the allocator can, else
// replaced by a new block, whose contents start undefined). Buffers above
// SPACE_MAX_KEPT bytes are allocated for each request and freed on return.
//
// The pool is created before main runs and destroyed at exit, when every
// buffer must have been returned (fatal "spaceReleased" otherwise). Any
// thread may allocate and free; the pool has one lock of its own.
#pragma once

#include <cstddef>

// The largest buffer the pool keeps for reuse.
constexpr size_t SPACE_MAX_KEPT = 65536;

// A buffer of at least `bytes` bytes (fatal "bytes > 0" for 0). With
// zeroFill the first `bytes` bytes are zero; otherwise the contents are
// whatever the buffer last held.
void* SpaceAlloc(size_t bytes, bool zeroFill);

// Returns a buffer from SpaceAlloc. A pointer the pool did not hand out, or
// one already returned, is fatal ("space").
void SpaceFree(void* buffer);

// Test seams. SpaceCountForTest reports how many buffers are kept for reuse
// and how many the pool knows (kept plus handed out). SpaceTrimForTest frees
// every kept buffer; every buffer must have been returned ("spaceReleased").
void SpaceCountForTest(unsigned* kept, unsigned* known);
void SpaceTrimForTest();
