#include "base/rtl/mem.h"

#include <new>

#include "base/os/osalloc.h"

void* MemNew(size_t bytes) {
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}

void MemDelete(void* block) {
    MemFree(block);
}

// Every new and delete of the program goes through the one allocator. An
// allocation never fails to its caller, so the throwing and the nothrow forms
// behave alike.
void* operator new(size_t bytes) { return MemNew(bytes); }
void* operator new[](size_t bytes) { return MemNew(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return MemNew(bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return MemNew(bytes); }
void operator delete(void* block) noexcept { MemDelete(block); }
void operator delete[](void* block) noexcept { MemDelete(block); }
void operator delete(void* block, size_t) noexcept { MemDelete(block); }
void operator delete[](void* block, size_t) noexcept { MemDelete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { MemDelete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { MemDelete(block); }
