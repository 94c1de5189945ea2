// The allocator of the native (sanitizer) build: the C library's heap, so that
// the address sanitizer sees every block, its bounds and its lifetime.
#include "base/os/osalloc.h"

#include <malloc.h>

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
        void* resized = s_ops->resize(block, bytes, true);
        if (resized != block || s_ops->size(block) < bytes)
            return nullptr;
        return block;
    }
    void* resized = s_ops->resize(block, bytes, false);
    if (!resized)
        MemOutOfMemory(path, line);
    return resized;
}

void MemFree(void* block) {
    if (block)
        s_ops->free(block);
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
