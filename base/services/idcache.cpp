/*
 * A set of nonzero 32-bit ids in an open-addressed hash table with linear probing. The slot count
 * is zero or a power of two, so id & m_mask picks the first slot to try, and a zero slot ends a
 * search. InsertMany enlarges the table before it gets crowded; Insert leaves m_count to its
 * caller.
 */
#include "base/services/idcache.h"

#include "base/os/oserr.h"
#include "base/rtl/math.h"

void CIdCache::SetSlots(unsigned ids) {
    // The limit keeps the doubling and the rounding up within 32 bits. For 5 ids, 10 rounds up to
    // 16 slots.
    ASSERT(ids < 0x40000000);
    unsigned slots = 2 * ids;
    if (slots & (slots - 1))
        slots = 1u << (MathHighBitPos(slots) + 1);
    m_mask = slots ? slots - 1 : 0;
    m_slots.SetAlloc(slots, slots);
    m_slots.Zero(0, slots);
}

void CIdCache::Init(unsigned n) {
    // SetSlots would wipe the ids already held.
    if (m_count)
        return;
    SetSlots(n);
}

void CIdCache::Clear() {
    m_count = 0;
    m_slots.Zero(0, m_slots.Count());
}

bool CIdCache::Contains(uint32_t id) const {
    // Also keeps a table that has no slots from being read.
    if (!m_count)
        return false;
    const uint32_t* slots = m_slots.Ptr();
    unsigned start = id & m_mask;
    unsigned index = start;
    do {
        if (!slots[index])
            return false;
        if (slots[index] == id)
            return true;
        index = (index + 1) & m_mask;
    } while (index != start);
    return false;
}

bool CIdCache::Insert(uint32_t id) {
    ASSERT(id);
    ASSERT(m_slots.Count());
    uint32_t* slots = m_slots.Ptr();
    unsigned start = id & m_mask;
    unsigned index = start;
    for (;;) {
        if (!slots[index]) {
            slots[index] = id;
            return true;
        }
        if (slots[index] == id)
            return false;
        index = (index + 1) & m_mask;
        ASSERT(index != start);
    }
}

void CIdCache::InsertMany(unsigned count, const uint32_t* ids) {
    if (!count)
        return;
    ASSERT(ids);
    uint64_t total = (uint64_t)m_count + count;
    // Duplicates count towards total, so this errs towards growing. With 16 slots, a total of 10
    // stays in place and 11 rebuilds to 32.
    if (total * 3 < (uint64_t)m_slots.Count() * 2) {
        for (unsigned i = 0; i < count; ++i)
            m_count += Insert(ids[i]);
        return;
    }

    TArray<uint32_t> all;
    all.SetAlloc((unsigned)total, 0);
    for (unsigned i = 0; i < m_slots.Count(); ++i) {
        if (m_slots[i])
            all.Add(m_slots[i]);
    }
    for (unsigned i = 0; i < count; ++i)
        all.Add(ids[i]);

    // This zeroes the table, so the old ids had to be gathered first. Reinserting drops duplicates
    // and counts afresh.
    SetSlots(all.Count());
    m_count = 0;
    for (unsigned i = 0; i < all.Count(); ++i)
        m_count += Insert(all[i]);
}
