// Intrusive hash tables.
//
// A hashed node embeds a THashLink<T>: the node's hash value, a link in the
// table's list of all nodes (insertion order) and a link in the list of its
// slot. The key lies elsewhere in the node; THash<T, K> finds nodes by a key
// of type K, a base class of T that gives the hash of a key (GetHash) and
// compares two keys (operator==). THashKeyVal<V> is such a key for a plain
// 4- or 8-byte value.
//
// The table starts with at least 8 slots (a power of two) and doubles them,
// while it has fewer than its maximum (1024 unless the constructor sets
// another), whenever a node is added to a slot that already holds 4 nodes;
// from the maximum on, chains grow without limit. Tables that hold many
// thousands of nodes (the file table, the archive directory, id caches) ask
// for a larger maximum. It never shrinks its slots while it lives. Iteration (Head/Next) visits the
// nodes in insertion order, as changed by LinkFull.
//
// A node leaves its table when its THashLink is unlinked or destroyed; nodes
// must leave (or the table be destroyed) before their memory is freed.
// Every broken precondition is a fatal assertion. Nothing here locks: an
// owner that shares a table across threads holds its own lock around every
// call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"

// The hash of a 4-byte key, given as a number (hashed as its little-endian
// bytes): h = 0x325D1EAE, then for each byte b in memory order
// h += s_hashRandom[h >> 24] ^ s_hashRandom[b] ^ (h >> 6).
uint32_t HashKey32(uint32_t key);

// The same rule over any bytes, continuing from the hash state h: start a
// new hash with HASH_BYTES_START. HashKey32(k) is HashBytes(HASH_BYTES_START,
// the 4 little-endian bytes of k, 4). Asserts "data || !bytes".
constexpr uint32_t HASH_BYTES_START = 0x325D1EAE;
uint32_t HashBytes(uint32_t h, const void* data, uint32_t bytes);

// The same rule over the 8 bytes at `key`, in memory order; a record of two
// 32-bit words is hashed first word first.
uint32_t HashCompute8(const void* key);

// The same rule over the 12 bytes at `key`, in memory order (a record of
// three 32-bit words, first word first).
uint32_t HashCompute12(const void* key);

template <class T, class K>
class THash;

// Where a table's doubling stops unless its constructor says otherwise, and
// the maximum for tables that grow to a hundred thousand nodes and more.
// Tables double early (at the first chain of 4), so a table of 100,000
// random hashes reaches 131,072 slots; more slots only spread the slot
// array (24 bytes a slot) over more cache lines.
constexpr unsigned HASH_DEFAULT_MAX_SLOTS = 1024;
constexpr unsigned HASH_LARGE_MAX_SLOTS = 1u << 17;

// Test programs define this to inspect a table's slots.
template <class T, class K>
struct THashProbe;

template <class T>
class THashLink {
public:
    // Both links start unlinked; the hash is set by THash::Add.
    THashLink() = default;

    // True while the node is in a table.
    bool IsLinked() const { return m_linkToFull.IsLinked(); }

    // Takes the node out of its table (nothing happens when it is in none).
    void Unlink() {
        m_linkToFull.Unlink();
        m_linkToSlot.Unlink();
    }

    // The hash the node was added with.
    uint32_t GetHash() const { return hash; }

    uint32_t hash = 0;
    TLink<T> m_linkToFull;  // in the table's list of all nodes
    TLink<T> m_linkToSlot;  // in the list of the node's slot
};

// The byte offset of `link` within T, for THash::Init:
// HashLinkOffset(&CFoo::m_hashLink).
template <class T>
int HashLinkOffset(THashLink<T> T::*link) {
    // As ListLinkOffset: arithmetic on a nominal node address, no access.
    const unsigned_ptr base = 0x10000;
    const T* node = reinterpret_cast<const T*>(base);
    return (int)(reinterpret_cast<unsigned_ptr>(&(node->*link)) - base);
}

#define HASH_LINK_OFFSET(T, link) HashLinkOffset(&T::link)

// A key that is a plain value of 4 or 8 bytes (an id, a code, a pair of
// 32-bit words), hashed with HashKey32 or HashCompute8 over its bytes. Two
// keys are equal when their bytes are.
template <class V>
class THashKeyVal {
    static_assert(std::is_trivially_copyable_v<V>, "a key value is plain bytes");
    static_assert(sizeof(V) == 4 || sizeof(V) == 8, "a key value has 4 or 8 bytes");

public:
    THashKeyVal() = default;
    explicit THashKeyVal(const V& value) : m_value(value) {}

    const V& GetValue() const { return m_value; }
    void SetValue(const V& value) { m_value = value; }

    uint32_t GetHash() const {
        if constexpr (sizeof(V) == 4) {
            uint32_t bits;
            std::memcpy(&bits, &m_value, 4);
            return HashKey32(bits);
        } else {
            return HashCompute8(&m_value);
        }
    }

    bool operator==(const THashKeyVal& other) const {
        return !std::memcmp(&m_value, &other.m_value, sizeof(V));
    }

protected:
    V m_value{};
};

// A hash table of T nodes keyed by K (a base class of T).
template <class T, class K>
class THash {
    // The two lists' link offsets are the hash-link offset plus these; with
    // 4-byte pointers they are 4 and 12.
    static_assert(sizeof(void*) != 4 || (offsetof(THashLink<T>, m_linkToFull) == 4 &&
                                         offsetof(THashLink<T>, m_linkToSlot) == 12));

public:
    // Empty, with no slots; Init must come before any other use.
    THash() = default;

    // The same, with doubling stopping at maxSlots (a power of two, at least
    // 8) in place of HASH_DEFAULT_MAX_SLOTS.
    explicit THash(unsigned maxSlots) : m_maxSlots(maxSlots) {
        ASSERT(maxSlots >= 8);
        ASSERT(!(maxSlots & (maxSlots - 1)));
    }

    THash(const THash&) = delete;
    THash& operator=(const THash&) = delete;

    // The nodes still in the table are left unlinked.
    ~THash() { Destroy(); }

    // Sets the offset of each node's THashLink (HASH_LINK_OFFSET) and gives
    // the table initialSlots slots, rounded up to a power of two, at least 8.
    // The table must be new or destroyed.
    void Init(int hashLinkOffset, unsigned initialSlots) {
        ASSERT(!m_fullList.Head());
        ASSERT(!m_slotListArray.Count());
        ASSERT(!m_slotMask);
        m_hashLinkOffset = hashLinkOffset;
        m_fullList.SetLinkOffset(hashLinkOffset + (int)offsetof(THashLink<T>, m_linkToFull));
        if (!m_slotListArray.Count()) {
            unsigned count = 8;
            while (count < initialSlots && count < 0x80000000u)
                count *= 2;
            SetSlotCount(count);
        }
    }

    // Sets the slot count (a power of two, at least 2) and relinks every node,
    // in insertion order, at the tail of its new slot. Needs Init first.
    void SetSlotCount(unsigned count) {
        ASSERT(!(count & (count - 1)));
        ASSERT(count >= 2);
        ASSERT(m_hashLinkOffset != LINK_OFFSET_UNINIT);
        if (count == m_slotListArray.Count())
            return;
        for (T* node = m_fullList.Head(); node; node = m_fullList.Next(node))
            GetHashLink(node)->m_linkToSlot.Unlink();
        const int slotOffset = m_hashLinkOffset + (int)offsetof(THashLink<T>, m_linkToSlot);
        m_slotListArray.SetAlloc(count, count);
        for (unsigned i = 0; i < count; ++i)
            m_slotListArray[i].SetLinkOffset(slotOffset);
        m_slotMask = count - 1;
        for (T* node = m_fullList.Head(); node; node = m_fullList.Next(node))
            m_slotListArray[GetHashLink(node)->hash & m_slotMask].Link(node, LIST_LINK_BEFORE, nullptr);
    }

    // Adds `node` with `hash`, which the caller computes with the same
    // function it looks the key up with (K::GetHash for Find). The node goes
    // to the end of the iteration order and of its slot. Nodes with equal
    // keys are all kept; Find returns the one added first.
    void Add(T* node, uint32_t hash) {
        unsigned slot = hash & m_slotMask;
        TList<T>* slotList = &m_slotListArray[slot];
        GetHashLink(node)->hash = hash;
        if ((m_slotMask + 1) * 2 <= m_maxSlots) {
            unsigned chain = 0;
            for (T* n = slotList->Head(); n && chain < 4; n = slotList->Next(n))
                ++chain;
            if (chain >= 4) {
                SetSlotCount((m_slotMask + 1) * 2);
                slot = hash & m_slotMask;
                slotList = &m_slotListArray[slot];
            }
        }
        m_fullList.Link(node, LIST_LINK_BEFORE, nullptr);
        slotList->Link(node, LIST_LINK_BEFORE, nullptr);
    }

    // The first node added whose key equals `key`; null when none.
    T* Find(const K& key) const {
        return FindMatch(key.GetHash(), [&key](const T* node) {
            return static_cast<const K&>(*node) == key;
        });
    }

    // The first node of the slot of `hash` whose stored hash equals `hash`
    // and for which match(node) is true; null when none. For keys looked up
    // without a K object (a name compared with its own rule).
    template <class Match>
    T* FindMatch(uint32_t hash, Match&& match) const {
        if (!m_slotListArray.Count())
            return nullptr;
        const TList<T>& slotList = m_slotListArray[hash & m_slotMask];
        for (T* node = slotList.Head(); node; node = slotList.Next(node)) {
            if (GetHashLink(node)->hash == hash && match(static_cast<const T*>(node)))
                return node;
        }
        return nullptr;
    }

    // Moves an added node within the iteration order (after or before
    // existingNode, as TList::Link); its slot is unchanged.
    void LinkFull(T* node, unsigned linkType, T* existingNode) {
        THashLink<T>& link = *GetHashLink(node);
        ASSERT(link.m_linkToFull.IsLinked());
        m_fullList.Link(node, linkType, existingNode);
    }

    // Takes `node` (of this table) out.
    void Unlink(T* node) {
        GetHashLink(node)->Unlink();
    }

    // Iteration in insertion order; null at the end.
    T* Head() const { return m_fullList.Head(); }
    T* Tail() const { return m_fullList.Tail(); }
    T* Next(const T* node) const { return m_fullList.Next(node); }
    T* Prev(const T* node) const { return m_fullList.Prev(node); }

    // The slot count; 0 before Init and after Destroy.
    unsigned SlotCount() const { return m_slotListArray.Count(); }

    // Unlinks every node and frees the slots; Init may then start over.
    void Destroy() {
        for (unsigned i = 0; i < m_slotListArray.Count(); ++i)
            m_slotListArray[i].UnlinkAll();
        m_slotListArray.SetAlloc(0, 0);
        m_slotMask = 0;
        m_fullList.UnlinkAll();
    }

private:
    friend struct THashProbe<T, K>;

    THashLink<T>* GetHashLink(const T* node) const {
        ASSERT(node);
        ASSERT(m_hashLinkOffset != LINK_OFFSET_UNINIT);
        return (THashLink<T>*)((unsigned_ptr)node + (unsigned_ptr)(intptr_t)m_hashLinkOffset);
    }

    TList<T> m_fullList;                    // every node, in iteration order
    int m_hashLinkOffset = LINK_OFFSET_UNINIT;
    TArrayBase<TList<T>> m_slotListArray;   // one list per slot
    unsigned m_slotMask = 0;                // slot count - 1
    unsigned m_maxSlots = HASH_DEFAULT_MAX_SLOTS;  // doubling stops here
};

// THash::Find for a 4-byte key value: HashKey32 of the key, then the first
// node of its slot with that hash and those key bytes.
template <class T, class V>
T* HashFind32(const THash<T, THashKeyVal<V>>& table, const std::type_identity_t<V>& key) {
    static_assert(sizeof(V) == 4, "HashFind32 takes a 4-byte key");
    return table.Find(THashKeyVal<V>(key));
}

// The same for an 8-byte key value, with HashCompute8.
template <class T, class V>
T* HashFind8(const THash<T, THashKeyVal<V>>& table, const std::type_identity_t<V>& key) {
    static_assert(sizeof(V) == 8, "HashFind8 takes an 8-byte key");
    return table.Find(THashKeyVal<V>(key));
}
