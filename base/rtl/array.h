// Growable arrays and the bit array built on them.
//
// TArrayBase<T> is a block of elements with an exact allocation: data (null
// while nothing is allocated), m_alloc elements allocated, m_count in use,
// m_count <= m_alloc. TArray<T> adds a growth step, the operations that grow
// by it, and the ones that remove and move elements. Storage comes from the
// program's allocator; it grows only when an operation needs more room than
// m_alloc and shrinks only through SetAlloc.
//
// Elements of trivially copyable types are plain: they move as bytes and new
// ones are left uninitialised. Other element types (arrays of arrays, strings,
// records with embedded list links) are constructed, copied, moved and
// destroyed one by one, and always destroyed in reverse index order.
//
// Every broken precondition is a fatal assertion. An array belongs to one
// thread at a time; nothing here locks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/mem.h"

template <class T = void>
class TArrayBase;

// The type-independent part of every array: the growth rule and the block
// reallocation. Named TArrayBase<> so that callers outside the arrays reach it
// as TArrayBase<>::CalcAlloc.
template <>
class TArrayBase<void> {
public:
    // The allocation (in elements) to grow to when `requested` elements are
    // needed and `currentAlloc` are allocated, with growth step *chunkSize:
    //   - the first allocation is exact;
    //   - a request of at least max(2 * current, chunk) is met exactly;
    //   - below the chunk size, small arrays double;
    //   - otherwise a request at least one chunk beyond the current allocation
    //     is rounded up to a multiple of the chunk, and a smaller one adds one
    //     chunk, after doubling the chunk (for good) when the request is at
    //     least 16 chunks.
    // A result beyond 32 bits saturates; the allocation then fails its size
    // check.
    static unsigned CalcAlloc(unsigned requested, unsigned currentAlloc, unsigned* chunkSize);

    // A block of `bytes` for the contents of data (null for none): data
    // itself when it could be resized where it lies, else a new block from
    // the allocator, into which the caller moves the elements before it frees
    // data. 0 bytes yields null (the caller frees data).
    static void* Realloc(void* data, size_t bytes);

protected:
    // count * elementSize, asserting it is within the allocator's limit.
    static size_t AllocBytes(unsigned count, size_t elementSize);

    // Copies the bytes of one block into another that must not overlap it.
    static void CopyBlock(void* to, const void* from, size_t bytes) {
        const uintptr_t dest = (uintptr_t)to;
        const uintptr_t source = (uintptr_t)from;
        const size_t count = bytes;
        ASSERT((dest + count <= source) || (source + count <= dest));
        MemCopy(to, from, bytes);
    }
};

template <class T>
class TArrayBase : public TArrayBase<void> {
public:
    TArrayBase() = default;

    TArrayBase(const TArrayBase& other) {
        CopyFrom(other.m_data, other.m_count);
    }

    // The source is left empty, with no storage.
    TArrayBase(TArrayBase&& other) noexcept
        : m_data(other.m_data), m_alloc(other.m_alloc), m_count(other.m_count) {
        other.m_data = nullptr;
        other.m_alloc = 0;
        other.m_count = 0;
    }

    TArrayBase& operator=(const TArrayBase& other) {
        if (this != &other) {
            DestroyTail(0);
            CopyFrom(other.m_data, other.m_count);
        }
        return *this;
    }

    TArrayBase& operator=(TArrayBase&& other) noexcept {
        if (this != &other) {
            DestroyTail(0);
            MemFree(m_data);
            m_data = other.m_data;
            m_alloc = other.m_alloc;
            m_count = other.m_count;
            other.m_data = nullptr;
            other.m_alloc = 0;
            other.m_count = 0;
        }
        return *this;
    }

    ~TArrayBase() {
        DestroyTail(0);
        MemFree(m_data);
    }

    unsigned Count() const { return m_count; }
    T* Ptr() { return m_data; }
    const T* Ptr() const { return m_data; }
    unsigned Bytes() const { return m_count * (unsigned)sizeof(T); }

    T& operator[](unsigned index) {
        ASSERT(index < m_count);
        return m_data[index];
    }
    const T& operator[](unsigned index) const {
        ASSERT(index < m_count);
        return m_data[index];
    }

    // The last element.
    T& Top() {
        ASSERT(m_count);
        return m_data[m_count - 1];
    }
    const T& Top() const {
        ASSERT(m_count);
        return m_data[m_count - 1];
    }

    // Sets the allocation to exactly `alloc` elements and the count to
    // `count` (count <= alloc). A smaller count is cut before the storage
    // moves, so only the kept elements are carried over; a larger one is
    // raised after (new plain elements are not initialised). The one
    // operation that shrinks storage; SetAlloc(0, 0) frees it.
    void SetAlloc(unsigned alloc, unsigned count) {
        ASSERT(count <= alloc);
        if (count < m_count)
            DestroyTail(count);
        Relocate(alloc);
        ConstructTail(count);
    }

    // Zero-fills the run [index, index + count) of plain elements.
    void Zero(unsigned index, unsigned count)
        requires std::is_trivially_copyable_v<T>
    {
        CheckedZero(index, count);
    }

    // Takes ownership of `block`, a block of the allocator whose first `count`
    // elements are in use, as the array's storage; the old storage is freed.
    // The allocation is the block's usable size in elements. Plain elements
    // only.
    void Attach(void* block, unsigned count)
        requires std::is_trivially_copyable_v<T>
    {
        MemFree(m_data);
        m_data = static_cast<T*>(block);
        m_alloc = block ? (unsigned)(MemSize(block) / sizeof(T)) : 0;
        m_count = count;
        ASSERT(m_alloc >= m_count);
    }

    // Bisection of an array sorted (ascending, by operator<) on a key that
    // keyOf reads from each element (the element itself by default; a
    // pointer to the leading member for records). Returns the element whose
    // key equals `key`, or null; in both cases *index (when index is not
    // null) receives the position of the first element whose key is not
    // below `key`: where the key is, or where it would be inserted.
    template <class K, class KeyOf = std::identity>
    const T* SortedFind(const K& key, unsigned* index, KeyOf keyOf = {}) const {
        unsigned low = 0;
        unsigned high = m_count;
        while (low < high) {
            unsigned middle = low + (high - low) / 2;
            if (std::invoke(keyOf, m_data[middle]) < key)
                low = middle + 1;
            else
                high = middle;
        }
        if (index)
            *index = low;
        if (low < m_count && !(key < std::invoke(keyOf, m_data[low])))
            return m_data + low;
        return nullptr;
    }

    template <class K, class KeyOf = std::identity>
    T* SortedFind(const K& key, unsigned* index, KeyOf keyOf = {}) {
        return const_cast<T*>(std::as_const(*this).SortedFind(key, index, keyOf));
    }

protected:
    // Plain elements are moved with block copies and left uninitialised.
    static constexpr bool PLAIN = std::is_trivially_copyable_v<T>;

    // Changes the allocation to exactly `alloc` elements (m_count <= alloc).
    // The block is resized where it lies when it can; otherwise the elements
    // move to a new block and the old one is freed.
    void Relocate(unsigned alloc) {
        if (alloc == m_alloc)
            return;
        T* data = static_cast<T*>(Realloc(m_data, AllocBytes(alloc, sizeof(T))));
        if (data != m_data) {
            if (m_data) {
                TransferTo(data);
                MemFree(m_data);
            }
            m_data = data;
        }
        m_alloc = alloc;
    }

    // Destroys the elements from the last down to `count` and sets m_count.
    void DestroyTail(unsigned count) {
        if constexpr (!std::is_trivially_destructible_v<T>) {
            while (m_count > count)
                m_data[--m_count].~T();
        }
        m_count = count;
    }

    // Raises m_count to `count`, default-constructing the new elements of
    // class types (plain ones stay uninitialised).
    void ConstructTail(unsigned count) {
        if constexpr (!std::is_trivially_default_constructible_v<T>) {
            while (m_count < count)
                new (m_data + m_count++) T;
        }
        if (m_count < count)
            m_count = count;
    }

    // Copies `count` elements into empty storage, allocating exactly `count`
    // when there is not room for them.
    void CopyFrom(const T* data, unsigned count) {
        if (m_alloc < count)
            Relocate(count);
        if constexpr (PLAIN) {
            if (count)
                CopyBlock(m_data, data, count * sizeof(T));
            m_count = count;
        } else {
            while (m_count < count) {
                new (m_data + m_count) T(data[m_count]);
                ++m_count;
            }
        }
    }

    T* m_data = nullptr;
    unsigned m_alloc = 0;
    unsigned m_count = 0;

private:
    // Carries the m_count elements over to a new block.
    void TransferTo(T* data) {
        if constexpr (PLAIN) {
            if (m_count)
                CopyBlock(data, m_data, m_count * sizeof(T));
        } else {
            for (unsigned i = 0; i < m_count; ++i)
                new (data + i) T(std::move(m_data[i]));
            for (unsigned i = m_count; i-- > 0;)
                m_data[i].~T();
        }
    }

    // Sums are taken in 64 bits so that a wrapped sum cannot pass the check.
    void CheckedZero(uint64_t index, uint64_t count) {
        ASSERT(index + count <= m_count);
        MemZero(m_data + index, (size_t)count * sizeof(T));
    }
};

template <class T>
class TArray : public TArrayBase<T> {
public:
    TArray() = default;

    // Exactly `count` elements, allocated and in use (none for 0); plain
    // elements are not initialised.
    explicit TArray(unsigned count) {
        this->SetAlloc(count, count);
    }

    // An exact copy of `count` elements at `data`.
    TArray(const T* data, unsigned count) {
        this->CopyFrom(data, count);
    }

    // The growth step, in elements (at least 1). The growth rule may double
    // it as the array grows.
    void SetChunkSize(unsigned chunkSize) {
        ASSERT(chunkSize);
        m_chunkSize = chunkSize;
    }

    // Grows the allocation to at least minAlloc elements by the growth rule,
    // then sets the count. New plain elements are not initialised. A count
    // beyond minAlloc grows the allocation to hold it.
    void SetCount(unsigned minAlloc, unsigned count) {
        unsigned alloc = this->m_alloc;
        if (alloc < minAlloc || alloc < count)
            alloc = this->CalcAlloc(minAlloc > count ? minAlloc : count, alloc, &m_chunkSize);
        if (count < this->m_count)
            this->DestroyTail(count);
        this->Relocate(alloc);
        this->ConstructTail(count);
    }

    // Appends an element and returns its index. The element may be one of
    // this array's own.
    unsigned Add(const T& element) {
        unsigned index = this->m_count;
        if (index < this->m_alloc) {
            new (this->m_data + index) T(element);
        } else {
            T copy(element);
            Grow(index + 1);
            new (this->m_data + index) T(std::move(copy));
        }
        this->m_count = index + 1;
        return index;
    }

    unsigned Add(T&& element) {
        unsigned index = this->m_count;
        if (index < this->m_alloc) {
            new (this->m_data + index) T(std::move(element));
        } else {
            T moved(std::move(element));
            Grow(index + 1);
            new (this->m_data + index) T(std::move(moved));
        }
        this->m_count = index + 1;
        return index;
    }

    // Inserts an element at `index` (at most the count), moving the elements
    // from there up one place. The element may be one of this array's own.
    void Insert(unsigned index, const T& element) {
        ASSERT(index <= this->m_count);
        T copy(element);
        unsigned count = this->m_count;
        Grow(count + 1);
        T* data = this->m_data;
        if constexpr (TArrayBase<T>::PLAIN) {
            MemMove(data + index + 1, data + index, (size_t)(count - index) * sizeof(T));
            data[index] = copy;
        } else if (index == count) {
            new (data + count) T(std::move(copy));
        } else {
            new (data + count) T(std::move(data[count - 1]));
            std::move_backward(data + index, data + count - 1, data + count);
            data[index] = std::move(copy);
        }
        this->m_count = count + 1;
    }

    // Removes and returns the last element.
    T Pop() {
        ASSERT(this->m_count);
        T value(std::move(this->m_data[this->m_count - 1]));
        this->DestroyTail(this->m_count - 1);
        return value;
    }

    // Cuts the count to `count` (no more than the current one); the
    // allocation stays.
    void Truncate(unsigned count) {
        ASSERT(count <= this->m_count);
        this->DestroyTail(count);
    }

    // Removes the element at `index`, moving the following ones down.
    void DeleteOrdered(unsigned index) {
        ASSERT(index < this->m_count);
        T* data = this->m_data;
        unsigned last = this->m_count - 1;
        if constexpr (TArrayBase<T>::PLAIN)
            MemMove(data + index, data + index + 1, (size_t)(last - index) * sizeof(T));
        else
            std::move(data + index + 1, data + last + 1, data + index);
        this->DestroyTail(last);
    }

    // Removes the element at `index` by moving the last element into its
    // place; the order of the others is not kept.
    void DeleteUnordered(unsigned index) {
        ASSERT(index < this->m_count);
        unsigned last = this->m_count - 1;
        if (index != last)
            this->m_data[index] = std::move(this->m_data[last]);
        this->DestroyTail(last);
    }

    // Moves the run of `count` elements at sourceIndex to destIndex; the runs
    // may overlap. Both runs lie within the count. Elements of the source run
    // that the destination does not cover keep their values (plain types) or
    // are left moved-from (class types).
    void Move(unsigned destIndex, unsigned sourceIndex, unsigned count) {
        CheckedMove(destIndex, sourceIndex, count);
    }

protected:
    // Grows the allocation by the growth rule to hold minAlloc elements.
    void Grow(unsigned minAlloc) {
        if (this->m_alloc < minAlloc)
            this->Relocate(this->CalcAlloc(minAlloc, this->m_alloc, &m_chunkSize));
    }

    // 256 bytes' worth of elements, at least one.
    unsigned m_chunkSize = sizeof(T) >= 256 ? 1 : (unsigned)(256 / sizeof(T));

private:
    // Sums are taken in 64 bits so that a wrapped sum cannot pass the checks.
    void CheckedMove(uint64_t destIndex, uint64_t sourceIndex, uint64_t count) {
        ASSERT(destIndex + count <= this->m_count);
        ASSERT(sourceIndex + count <= this->m_count);
        if (destIndex == sourceIndex || !count)
            return;
        T* dest = this->m_data + destIndex;
        T* source = this->m_data + sourceIndex;
        if constexpr (TArrayBase<T>::PLAIN)
            MemMove(dest, source, (size_t)count * sizeof(T));
        else if (dest < source)
            std::move(source, source + count, dest);
        else
            std::move_backward(source, source + count, dest + count);
    }
};

// A set of bits over 32-bit words: bit i is bit i % 32 (least significant
// first) of word i / 32. Trailing zero words are trimmed after each change,
// so equal sets have equal word counts; bits beyond the words are clear.
class CBitArray : public TArray<uint32_t> {
public:
    // Replaces the set with the bits of `bytes` bytes at `data` (byte 0 holds
    // bits 0-7).
    void SetBytes(const void* data, unsigned bytes);

    // Adds every bit of `other`, growing to its word count.
    void Or(const CBitArray& other);

    // The index of the first set (clear) bit in the words from startWord on,
    // where only the bits of firstWordMask count in the first word; -1 when
    // there is none among the words. (0, 0xFFFFFFFF) searches everything.
    // FindFirstClear looks only within the words held: the bits past them are
    // clear but are not reported.
    int FindFirstSet(unsigned startWord, uint32_t firstWordMask) const;
    int FindFirstClear(unsigned startWord, uint32_t firstWordMask) const;

    // Writes the `count` low bits of `value` (count <= 32, no bits above
    // them) as the field starting at bit firstBit, growing as needed.
    void SetBits(unsigned firstBit, unsigned count, unsigned value);

    // The bit at index `bit`; bits beyond the words are clear.
    bool GetBit(unsigned bit) const;

    // Drops trailing zero words.
    void Trim();

private:
    // Raises the word count to `words`, zero-filling the new words.
    void GrowZeroed(unsigned words);
};

// Appends `count` bytes (not from the array itself) to a byte array and
// returns its former length.
inline unsigned ByteArrayAppend(TArray<uint8_t>* array, const void* bytes, unsigned count) {
    const unsigned old = array->Count();
    array->SetCount(0, old + count);
    if (count)
        MemCopy(array->Ptr() + old, bytes, count);
    return old;
}
