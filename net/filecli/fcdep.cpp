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
    uint32_t outputPass; // the expansion that has output this record
};

struct DepTable {
    CCritSect lock;
    THash<LookupFileDepend, BaseKey> records{HASH_LARGE_MAX_SLOTS};
    CSpareAlloc pool;
    TArray<uint32_t> deps;  // every record's dependency list, one after another
    // The record each entry of deps names, once an expansion found it (null
    // before): records live until FreeAll, which empties both lists, and the
    // first record of a base is the one kept, so a found record stays right.
    TArray<LookupFileDepend*> depRecords;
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
    t->depRecords.SetAlloc(0, 0);
    t->recordCount = 0;
}

// Gives the table about two records per slot.
void FitSlotsLocked(DepTable* t, unsigned records) {
    unsigned slots = t->records.SlotCount();
    while (slots < records / 2 && slots < (1u << 20))
        slots *= 2;
    t->records.SetSlotCount(slots);
}

}  // namespace

// Whether a base was output is marked on its record (outputPass), so the
// output itself is a plain list in output order.
struct FcDepSortContext {
    TArray<uintptr_t> stack;    // record pointers, bit 0: output when popped
    FcFilePairArray output;     // {file id, base id} in output order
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
        record->expandPass = record->outputPass = 0;
        for (unsigned i = 0; i < r.depCount; ++i)
            t->deps.Add(ReadWord(base + r.depOffset + 4 * i));
        t->records.Add(record, record->GetHash());
        ++t->recordCount;
    });
    // Trim the shared list to its size.
    const unsigned resolved = t->depRecords.Count();
    t->deps.SetAlloc(t->deps.Count(), t->deps.Count());
    t->depRecords.SetAlloc(t->deps.Count(), t->deps.Count());
    for (unsigned i = resolved; i < t->deps.Count(); ++i)
        t->depRecords[i] = nullptr;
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
        *context = made;
    }
    FcDepSortContext* const c = *context;
    c->output.SetCount(0, 0);

    DepTable* const t = GetTable();
    {
        CCritSectLock hold(&t->lock);
        if (++t->expandPass == 0)
            t->expandPass = 1;
        const uint32_t pass = t->expandPass;

        auto output = [c, pass](LookupFileDepend* r) {
            if (r->outputPass == pass)
                return;
            r->outputPass = pass;
            c->output.Add(FcFilePair{r->fileId, r->GetValue()});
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
            if (r->outputPass == pass)
                continue;
            if (!r->depCount) {
                output(r);
                continue;
            }
            r->expandPass = pass;
            c->stack.Add((uintptr_t)r | PTRFLAGBIT);
            for (unsigned d = 0; d < r->depCount; ++d) {
                const uint32_t depBase = t->deps[r->depIndex + d];
                LookupFileDepend*& known = t->depRecords[r->depIndex + d];
                if (!known)
                    known = t->records.Find(BaseKey(depBase));
                LookupFileDepend* const dep = known;
                if (!dep) {
                    LogMsgA(LOG_DIAGNOSTIC, "FcDep (%#x, %#x:%#x)", depBase, r->fileId,
                            r->GetValue());
                    continue;
                }
                if (dep->outputPass == pass)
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

    pairs->SetCount(c->output.Count(), c->output.Count());
    if (c->output.Count())
        std::memcpy(pairs->Ptr(), c->output.Ptr(), c->output.Count() * sizeof(FcFilePair));
    c->output.SetCount(0, 0);
}

void FcDepSortFree(FcDepSortContext* context) {
    if (!context)
        return;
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
