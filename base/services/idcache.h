// A set of non-zero 32-bit ids, open-addressed with linear probing, that grows
// a batch at a time. Slot value 0 means empty, so the id 0 can never be held.
//
// Use: Init once with the number of ids expected, then InsertMany and
// Contains any number of times, and Clear to start over with the same slots.
// A batch that would fill two thirds of the slots rebuilds the table at twice
// the total number of ids, rounded up to a power of two. A cache belongs to
// one thread at a time.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

class CIdCache {
public:
    // Sizes an empty cache for about n ids (n < 2^30): 2n slots rounded up to
    // a power of two, all empty. Does nothing while the cache holds ids.
    void Init(unsigned n);

    // Forgets every id; the slots are kept.
    void Clear();

    bool Contains(uint32_t id) const;

    // Adds `count` non-zero ids (duplicates are held once), growing first
    // when needed.
    void InsertMany(unsigned count, const uint32_t* ids);

    // The single-id step of InsertMany: places a non-zero id, false when it
    // was already held. It neither grows the slots nor counts the id, so
    // only InsertMany should call it.
    bool Insert(uint32_t id);

    unsigned Count() const { return m_count; }
    unsigned SlotCount() const { return m_slots.Count(); }

private:
    // Sizes the slots for `ids` ids and empties them.
    void SetSlots(unsigned ids);

    unsigned m_count = 0;  // ids held
    unsigned m_mask = 0;   // slot count - 1
    TArray<uint32_t> m_slots;
};
