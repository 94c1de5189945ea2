// Owner rings.
//
// A TOwnerRing<Owner> is a node that objects embed to belong to a group: the
// nodes of a group form a circular doubly linked ring and every node names
// the group's one owner. A whole group moves to a new owner, or breaks up,
// in one call made on any of its nodes. A lone node is a ring of one
// (previous and next are itself).
//
// A node leaves its ring when it is destroyed, so a ring never holds a
// pointer to a dead node. Copying a node is not allowed.
//
// A ring belongs to one thread at a time; nothing here locks.
#pragma once

#include "base/os/oserr.h"

template <class Owner>
class TOwnerRing {
public:
    TOwnerRing() = default;
    ~TOwnerRing() { Unlink(); }

    TOwnerRing(const TOwnerRing&) = delete;
    TOwnerRing& operator=(const TOwnerRing&) = delete;

    Owner* GetOwner() const { return m_owner; }
    TOwnerRing* Next() const { return m_next; }
    TOwnerRing* Prev() const { return m_prev; }
    bool IsAlone() const { return m_next == this; }

    // Adds a lone node to this node's ring, right after this node; it takes
    // the ring's owner.
    void Join(TOwnerRing* node) {
        ASSERT(node->IsAlone());
        node->m_owner = m_owner;
        node->m_prev = this;
        node->m_next = m_next;
        m_next->m_prev = node;
        m_next = node;
    }

    // Makes owner the owner of every node of this node's ring.
    void SetOwner(Owner* owner) {
        TOwnerRing* node = this;
        do {
            node->m_owner = owner;
            node = node->m_next;
        } while (node != this);
    }

    // Breaks this node's ring up: every node becomes a ring of one with no
    // owner. A node that is already alone is left as it is, its owner
    // included.
    void Dissolve() {
        TOwnerRing* node = this;
        while (node->m_next != node) {
            TOwnerRing* next = node->m_next;
            node->Reset();
            node = next;
        }
    }

private:
    void Reset() {
        m_prev = this;
        m_next = this;
        m_owner = nullptr;
    }

    // Takes this node out of its ring; the rest of the ring keeps its owner.
    void Unlink() {
        m_prev->m_next = m_next;
        m_next->m_prev = m_prev;
        Reset();
    }

    TOwnerRing* m_prev = this;
    TOwnerRing* m_next = this;
    Owner* m_owner = nullptr;
};
