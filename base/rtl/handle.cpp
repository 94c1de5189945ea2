#include "base/rtl/handle.h"

#include <cstdlib>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/rtl/handle_int.h"
#include "base/rtl/str.h"

#define marrsize(type, member) (sizeof(((type*)nullptr)->member) / sizeof(((type*)nullptr)->member[0]))

CHandleObject::~CHandleObject() {
    ASSERT(!m_refCount);
}

void CHandleObject::DecRef() {
    const long prevCount = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
    ASSERT(prevCount);
    if (prevCount == 1)
        delete this;
}

namespace {

// Pool state, guarded by the pool's lock. Plain zero-initialised values, so
// they are valid before any initializer runs.
unsigned s_allocCount;           // live records
unsigned s_chunkCount;           // chunks allocated
HandleRec* s_freeList[2];        // records freed while each list was current
unsigned s_freeCurrent;          // the list that closes push onto

struct HandlePool {
    TList<HandleChunk> chunks{(int)offsetof(HandleChunk, link)};
    CCritSect lock;
};

void UnlinkChunksAtExit();
void DeleteLockAtExit();

// Made by the first use, which a start-up initializer below forces before the
// main function runs: the chunk list first, then the lock. Each registers its
// tear-down, so at exit the lock is deleted before the list is unlinked.
HandlePool* GetPool() {
    static HandlePool* const pool = [] {
        // Never freed: a thread still running at exit may look up handles.
        auto* p = new (MEM_ALLOC(sizeof(HandlePool), MEM_FLAG_ZERO)) HandlePool();
        atexit(UnlinkChunksAtExit);
        CritSectInit(&p->lock);
        atexit(DeleteLockAtExit);
        return p;
    }();
    return pool;
}

[[maybe_unused]] HandlePool* const s_startPool = GetPool();

// Chunks still in use at exit are left where they are.
void UnlinkChunksAtExit() {
    GetPool()->chunks.UnlinkAll();
}

void DeleteLockAtExit() {
    CritSectDelete(&GetPool()->lock);
}

HandleRec* PopFree(unsigned list) {
    HandleRec* rec = s_freeList[list];
    if (rec)
        s_freeList[list] = rec->nextFree;
    return rec;
}

void PushFree(unsigned list, HandleRec* rec) {
    rec->nextFree = s_freeList[list];
    s_freeList[list] = rec;
}

// Takes a free record; the caller holds the lock. Records come from the list
// that closes are not pushing onto, so a closed record rests as long as
// possible before it is reused.
HandleRec* TakeRecord(HandlePool* pool) {
    ASSERT(CritSectIsHeld(&pool->lock));
    HandleRec* rec = PopFree(s_freeCurrent ^ 1);
    if (!rec) {
        s_freeCurrent ^= 1;
        rec = PopFree(s_freeCurrent ^ 1);
    }
    if (!rec) {
        ASSERT(s_allocCount == s_chunkCount * marrsize(HandleChunk, rec));
        ++s_chunkCount;
        auto* chunk = new (MEM_ALLOC(sizeof(HandleChunk), 0)) HandleChunk;
        pool->chunks.Link(chunk, LIST_LINK_BEFORE, nullptr);
        for (unsigned i = 1; i < marrsize(HandleChunk, rec); ++i) {
            chunk->rec[i].object = nullptr;
            chunk->rec[i].accessKey = HANDLE_REC_FREE_KEY;
            PushFree(s_freeCurrent ^ 1, &chunk->rec[i]);
        }
        rec = &chunk->rec[0];
    }
    return rec;
}

// Frees every chunk once no record is live; the caller holds the lock.
void FreeAllChunks(HandlePool* pool) {
    ASSERT(CritSectIsHeld(&pool->lock));
    s_chunkCount = 0;
    while (HandleChunk* chunk = pool->chunks.Head()) {
        chunk->~HandleChunk();  // unlinks it
        MemFree(chunk);
    }
    s_freeList[0] = nullptr;
    s_freeList[1] = nullptr;
}

void Close(HandleRec* rec) {
    ASSERT(rec->object);
    rec->object->DecRef();
    rec->object = nullptr;
    rec->accessKey = HANDLE_REC_FREE_KEY;
    if (rec->closeProc)
        rec->closeProc(rec);

    HandlePool* pool = GetPool();
    CCritSectLock lock(&pool->lock);
    PushFree(s_freeCurrent, rec);
    ASSERT(s_allocCount);
    if (!--s_allocCount)
        FreeAllChunks(pool);
}

}  // namespace

HandleRec* HandleCreateRec(CHandleObject* object, const char* typeName, uint32_t accessKey,
                           HandleCloseProc closeProc, HandleDuplicateProc duplicateProc) {
    ASSERT(object);
    object->IncRef();

    HandleRec* rec;
    {
        HandlePool* pool = GetPool();
        CCritSectLock lock(&pool->lock);
        rec = TakeRecord(pool);
        ++s_allocCount;
        ASSERT(s_allocCount);
    }

    // The record is ours alone until the handle is returned.
    rec->object = object;
    rec->typeName = typeName;
    rec->accessKey = accessKey;
    rec->closeProc = closeProc;
    rec->duplicateProc = duplicateProc;
    return rec;
}

CHandleObject* HandleGetObjectRec(HandleRec* handle, uint32_t accessKey) {
    if (!handle)
        return nullptr;
    HandleRec* rec = handle;
    ASSERT(rec->object);
    if (rec->accessKey && rec->accessKey != accessKey) {
        // The object's address is shown in its low 32 bits, so the text fits
        // the buffer on either architecture.
        char text[80];
        StrPrintfA(text, sizeof(text),
                   "accessKey (0x%x) != rec->accessKey (0x%x),  recObject (0x%x)",
                   accessKey, rec->accessKey, (unsigned)(uintptr_t)rec->object);
        ErrReportAssertion(text, __FILE__, __LINE__);
    }
    return rec->object;
}

HandleRec* HandleDuplicateRec(HandleRec* handle) {
    ASSERT(handle);
    HandleRec* rec = handle;
    ASSERT(rec->object);
    HandleRec* copy = HandleCreateRec(rec->object, rec->typeName, rec->accessKey,
                                      rec->closeProc, rec->duplicateProc);
    if (rec->duplicateProc)
        rec->duplicateProc(rec, copy);
    return copy;
}

void HandleCloseRec(HandleRec* handle) {
    ASSERT(handle);
    Close(handle);
}

int HandleCloseSafeRec(HandleRec* handle) {
    if (handle)
        Close(handle);
    return 0;
}

void HandlePoolGetInfo(HandlePoolInfo* info) {
    HandlePool* pool = GetPool();
    CCritSectLock lock(&pool->lock);
    info->allocCount = s_allocCount;
    info->chunkCount = s_chunkCount;
    info->chunksLinked = 0;
    for (HandleChunk* chunk = pool->chunks.Head(); chunk; chunk = pool->chunks.Next(chunk))
        ++info->chunksLinked;
    info->freeRecords = 0;
    for (HandleRec* list : s_freeList) {
        for (HandleRec* rec = list; rec; rec = rec->nextFree)
            ++info->freeRecords;
    }
}

bool HandlePoolLocate(const HandleRec* record, unsigned* chunkIndex, unsigned* index) {
    HandlePool* pool = GetPool();
    CCritSectLock lock(&pool->lock);
    unsigned position = 0;
    for (HandleChunk* chunk = pool->chunks.Head(); chunk;
         chunk = pool->chunks.Next(chunk), ++position) {
        const uintptr_t first = (uintptr_t)&chunk->rec[0];
        const uintptr_t at = (uintptr_t)record;
        if (at >= first && at < first + sizeof(chunk->rec)) {
            *chunkIndex = position;
            *index = (unsigned)((at - first) / sizeof(HandleRec));
            return true;
        }
    }
    return false;
}
