#include "base/os/osalloc.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <windows.h>

#include "base/os/oserr.h"
#include "base/os/win32/osalloc_int.h"

namespace {

void* HeapOpAlloc(size_t bytes, bool zero) {
    return HeapAlloc(GetProcessHeap(), zero ? HEAP_ZERO_MEMORY : 0, bytes);
}

void* HeapOpResize(void* block, size_t bytes, bool inPlace) {
    return HeapReAlloc(GetProcessHeap(), inPlace ? HEAP_REALLOC_IN_PLACE_ONLY : 0, block, bytes);
}

void HeapOpFree(void* block) {
    HeapFree(GetProcessHeap(), 0, block);
}

size_t HeapOpSize(const void* block) {
    SIZE_T size = HeapSize(GetProcessHeap(), 0, block);
    return size == (SIZE_T)-1 ? 0 : size;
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

void ReleaseEmergencyBlock() {
    if (void* block = s_emergency.exchange(nullptr))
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

bool MemHasEmergencyBlock() {
    return s_emergency.load() != nullptr;
}

void MemOutOfMemory(const char* path, int line) {
    // Every failure is reported: the first one writes the report; one inside
    // that report ends the process after writing what the report has; one on
    // another thread waits for the report to end the process.
    if (!s_outOfMemory.exchange(1))
        ReleaseEmergencyBlock();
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
