// A first-in first-out queue of plain elements in a ring buffer.
//
// One block holds the element slots; the elements run from the read position
// (the oldest) to the write position, wrapping at the block end. Pushes and
// pops never move elements; only growth does, and it keeps the order. The
// block grows by the rule of SetCount and never shrinks while the queue
// lives.
//
// Every broken precondition is a fatal assertion. Nothing here locks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/mem.h"

template <class T>
class TFifo {
    static_assert(std::is_trivially_copyable_v<T>, "FIFO elements move as bytes");

public:
    TFifo() = default;
    TFifo(const TFifo&) = delete;
    TFifo& operator=(const TFifo&) = delete;

    ~TFifo() {
        MemFree(m_start);
    }

    unsigned Count() const { return m_count; }
    unsigned Capacity() const { return m_capacity; }

    // The growth step in elements; 0 (the default) doubles the capacity, and
    // a step of 64 is then taken on once the queue needs 64 or more.
    void SetGrowSize(unsigned step) { m_step = step; }
    unsigned GrowSize() const { return m_step; }

    // Appends `element` as the newest.
    void Push(const T& element) {
        const T copy = element;  // the element may be one of this queue's own
        SetCount(m_count + 1, m_count);
        *m_write = copy;
        if (++m_write == m_end)
            m_write = m_start;
        ++m_count;
    }

    // The oldest element.
    T& Peek() {
        ASSERT(m_count);
        return *m_read;
    }
    const T& Peek() const {
        ASSERT(m_count);
        return *m_read;
    }

    // Drops the oldest element.
    void Pop() {
        ASSERT(m_count);
        SetCount(0, m_count - 1);
    }

    // Grows the block to hold at least minCapacity elements (and `count`), by
    // the growth rule:
    //   - a capacity that already suffices is kept; an empty block takes
    //     exactly what is asked;
    //   - a request below max(2 * capacity, step) grows by one step (or, when
    //     one step is too little, to the request rounded up to a multiple of
    //     the step), or without a step doubles the capacity; a request of 64
    //     or more without a step first sets the step to 64;
    //   - a larger request is met exactly.
    // Then sets the count: a smaller count drops that many of the oldest
    // elements; a larger one takes uninitialised elements at the write end.
    void SetCount(unsigned minCapacity, unsigned count) {
        const unsigned capacity = NewCapacity(std::max(minCapacity, count));
        if (count < m_count) {
            const unsigned drop = m_count - count;
            m_read = Advance(m_read, drop);
            m_count = count;
        }
        if (capacity != m_capacity)
            Resize(capacity);
        if (count > m_count) {
            m_write = Advance(m_write, count - m_count);
            m_count = count;
        }
    }

private:
    template <class U>
    friend struct TFifoProbe;

    unsigned NewCapacity(unsigned minCapacity) {
        const uint64_t capacity = m_capacity;
        if (capacity >= minCapacity)
            return m_capacity;
        if (!capacity)
            return minCapacity;
        if (minCapacity < std::max<uint64_t>(2 * capacity, m_step)) {
            if (minCapacity >= 64 && !m_step)
                m_step = 64;
            if (m_step) {
                if (capacity + m_step >= minCapacity)
                    return (unsigned)(capacity + m_step);
                return (unsigned)(((uint64_t)minCapacity + m_step - 1) / m_step * m_step);
            }
            return (unsigned)(2 * capacity);
        }
        return minCapacity;
    }

    // `position` moved on by n elements (n <= capacity), wrapping.
    T* Advance(T* position, unsigned n) const {
        const size_t offset = (size_t)(position - m_start) + n;
        return m_start + (offset >= m_capacity ? offset - m_capacity : offset);
    }

    // Changes the block to `capacity` elements (more than now), keeping the
    // elements in order.
    void Resize(unsigned capacity) {
        const uint64_t bytes = (uint64_t)capacity * sizeof(T);
        ASSERT(bytes < MAX_ALLOC);
        const size_t readOffset = (size_t)(m_read - m_start);
        const bool wrapped = readOffset + m_count > m_capacity;
        T* block = m_start ? (T*)MemRealloc(m_start, (size_t)bytes, MEM_FLAG_IN_PLACE, __FILE__, __LINE__)
                           : nullptr;
        if (block) {
            // Grown where it lies: a wrapped ring's run from the read position
            // to the old end moves to the end of the grown block.
            if (wrapped) {
                const size_t run = m_capacity - readOffset;
                MemMove(block + capacity - run, block + readOffset, run * sizeof(T));
                m_read = block + capacity - run;
                m_write = block + (readOffset + m_count - m_capacity);
            } else {
                m_read = block + readOffset;
                m_write = block + readOffset + m_count;
            }
        } else {
            // A new block, with the ring copied in unwrapped, oldest first.
            block = (T*)MemAlloc((size_t)bytes, 0, __FILE__, __LINE__);
            if (m_count) {
                const size_t first = std::min<size_t>(m_count, m_capacity - readOffset);
                MemCopy(block, m_read, first * sizeof(T));
                MemCopy(block + first, m_start, (m_count - first) * sizeof(T));
            }
            MemFree(m_start);
            m_read = block;
            m_write = block + m_count;
        }
        m_start = block;
        m_end = block + capacity;
        m_capacity = capacity;
    }

    unsigned m_count = 0;     // elements queued
    unsigned m_capacity = 0;  // element slots in the block
    unsigned m_step = 0;      // growth step in elements; 0 doubles
    T* m_start = nullptr;     // the block
    T* m_read = nullptr;      // the oldest element
    T* m_write = nullptr;     // where the next element goes
    T* m_end = nullptr;       // the block's end
};
