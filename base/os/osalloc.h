// The program's one allocator.
//
// Every request names the caller's source path and line. Blocks come straight
// from the process heap: no header, no guard bytes, no block list; a few
// freed blocks of 64 KiB to 1 MiB are kept for the next request of exactly
// their size (some heaps map such blocks afresh on every request). A request
// that cannot be met never returns to its caller: it is reported as the fatal
// assertion "Out of memory" at the caller's position. Callers never test for
// a null result (the in-place resize is the one exception). Any thread may
// call; the heap is thread-safe and the allocator adds no lock.
#pragma once

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    MEM_FLAG_IN_PLACE = 1,  // MemRealloc: resize only where the block lies
    MEM_FLAG_ZERO     = 2,  // zero-fill a newly allocated block
};

// Every size must be below this.
constexpr size_t MAX_ALLOC = 0x7FFFFFFF;

// Allocates bytes (0 is passed to the heap as it is). With MEM_FLAG_ZERO the
// block is zero-filled.
void* MemAlloc(size_t bytes, uint32_t flags, const char* path, int line);

// MemAlloc followed by a copy of bytes from source.
void* MemAllocCopy(const void* source, size_t bytes, uint32_t flags, const char* path, int line);

// Resizes a block. A null pointer behaves as MemAlloc (MEM_FLAG_ZERO included).
// With MEM_FLAG_IN_PLACE the block is resized where it lies: the same pointer
// is returned when its usable size is now at least bytes, else null and the
// block is left as it was. Otherwise the block is resized or moved keeping its
// contents up to the smaller size; a grown tail is not zeroed, whatever the
// flags.
void* MemRealloc(void* block, size_t bytes, uint32_t flags, const char* path, int line);

// Returns a block to the heap; null is ignored.
void MemFree(void* block);

// The usable size of a block, which may exceed the size requested.
size_t MemSize(const void* block);

// Reports "Out of memory" at the caller's position; never returns. The first
// failure gives back a block held since start-up, so that the report finds
// room; a failure inside that report ends the process (exit code 1) after
// writing what the report has, and one on another thread waits for the
// report to end the process.
[[noreturn]] void MemOutOfMemory(const char* path, int line);

// The bytes in use: the usable size (MemSize) of every block the allocator
// handed out and that was not given back yet, counted on every allocation,
// resize and free. Any thread may read it; with other threads allocating the
// figure is only a moment's view.
size_t MemGetBytesInUse();

// The highest bytes in use since the previous call (since start-up at the
// first); the peak then starts again from the bytes in use now.
size_t MemTakePeakBytesInUse();

// The machine's memory figures, each in MiB (bytes >> 20), and the load in %.
struct MemStatus {
    uint32_t totalPhysical;
    uint32_t availPhysical;
    uint32_t totalPageFile;
    uint32_t availPageFile;
    uint32_t totalVirtual;
    uint32_t availVirtual;
    uint32_t memoryLoad;
};
static_assert(sizeof(MemStatus) == 28);

void MemGetStatus(MemStatus* status);

#define MEM_ALLOC(bytes, flags)          MemAlloc((bytes), (flags), __FILE__, __LINE__)
#define MEM_REALLOC(block, bytes, flags) MemRealloc((block), (bytes), (flags), __FILE__, __LINE__)
