// A doubly linked list of small values whose entries come from pooled blocks.
//
// Each entry is {value, next, previous}. Removed entries go to a free list and
// are reused; when the free list is empty a block of entries is allocated,
// each block twice the size of the one before, at least 21 and at most 2730
// entries. Blocks are freed only when the list is destroyed, and the list
// must be empty then.
//
// An iterator names one entry (m_ptr); a null iterator names no entry: it is
// the end of an iteration, and inserting before it appends at the tail and
// after it at the head.
//
// Every broken precondition is a fatal assertion. Nothing here locks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"

template <class T>
struct TTagListProbe;

template <class T>
class TTagList {
    static_assert(std::is_trivially_copyable_v<T>, "tag list values are plain");

public:
    struct Entry {
        T value;
        Entry* next;  // toward the tail; null at the tail
        Entry* prev;  // toward the head; null at the head
    };

    struct Iterator {
        Entry* m_ptr = nullptr;

        explicit operator bool() const { return m_ptr != nullptr; }
        bool operator==(const Iterator&) const = default;

        T& Value() const {
            ASSERT(m_ptr);
            return m_ptr->value;
        }
        Iterator Next() const {
            ASSERT(m_ptr);
            return {m_ptr->next};
        }
        Iterator Prev() const {
            ASSERT(m_ptr);
            return {m_ptr->prev};
        }
    };

    // Entries per block: the first block's and the largest block's.
    static constexpr unsigned MIN_BLOCK_ENTRIES = 21;
    static constexpr unsigned MAX_BLOCK_ENTRIES = 2730;

    TTagList() = default;
    TTagList(const TTagList&) = delete;
    TTagList& operator=(const TTagList&) = delete;

    ~TTagList() {
        Destroy();
    }

    bool IsEmpty() const { return !m_head; }
    Iterator Head() const { return {m_head}; }
    Iterator Tail() const { return {m_tail}; }

    Iterator InsertHead(const T& value) { return InsertAfter({}, value); }
    Iterator InsertTail(const T& value) { return InsertBefore({}, value); }

    // Inserts `value` before the entry of `iterator` (at the tail for a null
    // iterator) and returns the new entry.
    Iterator InsertBefore(Iterator iterator, const T& value) {
        Entry* entry = NewEntry(value);
        Entry* next = iterator.m_ptr;
        Entry* prev = next ? next->prev : m_tail;
        Splice(entry, prev, next);
        return {entry};
    }

    // Inserts `value` after the entry of `iterator` (at the head for a null
    // iterator) and returns the new entry.
    Iterator InsertAfter(Iterator iterator, const T& value) {
        Entry* entry = NewEntry(value);
        Entry* prev = iterator.m_ptr;
        Entry* next = prev ? prev->next : m_head;
        Splice(entry, prev, next);
        return {entry};
    }

    // Removes the entry of `iterator`, which must name one of this list's
    // entries; the iterator is then invalid.
    void Remove(Iterator iterator) {
        ASSERT(iterator.m_ptr);
        Entry* entry = iterator.m_ptr;
        (entry->prev ? entry->prev->next : m_head) = entry->next;
        (entry->next ? entry->next->prev : m_tail) = entry->prev;
        entry->next = m_free;
        entry->prev = nullptr;
        m_free = entry;
    }

private:
    friend struct TTagListProbe<T>;

    // A block: the link to the previous block, then its entries.
    struct Block {
        Block* prev;
    };
    static constexpr size_t ENTRY_OFFSET =
        (sizeof(Block) + alignof(Entry) - 1) / alignof(Entry) * alignof(Entry);

    static Entry* EntriesOf(Block* block) {
        return (Entry*)((char*)block + ENTRY_OFFSET);
    }

    void Destroy() {
        ASSERT(!m_head);
        while (Block* block = m_blocks) {
            m_blocks = block->prev;
            MemFree(block);
        }
        m_free = nullptr;
        m_lastBlockSize = 0;
    }

    Entry* NewEntry(const T& value) {
        if (!m_free)
            AllocBlock();
        Entry* entry = m_free;
        m_free = entry->next;
        entry->value = value;
        return entry;
    }

    void AllocBlock() {
        const unsigned n = std::clamp(2 * m_lastBlockSize, MIN_BLOCK_ENTRIES, MAX_BLOCK_ENTRIES);
        Block* block = (Block*)MemAlloc(ENTRY_OFFSET + n * sizeof(Entry), 0, __FILE__, __LINE__);
        block->prev = m_blocks;
        m_blocks = block;
        m_lastBlockSize = n;
        // The block's first entry is handed out first.
        Entry* entries = EntriesOf(block);
        for (unsigned i = n; i-- > 0;) {
            entries[i].next = m_free;
            entries[i].prev = nullptr;
            m_free = &entries[i];
        }
    }

    // Links `entry` between prev and next (neighbours, either may be null).
    void Splice(Entry* entry, Entry* prev, Entry* next) {
        entry->prev = prev;
        entry->next = next;
        (prev ? prev->next : m_head) = entry;
        (next ? next->prev : m_tail) = entry;
    }

    Entry* m_head = nullptr;
    Entry* m_tail = nullptr;
    Entry* m_free = nullptr;       // spare entries, linked through next
    Block* m_blocks = nullptr;     // the newest block; each links the one before
    unsigned m_lastBlockSize = 0;  // entries in the newest block
};
