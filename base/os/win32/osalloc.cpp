#include "base/os/osalloc.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <windows.h>

#include "base/os/oserr.h"
#include "base/os/win32/osalloc_int.h"

namespace {

// Freed blocks of 64 KiB to 1 MiB are kept for the next request of exactly
// their size: some heaps map every block of that size afresh from the system
// and unmap it when freed, and callers that make and free such a block per
// call (the compressor's search tables, the archive's gathered writes) would
// fault in its pages every time. Only an exact fit is reused, so a block's
// size as callers see it (MemSize, resizes) is always what they asked for.
// A few slots; a block freed while all are taken replaces the one kept
// longest, since what was freed last is what the next requests ask for.
constexpr size_t CACHE_MIN_BYTES = 64 * 1024;
constexpr size_t CACHE_MAX_BYTES = 1024 * 1024;
constexpr unsigned CACHE_SLOTS = 8;

struct KeptBlock {
    void* block;
    size_t bytes;  // its size, read by the thread that freed it
};

// Blocks are taken and kept under a slim lock: a slot's block and its size
// change together, and no thread asks the heap about a block another thread
// may be freeing.
SRWLOCK s_cacheLock = SRWLOCK_INIT;
KeptBlock s_cached[CACHE_SLOTS];
unsigned s_cacheNext;

size_t BlockSize(const void* block) {
    SIZE_T size = HeapSize(GetProcessHeap(), 0, block);
    return size == (SIZE_T)-1 ? 0 : size;
}

// A kept block of exactly bytes, or null.
void* TakeCached(size_t bytes) {
    void* found = nullptr;
    AcquireSRWLockExclusive(&s_cacheLock);
    for (KeptBlock& kept : s_cached) {
        if (kept.block && kept.bytes == bytes) {
            found = kept.block;
            kept = KeptBlock{};
            break;
        }
    }
    ReleaseSRWLockExclusive(&s_cacheLock);
    return found;
}

// Keeps a freed block of the given size, giving back the one it replaces.
void KeepCached(void* block, size_t bytes) {
    void* old = nullptr;
    AcquireSRWLockExclusive(&s_cacheLock);
    KeptBlock* slot = nullptr;
    for (KeptBlock& kept : s_cached) {
        if (!kept.block) {
            slot = &kept;
            break;
        }
    }
    if (!slot) {
        slot = &s_cached[s_cacheNext++ % CACHE_SLOTS];
        old = slot->block;
    }
    *slot = KeptBlock{block, bytes};
    ReleaseSRWLockExclusive(&s_cacheLock);
    if (old)
        HeapFree(GetProcessHeap(), 0, old);
}

void DropCached() {
    KeptBlock dropped[CACHE_SLOTS];
    AcquireSRWLockExclusive(&s_cacheLock);
    std::copy(std::begin(s_cached), std::end(s_cached), dropped);
    std::fill(std::begin(s_cached), std::end(s_cached), KeptBlock{});
    ReleaseSRWLockExclusive(&s_cacheLock);
    for (const KeptBlock& kept : dropped) {
        if (kept.block)
            HeapFree(GetProcessHeap(), 0, kept.block);
    }
}

void* HeapOpAlloc(size_t bytes, bool zero) {
    if (bytes >= CACHE_MIN_BYTES && bytes <= CACHE_MAX_BYTES) {
        if (void* block = TakeCached(bytes)) {
            if (zero)
                memset(block, 0, bytes);
            return block;
        }
    }
    void* block = HeapAlloc(GetProcessHeap(), zero ? HEAP_ZERO_MEMORY : 0, bytes);
    if (!block) {
        // The kept blocks go back before the request counts as failed.
        DropCached();
        block = HeapAlloc(GetProcessHeap(), zero ? HEAP_ZERO_MEMORY : 0, bytes);
    }
    return block;
}

void* HeapOpResize(void* block, size_t bytes, bool inPlace) {
    return HeapReAlloc(GetProcessHeap(), inPlace ? HEAP_REALLOC_IN_PLACE_ONLY : 0, block, bytes);
}

void HeapOpFree(void* block) {
    const size_t size = BlockSize(block);
    if (size >= CACHE_MIN_BYTES && size <= CACHE_MAX_BYTES) {
        KeepCached(block, size);
        return;
    }
    HeapFree(GetProcessHeap(), 0, block);
}

size_t HeapOpSize(const void* block) {
    return BlockSize(block);
}

const MemHeapOps s_processHeap = { HeapOpAlloc, HeapOpResize, HeapOpFree, HeapOpSize };
const MemHeapOps* s_heap = &s_processHeap;

// The emergency block: taken from the heap at start-up and given back at the
// first failed request, so that the crash report and what it calls (the
// system's own libraries, the log reader) find room in a heap that has none
// left. It lives in the heap the allocator serves from.
constexpr size_t EMERGENCY_BYTES = 1 << 20;
std::atomic<void*> s_emergency;

// Set once the emergency block has been given back.
std::atomic<uint32_t> s_outOfMemory;

void TakeEmergencyBlock() {
    s_emergency.store(s_heap->alloc(EMERGENCY_BYTES, false));
}

// The block goes back to the heap itself, never to the kept blocks: the room
// is for whoever asks next, whatever the size.
void ReleaseEmergencyBlock() {
    void* block = s_emergency.exchange(nullptr);
    if (!block)
        return;
    if (s_heap == &s_processHeap)
        HeapFree(GetProcessHeap(), 0, block);
    else
        s_heap->free(block);
}

struct ReserveEmergencyBlock {
    ReserveEmergencyBlock() { TakeEmergencyBlock(); }
} s_reserveEmergencyBlock;

// The bytes in use and their peak. Relaxed: the counts order nothing else.
std::atomic<size_t> s_bytesInUse;
std::atomic<size_t> s_peakBytesInUse;

// Counts a block's usable size growing from before to after (unsigned
// arithmetic: a shrink wraps and the sum comes out right).
void CountBytes(size_t before, size_t after) {
    const size_t now = s_bytesInUse.fetch_add(after - before, std::memory_order_relaxed) + (after - before);
    if (after <= before)
        return;
    size_t peak = s_peakBytesInUse.load(std::memory_order_relaxed);
    while (peak < now && !s_peakBytesInUse.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

}  // namespace

void MemSetHeapOps(const MemHeapOps* ops) {
    ReleaseEmergencyBlock();
    s_heap = ops ? ops : &s_processHeap;
    if (!s_outOfMemory.load())
        TakeEmergencyBlock();
}

const MemHeapOps* MemGetProcessHeapOps() {
    return &s_processHeap;
}

void MemResetOutOfMemoryLatch() {
    if (s_outOfMemory.exchange(0))
        TakeEmergencyBlock();
}

size_t IMemGetKeptBytes() {
    size_t bytes = 0;
    AcquireSRWLockExclusive(&s_cacheLock);
    for (const KeptBlock& kept : s_cached)
        bytes += kept.block ? kept.bytes : 0;
    ReleaseSRWLockExclusive(&s_cacheLock);
    return bytes;
}

bool MemHasEmergencyBlock() {
    return s_emergency.load() != nullptr;
}

void MemOutOfMemory(const char* path, int line) {
    // Every failure is reported: the first one writes the report; one inside
    // that report ends the process after writing what the report has; one on
    // another thread waits for the report to end the process.
    if (!s_outOfMemory.exchange(1)) {
        ReleaseEmergencyBlock();
        // The room is for the system's own libraries too, which allocate
        // from the heap directly: the kept blocks go back to it (with a heap
        // of a test's own, the emergency block too, which passes through).
        DropCached();
    }
    ErrReportAssertion("Out of memory", path, line);
}

void* MemAlloc(size_t bytes, uint32_t flags, const char* path, int line) {
    ASSERT(bytes < MAX_ALLOC);
    void* block = s_heap->alloc(bytes, (flags & MEM_FLAG_ZERO) != 0);
    if (!block)
        MemOutOfMemory(path, line);
    CountBytes(0, s_heap->size(block));
    return block;
}

void* MemAllocCopy(const void* source, size_t bytes, uint32_t flags, const char* path, int line) {
    void* block = MemAlloc(bytes, flags, path, line);
    if (bytes)
        memcpy(block, source, bytes);
    return block;
}

void* MemRealloc(void* block, size_t bytes, uint32_t flags, const char* path, int line) {
    ASSERT(bytes < MAX_ALLOC);
    if (!block)
        return MemAlloc(bytes, flags, path, line);

    if (flags & MEM_FLAG_IN_PLACE) {
        const size_t before = s_heap->size(block);
        void* resized = s_heap->resize(block, bytes, true);
        const size_t after = s_heap->size(block);  // an in-place resize never moves
        CountBytes(before, after);
        if (resized != block || after < bytes)
            return nullptr;
        return block;
    }

    const size_t before = s_heap->size(block);
    void* resized = s_heap->resize(block, bytes, false);
    if (!resized)
        MemOutOfMemory(path, line);
    CountBytes(before, s_heap->size(resized));
    return resized;
}

void MemFree(void* block) {
    if (!block)
        return;
    CountBytes(s_heap->size(block), 0);
    s_heap->free(block);
}

size_t MemGetBytesInUse() {
    return s_bytesInUse.load(std::memory_order_relaxed);
}

size_t MemTakePeakBytesInUse() {
    const size_t peak = s_peakBytesInUse.exchange(s_bytesInUse.load(std::memory_order_relaxed),
                                                  std::memory_order_relaxed);
    return std::max(peak, s_bytesInUse.load(std::memory_order_relaxed));
}

size_t MemSize(const void* block) {
    return s_heap->size(block);
}

void MemGetStatus(MemStatus* status) {
    MEMORYSTATUSEX ms = {};
    ms.dwLength = sizeof(ms);
    if (!GlobalMemoryStatusEx(&ms)) {
        memset(status, 0, sizeof(*status));
        return;
    }
    // Figures beyond 4 TiB would not fit 32 bits of MiB; they are capped.
    auto mib = [](DWORDLONG bytes) -> uint32_t {
        DWORDLONG m = bytes >> 20;
        return m > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)m;
    };
    status->totalPhysical = mib(ms.ullTotalPhys);
    status->availPhysical = mib(ms.ullAvailPhys);
    status->totalPageFile = mib(ms.ullTotalPageFile);
    status->availPageFile = mib(ms.ullAvailPageFile);
    status->totalVirtual  = mib(ms.ullTotalVirtual);
    status->availVirtual  = mib(ms.ullAvailVirtual);
    status->memoryLoad    = ms.dwMemoryLoad;
}
