#include "base/rtl/spare.h"

#include <algorithm>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/mem.h"

// Elements need not be pointer-aligned (a 12-byte element on a 64-bit build
// is not), so the free-list link is read and written as bytes.
static void* LoadLink(const void* element) {
    void* link;
    MemCopy(&link, element, sizeof(link));
    return link;
}

static void StoreLink(void* element, void* link) {
    MemCopy(element, &link, sizeof(link));
}

void CSpareAlloc::Refill(size_t elementBytes, const char* label) {
    // Blocks double in size, but never hold less than 256 bytes' worth of
    // elements (at least one) nor more than 32 KiB's worth (at least 512).
    const size_t lower = std::max<size_t>(256 / elementBytes, 1);
    const size_t upper = std::max<size_t>(32768 / elementBytes, 512);
    const size_t count = std::clamp<size_t>((size_t)m_blockElements * 2, lower, upper);

    ASSERT(elementBytes <= (MAX_ALLOC - sizeof(BlockHeader)) / count);
    const size_t bytes = elementBytes * count + sizeof(BlockHeader);
    BlockHeader* block = (BlockHeader*)MemAlloc(bytes, 0, label, 0);
    block->prev = m_blockList;
    m_blockList = block;
    m_blockElements = (unsigned)count;

    // Pushed in ascending address order, so the block's last element is the
    // first handed out.
    uint8_t* element = (uint8_t*)(block + 1);
    for (size_t i = 0; i < count; ++i, element += elementBytes) {
        StoreLink(element, m_freeList);
        m_freeList = element;
    }
}

void* CSpareAlloc::Alloc(size_t elementBytes, const char* label) {
    ASSERT(elementBytes >= sizeof(void*));
    if (!m_freeList)
        Refill(elementBytes, label);
    void* element = m_freeList;
    m_freeList = LoadLink(element);
    return element;
}

void CSpareAlloc::Free(void* element) {
    ASSERT(element);
    StoreLink(element, m_freeList);
    m_freeList = element;
}

void CSpareAlloc::FreeAll() {
    while (m_blockList) {
        BlockHeader* prev = m_blockList->prev;
        MemFree(m_blockList);
        m_blockList = prev;
    }
    m_freeList = nullptr;
    m_blockElements = 0;
}
