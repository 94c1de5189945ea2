#include "base/services/space.h"

#include <cstdint>

#include "base/os/osalloc.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/rtl/hash.h"
#include "base/rtl/mem.h"
#include "base/rtl/priq.h"

namespace {

// One buffer the pool knows, keyed by the buffer's address. The key is the
// full pointer value (uintptr_t): THashKeyVal hashes a 4-byte key with
// HashKey32 and an 8-byte one with HashCompute8, so 64-bit addresses are
// never cut to their low half.
struct SpaceBuffer : THashKeyVal<uintptr_t> {
    void* Buffer() const { return (void*)GetValue(); }
    void SetBuffer(void* buffer) { SetValue((uintptr_t)buffer); }

    // The buffer's size in bytes; queued (largest first) while it is free.
    TPrioritySize<SpaceBuffer> priority;
    THashLink<SpaceBuffer> hashLink;  // in the table of all buffers
};

class SpacePool {
public:
    SpacePool() {
        CritSectInit(&m_lock);
        m_free.SetLinkOffset(PRIORITY_LINK_OFFSET(SpaceBuffer, priority));
        m_all.Init(HASH_LINK_OFFSET(SpaceBuffer, hashLink), 8);
    }

    ~SpacePool() {
        Trim();
        CritSectDelete(&m_lock);
    }

    SpacePool(const SpacePool&) = delete;
    SpacePool& operator=(const SpacePool&) = delete;

    void* Alloc(size_t bytes, bool zeroFill) {
        ASSERT(bytes > 0);
        CCritSectLock hold(&m_lock);
        SpaceBuffer* record = nullptr;
        if (m_free.Count() && bytes <= SPACE_MAX_KEPT) {
            record = m_free.Top();
            m_free.Remove(record);
            if (record->priority.GetSize() < bytes) {
                // Even the largest kept buffer is too small: grow it, and
                // file it again under its address, which may have changed.
                m_all.Unlink(record);
                void* buffer = MEM_REALLOC(record->Buffer(), bytes, MEM_FLAG_IN_PLACE);
                if (!buffer) {
                    MemFree(record->Buffer());
                    buffer = MEM_ALLOC(bytes, 0);
                }
                record->SetBuffer(buffer);
                record->priority.SetSize((uint32_t)bytes);
                m_all.Add(record, record->GetHash());
            }
        } else {
            void* buffer = MEM_ALLOC(bytes, 0);  // asserts bytes < MAX_ALLOC
            record = new SpaceBuffer;
            record->SetBuffer(buffer);
            record->priority.SetSize((uint32_t)bytes);
            m_all.Add(record, record->GetHash());
        }
        if (zeroFill)
            MemZero(record->Buffer(), bytes);
        return record->Buffer();
    }

    void Free(void* buffer) {
        CCritSectLock hold(&m_lock);
        SpaceBuffer* record = HashFind(buffer);
        ASSERT_TEXT(record && !record->priority.IsLinked(), "space");
        if (record->priority.GetSize() <= SPACE_MAX_KEPT) {
            m_free.Insert(record);
            return;
        }
        MemFree(record->Buffer());
        delete record;  // leaves the table
    }

    void Count(unsigned* kept, unsigned* known) {
        CCritSectLock hold(&m_lock);
        *kept = m_free.Count();
        unsigned count = 0;
        for (SpaceBuffer* record = m_all.Head(); record; record = m_all.Next(record))
            ++count;
        *known = count;
    }

    // Frees every buffer; all of them must be in the free queue.
    void Trim() {
        CCritSectLock hold(&m_lock);
        for (SpaceBuffer* record = m_all.Head(); record; record = m_all.Next(record))
            ASSERT_TEXT(record->priority.IsLinked(), "spaceReleased");
        while (SpaceBuffer* record = m_all.Head()) {
            MemFree(record->Buffer());
            delete record;  // leaves the queue and the table
        }
    }

private:
    // HashFind32 of the address with 4-byte pointers, HashFind8 with 8-byte.
    SpaceBuffer* HashFind(void* buffer) const {
        return m_all.Find(THashKeyVal<uintptr_t>((uintptr_t)buffer));
    }

    CCritSect m_lock;
    TPriQueue<SpaceBuffer, TPrioritySize<SpaceBuffer>> m_free;  // kept buffers, largest on top
    THash<SpaceBuffer, THashKeyVal<uintptr_t>> m_all;           // every buffer, by address
};

// Built on first use, so that another module's start-up code may use the
// pool; the reference below builds it before main runs in any case.
SpacePool& Pool() {
    static SpacePool s_pool;
    return s_pool;
}

SpacePool& s_poolAtStart = Pool();

}  // namespace

void* SpaceAlloc(size_t bytes, bool zeroFill) {
    return Pool().Alloc(bytes, zeroFill);
}

void SpaceFree(void* buffer) {
    Pool().Free(buffer);
}

void SpaceCountForTest(unsigned* kept, unsigned* known) {
    Pool().Count(kept, known);
}

void SpaceTrimForTest() {
    Pool().Trim();
}
