// The file dependency table and its expansion (see fcdep.h).
#include "net/filecli/fcdep.h"

#include <cstring>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/spare.h"

namespace {

constexpr uint32_t OLD_VERSION_BIT = 0x80000000u;

// The expansion tags record pointers on its stack with bit 0.
constexpr uintptr_t PTRFLAGBIT = 1;

using BaseKey = THashKeyVal<uint32_t>;

// One manifest record, keyed by base id.
struct LookupFileDepend : BaseKey {
    THashLink<LookupFileDepend> m_link;
    uint32_t fileId;
    uint32_t depCount;
    uint32_t depIndex;   // first dependency base id in DepTable::deps
    uint32_t expandPass; // the expansion that has this record in progress
};

struct DepTable {
    CCritSect lock;
    THash<LookupFileDepend, BaseKey> records{HASH_LARGE_MAX_SLOTS};
    CSpareAlloc pool;
    TArray<uint32_t> deps;  // every record's dependency list, one after another
    uint32_t expandPass;
    unsigned recordCount;
};

// Made before first use and never freed: a worker finishing at exit may
// still take the lock.
DepTable* GetTable() {
    static DepTable* const table = [] {
        auto* t = new (MEM_ALLOC(sizeof(DepTable), MEM_FLAG_ZERO)) DepTable();
        CritSectInit(&t->lock);
        t->records.Init(HASH_LINK_OFFSET(LookupFileDepend, m_link), 1024);
        return t;
    }();
    return table;
}

uint32_t ReadWord(const uint8_t* at) {
    return (uint32_t)at[0] | ((uint32_t)at[1] << 8) | ((uint32_t)at[2] << 16) |
           ((uint32_t)at[3] << 24);
}

// One record as the scan found it: its two ids and the byte offset and word
// count of its dependency list.
struct ScanRecord {
    uint32_t fileId;
    uint32_t baseId;
    unsigned depOffset;
    unsigned depCount;
};

// Checks a whole manifest, calling visit for every record in file order.
// Returns FCDEP_OK or the first error.
template <class Visit>
unsigned ScanManifest(unsigned bytes, const uint8_t* data, Visit&& visit) {
    if (bytes < 4)
        return FCDEP_ERR_SHORT;
    if (ReadWord(data) != 0)
        return FCDEP_ERR_HEADER;
    unsigned pos = 4;
    while (pos < bytes) {
        if (bytes - pos < 8)
            return FCDEP_ERR_SHORT;
        ScanRecord record;
        record.fileId = ReadWord(data + pos);
        record.baseId = ReadWord(data + pos + 4);
        if (!record.fileId)
            return FCDEP_ERR_FILE_ID;
        if (!record.baseId)
            return FCDEP_ERR_BASE_ID;
        if ((record.fileId | record.baseId) & OLD_VERSION_BIT)
            return FCDEP_ERR_OLD_VERSION_ID;
        pos += 8;
        record.depOffset = pos;
        record.depCount = 0;
        for (;;) {
            if (bytes - pos < 4)
                return FCDEP_ERR_UNTERMINATED;
            const uint32_t dep = ReadWord(data + pos);
            pos += 4;
            if (!dep)
                break;
            if (dep & OLD_VERSION_BIT)
                return FCDEP_ERR_OLD_VERSION_ID;
            ++record.depCount;
        }
        visit(record);
    }
    return FCDEP_OK;
}

const char* ErrorText(unsigned error) {
    switch (error) {
        case FCDEP_ERR_SHORT: return "too short";
        case FCDEP_ERR_HEADER: return "word 0 is not 0";
        case FCDEP_ERR_FILE_ID: return "a file id is 0";
        case FCDEP_ERR_BASE_ID: return "a base id is 0";
        case FCDEP_ERR_UNTERMINATED: return "a dependency list is not terminated";
        case FCDEP_ERR_OLD_VERSION_ID: return "an id has bit 31 set";
        default: return "unknown error";
    }
}

void FreeRecordsLocked(DepTable* t) {
    while (LookupFileDepend* record = t->records.Head()) {
        record->~LookupFileDepend();
        t->pool.Free(record);
    }
    t->pool.FreeAll();
    t->deps.SetAlloc(0, 0);
    t->recordCount = 0;
}

// Gives the table about two records per slot.
void FitSlotsLocked(DepTable* t, unsigned records) {
    unsigned slots = t->records.SlotCount();
    while (slots < records / 2 && slots < (1u << 20))
        slots *= 2;
    t->records.SetSlotCount(slots);
}

struct SortFileDepend : BaseKey {
    THashLink<SortFileDepend> m_link;
    uint32_t fileId;
};

}  // namespace

struct FcDepSortContext {
    TArray<uintptr_t> stack;                  // record pointers, bit 0: output when popped
    CSpareAlloc pool;                         // SortFileDepend nodes
    THash<SortFileDepend, BaseKey> output;    // the nodes output, in output order
};

unsigned FcDepLoad(unsigned bytes, const void* data) {
    ASSERT(data || !bytes);
    const uint8_t* const base = (const uint8_t*)data;
    const unsigned error = ScanManifest(bytes, base, [](const ScanRecord&) {});
    if (error) {
        LogMsgA(LOG_DIAGNOSTIC, "FcDep: manifest of %u bytes refused, error %u (%s)", bytes,
                error, ErrorText(error));
        return error;
    }

    unsigned records = 0;
    ScanManifest(bytes, base, [&records](const ScanRecord&) { ++records; });

    DepTable* const t = GetTable();
    CCritSectLock hold(&t->lock);
    // The table's own growth stops at 1024 slots: size it for what comes.
    FitSlotsLocked(t, t->recordCount + records);
    ScanManifest(bytes, base, [&](const ScanRecord& r) {
        if (t->records.Find(BaseKey(r.baseId))) {
            LogMsgA(LOG_DIAGNOSTIC, "FcDep dup (%#x, %#x): base listed again, first record kept",
                    r.baseId, r.fileId);
            return;
        }
        void* const memory = t->pool.Alloc(sizeof(LookupFileDepend), "net/filecli/fcdep.cpp");
        auto* record = new (memory) LookupFileDepend();
        ASSERT(((uintptr_t)record & PTRFLAGBIT) == 0);
        record->SetValue(r.baseId);
        record->fileId = r.fileId;
        record->depCount = r.depCount;
        record->depIndex = t->deps.Count();
        record->expandPass = 0;
        for (unsigned i = 0; i < r.depCount; ++i)
            t->deps.Add(ReadWord(base + r.depOffset + 4 * i));
        t->records.Add(record, record->GetHash());
        ++t->recordCount;
    });
    // Trim the shared list to its size.
    t->deps.SetAlloc(t->deps.Count(), t->deps.Count());
    return FCDEP_OK;
}

unsigned FcDepParsePairs(unsigned bytes, const void* data, FcFilePairArray* pairs) {
    ASSERT(pairs);
    ASSERT(data || !bytes);
    pairs->SetCount(0, 0);
    const unsigned error = ScanManifest(bytes, (const uint8_t*)data, [pairs](const ScanRecord& r) {
        pairs->Add(FcFilePair{r.fileId, r.baseId});
    });
    if (error) {
        pairs->SetAlloc(0, 0);
        LogMsgA(LOG_DIAGNOSTIC, "FcDep2(%u): manifest of %u bytes: %s",
                FCDEP_REPORT_LINE_BASE - error, bytes, ErrorText(error));
    }
    return error;
}

void FcDepList(FcFilePairArray* pairs) {
    ASSERT(pairs);
    DepTable* const t = GetTable();
    CCritSectLock hold(&t->lock);
    pairs->SetCount(0, 0);
    for (LookupFileDepend* r = t->records.Head(); r; r = t->records.Next(r))
        pairs->Add(FcFilePair{r->fileId, r->GetValue()});
}

void FcDepExpand(FcFilePairArray* pairs, FcDepSortContext** context, bool noDependencies) {
    ASSERT(pairs);
    ASSERT(context);
    if (!*context) {
        void* const memory = MEM_ALLOC(sizeof(FcDepSortContext), MEM_FLAG_ZERO);
        auto* made = new (memory) FcDepSortContext();
        made->stack.SetChunkSize(64);
        made->output.Init(HASH_LINK_OFFSET(SortFileDepend, m_link), 65536);
        *context = made;
    }
    FcDepSortContext* const c = *context;
    ASSERT(!c->output.Head());

    DepTable* const t = GetTable();
    {
        CCritSectLock hold(&t->lock);
        if (++t->expandPass == 0)
            t->expandPass = 1;
        const uint32_t pass = t->expandPass;

        auto isOutput = [c](uint32_t baseId) { return c->output.Find(BaseKey(baseId)) != nullptr; };
        auto output = [c](const LookupFileDepend* r) {
            if (c->output.Find(BaseKey(r->GetValue())))
                return;
            void* const memory = c->pool.Alloc(sizeof(SortFileDepend), "net/filecli/fcdep.cpp");
            auto* node = new (memory) SortFileDepend();
            node->SetValue(r->GetValue());
            node->fileId = r->fileId;
            c->output.Add(node, node->GetHash());
        };

        c->stack.SetCount(0, 0);
        for (unsigned i = pairs->Count(); i--;) {
            LookupFileDepend* const r = t->records.Find(BaseKey((*pairs)[i].baseId));
            if (!r)
                continue;
            c->stack.Add((uintptr_t)r | (noDependencies ? PTRFLAGBIT : 0));
        }

        while (c->stack.Count()) {
            const uintptr_t top = c->stack.Pop();
            auto* const r = (LookupFileDepend*)(top & ~PTRFLAGBIT);
            if (top & PTRFLAGBIT) {
                output(r);
                continue;
            }
            // Everything below a record is output before it, so expanding a
            // record again would add nothing.
            if (isOutput(r->GetValue()))
                continue;
            if (!r->depCount) {
                output(r);
                continue;
            }
            r->expandPass = pass;
            c->stack.Add((uintptr_t)r | PTRFLAGBIT);
            for (unsigned d = 0; d < r->depCount; ++d) {
                const uint32_t depBase = t->deps[r->depIndex + d];
                LookupFileDepend* const dep = t->records.Find(BaseKey(depBase));
                if (!dep) {
                    LogMsgA(LOG_DIAGNOSTIC, "FcDep (%#x, %#x:%#x)", depBase, r->fileId,
                            r->GetValue());
                    continue;
                }
                if (isOutput(depBase))
                    continue;
                // In progress and not yet output: its tagged entry is below,
                // so this base depends on itself through r.
                if (dep->expandPass == pass) {
                    LogMsgA(LOG_DIAGNOSTIC, "FcDep cycle (%#x, %#x:%#x)", depBase, r->fileId,
                            r->GetValue());
                    continue;
                }
                c->stack.Add((uintptr_t)dep);
            }
        }
    }

    pairs->SetCount(0, 0);
    while (SortFileDepend* node = c->output.Head()) {
        pairs->Add(FcFilePair{node->fileId, node->GetValue()});
        node->~SortFileDepend();
        c->pool.Free(node);
    }
}

void FcDepSortFree(FcDepSortContext* context) {
    if (!context)
        return;
    while (SortFileDepend* node = context->output.Head()) {
        node->~SortFileDepend();
        context->pool.Free(node);
    }
    context->~FcDepSortContext();
    MemFree(context);
}

void FcDepFreeAll() {
    DepTable* const t = GetTable();
    CCritSectLock hold(&t->lock);
    FreeRecordsLocked(t);
}

unsigned FcDepCount() {
    DepTable* const t = GetTable();
    CCritSectLock hold(&t->lock);
    return t->recordCount;
}
