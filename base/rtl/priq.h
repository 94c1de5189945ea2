// Priority queues: a binary heap of node pointers whose nodes know their own
// heap position.
//
// A queued node embeds a priority record (a TPriority kind) at the queue's
// link offset. The record holds the owning queue (null while not queued), the
// node's index in the heap and the priority value. The kind fixes the order,
// top of the heap first:
//   TPriorityTime     one 32-bit time, smaller first by the signed difference
//                     a - b, so times that wrap around 2^32 still order right;
//   TPriorityTimeSeq  a time as above, equal times by the signed difference
//                     of a second 32-bit value (a sequence number);
//   TPrioritySize     one unsigned 32-bit value, larger first.
// Because every node records its index, removing any node costs O(log n)
// without a search. Equal priorities keep the earlier node on top: a node
// sifts past another only when it comes strictly first.
//
// A node that is destroyed while queued leaves its queue. A queue must be
// empty when it is destroyed. Every broken precondition is a fatal
// assertion. Nothing here locks.
#pragma once

#include <cstdint>

#include "base/os/oserr.h"
#include "base/rtl/array.h"
#include "base/rtl/list.h"

template <class T, class P>
class TPriQueue;

// The part of every priority record that the queue keeps. P is the kind (the
// class derived from this one), T the node type.
template <class T, class P>
class TPriority {
public:
    TPriority() = default;

    // A copy of a node is not queued.
    TPriority(const TPriority&) {}

    // Assigning a node's values leaves its queue membership as it was; a
    // queued node whose value changed needs TPriQueue::Reprioritize.
    TPriority& operator=(const TPriority&) { return *this; }

    // Takes the node out of its queue when it is queued.
    virtual ~TPriority() {
        if (m_queue)
            m_queue->RemoveAt(m_index);
    }

    bool IsLinked() const { return m_queue != nullptr; }

    // The node's index in its queue's heap; meaningful only while queued.
    unsigned GetIndex() const { return m_index; }

private:
    friend class TPriQueue<T, P>;

    TPriQueue<T, P>* m_queue = nullptr;  // the owning queue; null while not queued
    unsigned m_index = 0;                // the node's index in the heap
};

template <class T>
class TPriorityTime : public TPriority<T, TPriorityTime<T>> {
public:
    uint32_t GetTime() const { return m_time; }
    void SetTime(uint32_t time) { m_time = time; }

    bool IsPriorityHigher(const TPriorityTime& other) const {
        return (int32_t)(m_time - other.m_time) < 0;
    }

private:
    uint32_t m_time = 0;
};

template <class T>
class TPriorityTimeSeq : public TPriority<T, TPriorityTimeSeq<T>> {
public:
    uint32_t GetTime() const { return m_time; }
    uint32_t GetSequence() const { return m_sequence; }
    void Set(uint32_t time, uint32_t sequence) {
        m_time = time;
        m_sequence = sequence;
    }

    bool IsPriorityHigher(const TPriorityTimeSeq& other) const {
        const int32_t diff = (int32_t)(m_time - other.m_time);
        if (diff)
            return diff < 0;
        return (int32_t)(m_sequence - other.m_sequence) < 0;
    }

private:
    uint32_t m_time = 0;
    uint32_t m_sequence = 0;
};

template <class T>
class TPrioritySize : public TPriority<T, TPrioritySize<T>> {
public:
    uint32_t GetSize() const { return m_size; }
    void SetSize(uint32_t size) { m_size = size; }

    bool IsPriorityHigher(const TPrioritySize& other) const {
        return m_size > other.m_size;
    }

private:
    uint32_t m_size = 0;
};

// The byte offset of a priority record within T, for SetLinkOffset:
// PriorityLinkOffset(&CTimer::m_priority).
template <class T, class P>
int PriorityLinkOffset(P T::*record) {
    // As ListLinkOffset: arithmetic on a nominal node address, no access.
    const unsigned_ptr base = 0x10000;
    const T* node = reinterpret_cast<const T*>(base);
    return (int)(reinterpret_cast<unsigned_ptr>(&(node->*record)) - base);
}

#define PRIORITY_LINK_OFFSET(T, record) PriorityLinkOffset(&T::record)

template <class T, class P>
class TPriQueue {
public:
    TPriQueue() {
        m_heap.SetChunkSize(64);
    }

    TPriQueue(const TPriQueue&) = delete;
    TPriQueue& operator=(const TPriQueue&) = delete;

    ~TPriQueue() {
        ASSERT(!m_heap.Count());
    }

    // Sets the offset of each node's priority record; once, before use.
    void SetLinkOffset(int linkOffset) {
        ASSERT(m_linkOffset == LINK_OFFSET_UNINIT);
        m_linkOffset = linkOffset;
    }

    // Queues a node that is in no queue.
    void Insert(T* node) {
        P* priority = GetPriority(node);
        ASSERT(!priority->IsLinked());
        const unsigned index = m_heap.Add(node);
        priority->m_queue = this;
        SiftUp(node, priority, index);
    }

    // The node on top; null when the queue is empty.
    T* Top() const {
        return m_heap.Count() ? m_heap[0] : nullptr;
    }

    unsigned Count() const { return m_heap.Count(); }

    // The node at heap index `index` (0 is the top); for walking the queue.
    T* operator[](unsigned index) const { return m_heap[index]; }

    // Takes the node at heap index `index` out and restores the heap order.
    void RemoveAt(unsigned index) {
        T* last = m_heap.Pop();
        const unsigned count = m_heap.Count();
        ASSERT(index <= count);
        T* removed = index == count ? last : m_heap[index];
        GetPriority(removed)->m_queue = nullptr;
        if (index == count)
            return;
        P* priority = GetPriority(last);
        if (index > 0 && priority->IsPriorityHigher(*GetPriority(m_heap[(index - 1) / 2])))
            SiftUp(last, priority, index);
        else
            SiftDown(last, priority, index);
    }

    // Takes a node of this queue out.
    void Remove(T* node) {
        P* priority = GetPriority(node);
        ASSERT(priority->m_queue == this);
        RemoveAt(priority->m_index);
    }

    // Moves a node of this queue to its place after the caller changed its
    // priority value.
    void Reprioritize(T* node) {
        P* priority = GetPriority(node);
        ASSERT(priority->m_queue == this);
        RemoveAt(priority->m_index);
        Insert(node);
    }

private:
    P* GetPriority(const T* node) const {
        ASSERT(node);
        ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
        return (P*)((unsigned_ptr)node + (unsigned_ptr)(intptr_t)m_linkOffset);
    }

    // Places `node` at index n or above: parents that it comes strictly
    // before move down.
    void SiftUp(T* node, P* priority, unsigned n) {
        while (n > 0) {
            const unsigned p = (n - 1) / 2;
            T* parent = m_heap[p];
            P* parentPriority = GetPriority(parent);
            if (!priority->IsPriorityHigher(*parentPriority))
                break;
            m_heap[n] = parent;
            parentPriority->m_index = n;
            n = p;
        }
        m_heap[n] = node;
        priority->m_index = n;
    }

    // Places `node` at index n or below: the child that comes first (the
    // left one on a tie) moves up unless the node comes strictly before it.
    void SiftDown(T* node, P* priority, unsigned n) {
        const unsigned count = m_heap.Count();
        for (;;) {
            unsigned c = 2 * n + 1;
            if (c >= count)
                break;
            P* childPriority = GetPriority(m_heap[c]);
            if (c + 1 < count) {
                P* rightPriority = GetPriority(m_heap[c + 1]);
                if (rightPriority->IsPriorityHigher(*childPriority)) {
                    ++c;
                    childPriority = rightPriority;
                }
            }
            if (priority->IsPriorityHigher(*childPriority))
                break;
            m_heap[n] = m_heap[c];
            childPriority->m_index = n;
            n = c;
        }
        m_heap[n] = node;
        priority->m_index = n;
    }

    int m_linkOffset = LINK_OFFSET_UNINIT;  // of each node's priority record
    TArray<T*> m_heap;                      // element 0 on top
};
