// Fixed-size element pools.
//
// A CSpareAlloc hands out elements of one size from blocks it allocates in
// growing sizes, so that a module that makes many small records of one kind
// pays one allocator call per block instead of one per record. A freed
// element goes onto the pool's free list and is handed out again before any
// new block is made (the last freed first); memory goes back to the allocator
// only when the whole pool is released (FreeAll, or the pool's destruction).
//
// Elements are not zeroed and not constructed. An element's first pointer-
// sized word is overwritten while it is free. Elements are aligned only to
// the element size's own alignment within a block (a block's elements start
// 8 bytes into it), so a record whose fields need more than that must be
// sized accordingly.
//
// A pool with static storage is emptied at process exit by its destructor,
// which the runtime registers at start-up.
//
// A pool belongs to one thread at a time; nothing here locks.
#pragma once

#include <cstddef>
#include <cstdint>

template <class T>
struct TSpareProbe;

class CSpareAlloc {
public:
    CSpareAlloc() = default;
    ~CSpareAlloc() { FreeAll(); }

    CSpareAlloc(const CSpareAlloc&) = delete;
    CSpareAlloc& operator=(const CSpareAlloc&) = delete;

    // One element of elementBytes (at least one pointer; the same on every
    // call on one pool). When no freed element is waiting, a new block is
    // made first; label (a source path or a type name) names the block to the
    // allocator as its source.
    void* Alloc(size_t elementBytes, const char* label);

    // Returns an element of this pool for reuse. Null is not allowed.
    void Free(void* element);

    // Frees every block and empties the pool. Elements still in use become
    // invalid.
    void FreeAll();

private:
    template <class T>
    friend struct TSpareProbe;

    // Every block starts with this 8-byte header (two 32-bit words on a
    // 32-bit build, the first the link); the elements follow it.
    struct alignas(8) BlockHeader {
        BlockHeader* prev;  // the block made before this one, or null
    };
    static_assert(sizeof(BlockHeader) == 8);

    void Refill(size_t elementBytes, const char* label);

    void* m_freeList = nullptr;          // free elements, linked by their first word
    BlockHeader* m_blockList = nullptr;  // the newest block first
    unsigned m_blockElements = 0;        // elements in the newest block (0 before the first)
};
