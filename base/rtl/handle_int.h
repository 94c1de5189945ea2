// The handle layer's records and pool, for the handle layer and its tests.
#pragma once

#include <cstdint>

#include "base/rtl/handle.h"
#include "base/rtl/list.h"

// A live record names its object; a free one has a null object, the access
// key 0xFFFFFFFF and sits on a free list through nextFree.
struct HandleRec {
    CHandleObject* object;  // null once the handle is closed
    union {
        const char* typeName;  // live: the type's static name ("HFile")
        HandleRec* nextFree;   // free: the next record of its free list
    };
    uint32_t accessKey;        // live: the type's key or 0; free: HANDLE_REC_FREE_KEY
    HandleCloseProc closeProc;
    HandleDuplicateProc duplicateProc;
};

constexpr uint32_t HANDLE_REC_FREE_KEY = 0xFFFFFFFF;
constexpr unsigned HANDLE_CHUNK_RECORDS = 256;

// One allocator block: 256 records and the link of the pool's chunk list.
struct HandleChunk {
    HandleRec rec[HANDLE_CHUNK_RECORDS];
    TLink<HandleChunk> link;
};

// A snapshot of the pool, taken under its lock.
struct HandlePoolInfo {
    unsigned allocCount;     // live records
    unsigned chunkCount;     // chunks allocated
    unsigned chunksLinked;   // chunks on the chunk list (equals chunkCount)
    unsigned freeRecords;    // records on both free lists
};
void HandlePoolGetInfo(HandlePoolInfo* info);

// Finds the chunk (its position in the chunk list, 0 first) and the index
// within it of a record; false when no chunk of the pool holds it.
bool HandlePoolLocate(const HandleRec* record, unsigned* chunk, unsigned* index);
