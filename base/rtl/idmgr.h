// Small integer ids for objects.
//
// TIdMgr hands out ids 1, 2, 3 ... for objects and takes them back; a freed
// id is handed out again before any new one, the most recently freed first.
// Id 0 is never handed out and means "none": it always names null. Owners
// that must not reuse an id at once keep their own list of ids to free and
// free them later.
//
// Every broken precondition is a fatal assertion. Nothing here locks.
#pragma once

#include "base/os/oserr.h"
#include "base/rtl/array.h"

template <class T>
class TIdMgr {
public:
    TIdMgr() {
        m_refArray.Add(nullptr);
    }

    TIdMgr(const TIdMgr&) = delete;
    TIdMgr& operator=(const TIdMgr&) = delete;

    // A new id for `object` (not null).
    unsigned New(T* object) {
        ASSERT(object);
        if (m_freeIds.Count()) {
            const unsigned index = m_freeIds.Pop();
            m_refArray[index] = object;
            return index;
        }
        return m_refArray.Add(object);
    }

    // The object of a live id; null for id 0.
    T* Get(unsigned id) const {
        const unsigned index = id;
        ASSERT(index < m_refArray.Count());
        ASSERT(!index || m_refArray[index]);
        return m_refArray[index];
    }

    // Takes back a live id.
    void Free(unsigned id) {
        const unsigned index = id;
        ASSERT(index < m_refArray.Count());
        ASSERT(m_refArray[index]);
        m_refArray[index] = nullptr;
        m_freeIds.Add(index);
    }

private:
    TArray<T*> m_refArray;      // objects by id; null: free (and id 0)
    TArray<unsigned> m_freeIds; // freed ids, the most recent last
};
