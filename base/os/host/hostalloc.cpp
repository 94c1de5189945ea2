// The allocator of the native (sanitizer) build: the C library's heap, so that
// the address sanitizer sees every block, its bounds and its lifetime.
#include "base/os/osalloc.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/os/oserr.h"
#include "base/os/win32/osalloc_int.h"

namespace {

void* HeapAlloc(size_t bytes, bool zero) {
    // malloc(0) may return null; the heap contract gives a block.
    return zero ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
}

void* HeapResize(void* block, size_t bytes, bool inPlace) {
    if (inPlace)
        return bytes <= malloc_usable_size(block) ? block : nullptr;
    return realloc(block, bytes ? bytes : 1);
}

void HeapFree(void* block) {
    free(block);
}

size_t HeapSize(const void* block) {
    return malloc_usable_size(const_cast<void*>(block));
}

constexpr MemHeapOps PROCESS_HEAP = {HeapAlloc, HeapResize, HeapFree, HeapSize};
const MemHeapOps* s_ops = &PROCESS_HEAP;
std::atomic<bool> s_outOfMemory{false};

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
    s_ops = ops ? ops : &PROCESS_HEAP;
}

const MemHeapOps* MemGetProcessHeapOps() {
    return &PROCESS_HEAP;
}

void MemResetOutOfMemoryLatch() {
    s_outOfMemory = false;
}

void* MemAlloc(size_t bytes, uint32_t flags, const char* path, int line) {
    ASSERT(bytes < MAX_ALLOC);
    void* block = s_ops->alloc(bytes, (flags & MEM_FLAG_ZERO) != 0);
    if (!block)
        MemOutOfMemory(path, line);
    CountBytes(0, s_ops->size(block));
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
        const size_t before = s_ops->size(block);
        void* resized = s_ops->resize(block, bytes, true);
        const size_t after = s_ops->size(block);  // an in-place resize never moves
        CountBytes(before, after);
        if (resized != block || after < bytes)
            return nullptr;
        return block;
    }
    const size_t before = s_ops->size(block);
    void* resized = s_ops->resize(block, bytes, false);
    if (!resized)
        MemOutOfMemory(path, line);
    CountBytes(before, s_ops->size(resized));
    return resized;
}

void MemFree(void* block) {
    if (!block)
        return;
    CountBytes(s_ops->size(block), 0);
    s_ops->free(block);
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
    return s_ops->size(block);
}

void MemOutOfMemory(const char* path, int line) {
    if (s_outOfMemory.exchange(true))
        _Exit(1);
    ErrReportAssertion("Out of memory", path, line);
}

void MemGetStatus(MemStatus* status) {
    memset(status, 0, sizeof(*status));
}
