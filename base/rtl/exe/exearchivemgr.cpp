// The archive manager's model, its changes and the two-phase commit.
//
// Crash guarantee: the new directory and MFT are written to blocks that the
// last committed MFT does not name, and flushed, before the header that
// names them is written; the header is flushed before any block released by
// the change is handed out again. A failed write or flush stops everything:
// the header is set back to the last committed MFT with the verify flag, and
// no block that MFT names is ever written by this manager afterwards.
#include "base/rtl/exe/exearchivemgr.h"

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/os/exefile.h"
#include "base/rtl/exe/exearchivemgr_int.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/mem.h"

// ---------------------------------------------------------------------------
// Free-space trees

static int CompareBySize(const void* a, const void* b, void*) {
    const FreeSpace& x = *(const FreeSpace*)a;
    const FreeSpace& y = *(const FreeSpace*)b;
    if (x.size != y.size)
        return x.size < y.size ? -1 : 1;
    if (x.offset != y.offset)
        return x.offset < y.offset ? -1 : 1;
    return 0;
}

static int CompareByOffset(const void* a, const void* b, void*) {
    const FreeSpace& x = *(const FreeSpace*)a;
    const FreeSpace& y = *(const FreeSpace*)b;
    if (x.offset != y.offset)
        return x.offset < y.offset ? -1 : 1;
    if (x.size != y.size)
        return x.size < y.size ? -1 : 1;
    return 0;
}

// Best fit: steers towards the smallest extents that are still large enough
// and notes the smallest (lowest offset among equals) it meets; never
// reports a match.
struct BestFit {
    uint64_t rounded;
    bool found;
    FreeSpace best;
};

static int CompareBestFit(const void*, const void* record, void* userData) {
    const FreeSpace& r = *(const FreeSpace*)record;
    BestFit& fit = *(BestFit*)userData;
    if (r.size < fit.rounded)
        return 1;
    if (!fit.found || r.size < fit.best.size || (r.size == fit.best.size && r.offset < fit.best.offset)) {
        fit.found = true;
        fit.best = r;
    }
    return -1;
}

// The extent that ends exactly at the key's offset.
static int CompareEndsAt(const void* key, const void* record, void*) {
    const uint64_t at = ((const FreeSpace*)key)->offset;
    const FreeSpace& r = *(const FreeSpace*)record;
    const uint64_t end = r.offset + r.size;
    if (end == at)
        return 0;
    return end < at ? 1 : -1;
}

// The extent that starts exactly at the key's offset.
static int CompareStartsAt(const void* key, const void* record, void*) {
    const uint64_t at = ((const FreeSpace*)key)->offset;
    const FreeSpace& r = *(const FreeSpace*)record;
    if (r.offset == at)
        return 0;
    return r.offset < at ? 1 : -1;
}

// Any extent that overlaps the key's range.
static int CompareOverlaps(const void* key, const void* record, void*) {
    const FreeSpace& k = *(const FreeSpace*)key;
    const FreeSpace& r = *(const FreeSpace*)record;
    if (r.offset + r.size <= k.offset)
        return 1;
    if (r.offset >= k.offset + k.size)
        return -1;
    return 0;
}

static void FreeInsert(ArchiveMgr* mgr, const FreeSpace& space) {
    mgr->m_bySize.Insert(&space);
    mgr->m_byOffset.Insert(&space);
}

static void FreeRemove(ArchiveMgr* mgr, FreeSpace space) {
    mgr->m_bySize.Remove(&space);
    mgr->m_byOffset.Remove(&space);
}

ArchiveMgr::ArchiveMgr() {
    m_entryArray.SetChunkSize(10);
    m_freeIndexes.SetChunkSize(64);
    m_directory.SetChunkSize(32);
    m_freeSlots.SetChunkSize(64);
    m_buckets.SetChunkSize(64);
    m_mftArray.SetChunkSize(32);
    m_bySize.Init(CompareBySize, sizeof(FreeSpace));
    m_byOffset.Init(CompareByOffset, sizeof(FreeSpace));
    m_context.GetHeader().blockSize = ARCHIVE_DEFAULT_BLOCK_SIZE;
}

static void DeleteNodes(TList<FreeNode>* list) {
    while (FreeNode* node = list->Head()) {
        list->Unlink(node);
        delete node;
    }
}

ArchiveMgr::~ArchiveMgr() {
    DeleteNodes(&m_pending);
    DeleteNodes(&m_committing);
    DeleteNodes(&m_spare);
}

void IClearFreeSpace(ArchiveMgr* mgr) {
    mgr->m_bySize.Clear();
    mgr->m_byOffset.Clear();
    DeleteNodes(&mgr->m_pending);
    DeleteNodes(&mgr->m_committing);
    DeleteNodes(&mgr->m_spare);
    mgr->m_spareCount = 0;
}

void IReleaseSpace(ArchiveMgr* mgr, uint64_t offset, uint64_t size) {
    FreeNode* node = mgr->m_spare.Head();
    if (node) {
        mgr->m_spare.Unlink(node);
        --mgr->m_spareCount;
    } else {
        node = new FreeNode();
    }
    node->offset = offset;
    node->size = ArchiveRoundUp(size, mgr->m_blockSize);
    mgr->m_pending.Link(node, LIST_LINK_BEFORE, nullptr);
}

void ICommitReleasedSpace(ArchiveMgr* mgr) {
    while (FreeNode* node = mgr->m_committing.Head()) {
        mgr->m_committing.Unlink(node);
        const uint64_t end = node->offset + node->size;
        if (end >= mgr->m_endOfUsed) {
            mgr->m_endOfUsed = node->offset;
            BtreeIter iter;
            const FreeSpace* last = (const FreeSpace*)iter.Last(&mgr->m_byOffset);
            if (last && last->offset + last->size == mgr->m_endOfUsed) {
                const FreeSpace tail = *last;
                iter.Close();
                mgr->m_endOfUsed = tail.offset;
                FreeRemove(mgr, tail);
            }
        } else {
            FreeSpace merged = {node->offset, node->size};
            if (const FreeSpace* f = (const FreeSpace*)mgr->m_byOffset.Find(&merged, CompareOverlaps, nullptr)) {
                // Released space is never free already; meeting it is a
                // broken invariant of this manager, not bad input.
                if (f->offset >= merged.offset)
                    ASSERT_TEXT(end <= f->offset, "end <= f1.offset");
                else
                    ASSERT_TEXT(f->offset + f->size <= merged.offset, "end <= f2.offset");
            }
            FreeSpace key = {node->offset, 0};
            if (const FreeSpace* before = (const FreeSpace*)mgr->m_byOffset.Find(&key, CompareEndsAt, nullptr)) {
                const FreeSpace f = *before;
                FreeRemove(mgr, f);
                merged.offset = f.offset;
                merged.size += f.size;
            }
            key.offset = end;
            if (const FreeSpace* after = (const FreeSpace*)mgr->m_byOffset.Find(&key, CompareStartsAt, nullptr)) {
                const FreeSpace f = *after;
                FreeRemove(mgr, f);
                merged.size += f.size;
            }
            FreeInsert(mgr, merged);
        }
        if (mgr->m_spareCount < SPARE_NODES_MAX) {
            mgr->m_spare.Link(node, LIST_LINK_AFTER, nullptr);
            ++mgr->m_spareCount;
        } else {
            delete node;
        }
    }
}

static MftEntry& UsedEntry(ArchiveMgr* mgr, uint32_t mftIndex) {
    ASSERT_TEXT(mftIndex < mgr->m_entryArray.Count(), "mftIndex < m_entryArray.Count()");
    MftEntry& entry = mgr->m_entryArray[mftIndex];
    ASSERT(entry.alloc.flags & FLAG_ENTRY_USED);
    return entry;
}

void IAllocSpace(ArchiveMgr* mgr, uint32_t mftIndex, uint32_t size, uint32_t extraBytes, uint32_t crc) {
    MftEntry& entry = UsedEntry(mgr, mftIndex);
    ASSERT(extraBytes <= size);
    ASSERT_TEXT(mftIndex != INDEX_HEADER || !crc, "!IsFixedLocation(mftIndex) || !crc");
    if (entry.alloc.size)
        IReleaseSpace(mgr, entry.alloc.offset, entry.alloc.size);
    uint64_t offset = 0;
    if (size) {
        const uint64_t rounded = ArchiveRoundUp(size, mgr->m_blockSize);
        BestFit fit = {rounded, false, {}};
        mgr->m_bySize.Find(&fit.best, CompareBestFit, &fit);
        if (!fit.found) {
            offset = mgr->m_endOfUsed;
            mgr->m_endOfUsed += rounded;
        } else {
            FreeRemove(mgr, fit.best);
            offset = fit.best.offset;
            if (fit.best.size > rounded)
                FreeInsert(mgr, {fit.best.offset + rounded, fit.best.size - rounded});
        }
    }
    entry.alloc.offset = offset;
    entry.alloc.size = size;
    entry.alloc.extraBytes = (uint16_t)extraBytes;
    entry.crc = crc;
    ASSERT_TEXT(mftIndex != INDEX_HEADER || !entry.alloc.offset, "!IsFixedLocation(mftIndex) || !entry.alloc.offset");
}

// ---------------------------------------------------------------------------
// MFT entries

static uint32_t NewEntry(ArchiveMgr* mgr, bool firstStream, unsigned stream, uint32_t nextStream) {
    uint32_t index;
    if (mgr->m_freeIndexes.Count()) {
        index = mgr->m_freeIndexes.Pop();
    } else {
        index = mgr->m_entryArray.Add(MftEntry{});
    }
    MftEntry& entry = mgr->m_entryArray[index];
    entry = MftEntry{};
    entry.alloc.flags = firstStream ? (FLAG_ENTRY_USED | FLAG_FIRST_STREAM) : FLAG_ENTRY_USED;
    entry.alloc.stream = (uint8_t)stream;
    entry.alloc.nextStream = nextStream;
    return index;
}

void IFreeEntry(ArchiveMgr* mgr, uint32_t mftIndex) {
    MftEntry& entry = UsedEntry(mgr, mftIndex);
    if (entry.alloc.size)
        IReleaseSpace(mgr, entry.alloc.offset, entry.alloc.size);
    entry = MftEntry{};
    if (mftIndex + 1 == mgr->m_entryArray.Count())
        mgr->m_entryArray.Truncate(mftIndex);
    else
        mgr->m_freeIndexes.Add(mftIndex);
}

void IFreeFile(ArchiveMgr* mgr, uint32_t firstIndex) {
    // Chains were checked on load (no cycle, every link in range), so the
    // walk ends; the bound only guards against a broken invariant.
    uint32_t index = firstIndex;
    for (unsigned steps = 0; index; ++steps) {
        ASSERT(steps <= mgr->m_entryArray.Count());
        const uint32_t next = UsedEntry(mgr, index).alloc.nextStream;
        IFreeEntry(mgr, index);
        index = next;
    }
}

static uint32_t FindStreamIndex(ArchiveMgr* mgr, uint32_t firstIndex, unsigned stream) {
    uint32_t index = firstIndex;
    for (unsigned steps = 0; index; ++steps) {
        ASSERT(steps <= mgr->m_entryArray.Count());
        const MftEntry& entry = UsedEntry(mgr, index);
        if (entry.alloc.stream == stream)
            return index;
        index = entry.alloc.nextStream;
    }
    return 0;
}

uint32_t ArchiveMgrGeneration(const ArchiveMgr* mgr) {
    MftDescriptor descriptor;
    MemCopy(&descriptor, &mgr->m_entryArray[INDEX_DESCRIPTOR], sizeof(descriptor));
    return descriptor.generation;
}

// ---------------------------------------------------------------------------
// Directory and its hash

static HashEntry& Node(ArchiveMgr* mgr, uint32_t number) {
    return mgr->m_nodes[number];
}

static uint32_t NodeNumber(ArchiveMgr* mgr, const HashEntry* node) {
    return (uint32_t)(node - mgr->m_nodes.Ptr());
}

HashEntry* IHashFind(ArchiveMgr* mgr, uint32_t fileId) {
    if (!mgr->m_buckets.Count())
        return nullptr;
    const uint32_t mask = mgr->m_buckets.Count() - 1;
    HashEntry* nodes = mgr->m_nodes.Ptr();
    for (uint32_t curr = mgr->m_buckets[fileId & mask]; curr != NODE_NONE; curr = nodes[curr].nextInBucket) {
        if (nodes[curr].fileId == fileId)
            return &nodes[curr];
    }
    return nullptr;
}

static void PushBucket(ArchiveMgr* mgr, uint32_t number) {
    HashEntry& node = Node(mgr, number);
    uint32_t& head = mgr->m_buckets[node.fileId & (mgr->m_buckets.Count() - 1)];
    node.nextInBucket = head;
    head = number;
}

void IHashSize(ArchiveMgr* mgr) {
    const uint32_t count = mgr->m_directory.Count();
    uint32_t buckets = 1u << MathHighBitPos(count + 512);
    if (buckets < HASH_MIN_BUCKETS)
        buckets = HASH_MIN_BUCKETS;
    const uint32_t wanted = (count > buckets ? count : buckets) + 256;
    const uint32_t nodes = (wanted + 511) & ~511u;
    if (nodes > mgr->m_nodeCount) {
        // Room for the nodes (and node 0) without touching them: the count
        // grows as nodes are taken. The allocation at least doubles, so a
        // directory growing by 512 names at a time moves its nodes rarely.
        // Not zeroed: a node's fields are all set when it is taken.
        const unsigned taken = mgr->m_nodes.Count() ? mgr->m_nodes.Count() : 1;
        const unsigned oldRoom = mgr->m_nodeCount ? mgr->m_nodeCount + 1 : 0;
        const unsigned room = nodes + 1 > 2 * oldRoom ? nodes + 1 : 2 * oldRoom;
        mgr->m_nodes.SetCount(room, taken);
        mgr->m_nodeCount = nodes;
    }
    const uint32_t oldCount = mgr->m_buckets.Count();
    if (oldCount < buckets) {
        uint32_t all = NODE_NONE;
        for (uint32_t b = 0; b < oldCount; ++b) {
            for (uint32_t number = mgr->m_buckets[b]; number != NODE_NONE;) {
                HashEntry& node = Node(mgr, number);
                const uint32_t next = node.nextInBucket;
                node.nextInBucket = all;
                all = number;
                number = next;
            }
        }
        mgr->m_buckets.SetCount(buckets, buckets);
        mgr->m_buckets.Zero(0, buckets);
        while (all != NODE_NONE) {
            const uint32_t next = Node(mgr, all).nextInBucket;
            PushBucket(mgr, all);
            all = next;
        }
    }
}

void IHashEmpty(ArchiveMgr* mgr) {
    for (uint32_t b = 0; b < mgr->m_buckets.Count(); ++b) {
        for (uint32_t number = mgr->m_buckets[b]; number != NODE_NONE;) {
            HashEntry& node = Node(mgr, number);
            const uint32_t next = node.nextInBucket;
            node.nextInBucket = mgr->m_hashUnusedList;
            mgr->m_hashUnusedList = number;
            number = next;
        }
        mgr->m_buckets[b] = NODE_NONE;
    }
    mgr->m_directory.Truncate(0);
    mgr->m_freeSlots.Truncate(0);
    mgr->m_mftArray.Truncate(0);
}

void IEmptyDirectory(ArchiveMgr* mgr) {
    IHashEmpty(mgr);
    IHashSize(mgr);
}

static bool HasUnusedNode(const ArchiveMgr* mgr) {
    return mgr->m_hashUnusedList != NODE_NONE || mgr->m_nodes.Count() <= mgr->m_nodeCount;
}

HashEntry* IHashTakeNode(ArchiveMgr* mgr) {
    ASSERT(HasUnusedNode(mgr));
    if (const uint32_t number = mgr->m_hashUnusedList) {
        mgr->m_hashUnusedList = Node(mgr, number).nextInBucket;
        return &Node(mgr, number);
    }
    // Within the allocation (IHashSize made room): nothing moves.
    const unsigned number = mgr->m_nodes.Count();
    mgr->m_nodes.SetCount(0, number + 1);
    return &Node(mgr, number);
}

void ILinkName(ArchiveMgr* mgr, HashEntry* node) {
    const uint32_t number = NodeNumber(mgr, node);
    PushBucket(mgr, number);
    const uint32_t count = mgr->m_mftArray.Count();
    if (count <= node->mftIndex) {
        mgr->m_mftArray.SetCount(node->mftIndex + 1, node->mftIndex + 1);
        mgr->m_mftArray.Zero(count, node->mftIndex + 1 - count);
    }
    MftRef& mft = mgr->m_mftArray[node->mftIndex];
    node->prevInMft = NODE_NONE;
    node->nextInMft = mft.head;
    if (mft.head != NODE_NONE)
        Node(mgr, mft.head).prevInMft = number;
    mft.head = number;
    ++mft.refCount;
}

void IAddName(ArchiveMgr* mgr, uint32_t fileId, uint32_t mftIndex) {
    if (!HasUnusedNode(mgr))
        IHashSize(mgr);
    ASSERT_TEXT(!IHashFind(mgr, fileId), "curr->fileId != fileId");
    const uint32_t slot = mgr->m_freeSlots.Count() ? mgr->m_freeSlots.Pop() : mgr->m_directory.Add(DirectoryEntry{});
    mgr->m_directory[slot] = {fileId, mftIndex};
    HashEntry* node = IHashTakeNode(mgr);
    node->fileId = fileId;
    node->slot = slot;
    node->mftIndex = mftIndex;
    ILinkName(mgr, node);
}

// Unlinks a node from its bucket and its MFT entry's names and returns it to
// the spare list. Its directory slot is left to the caller.
static void UnlinkName(ArchiveMgr* mgr, HashEntry* node) {
    const uint32_t number = NodeNumber(mgr, node);
    uint32_t* link = &mgr->m_buckets[node->fileId & (mgr->m_buckets.Count() - 1)];
    while (*link != number)
        link = &Node(mgr, *link).nextInBucket;
    *link = node->nextInBucket;

    HashEntry& hash = *node;
    MftRef& mft = mgr->m_mftArray[hash.mftIndex];
    ASSERT(mft.head != NODE_NONE);
    ASSERT(mft.refCount);
    ASSERT_TEXT((mft.head == number) == (hash.prevInMft == NODE_NONE), "(mft.head == &hash) == !hash.prevInMft");
    if (hash.prevInMft != NODE_NONE)
        Node(mgr, hash.prevInMft).nextInMft = hash.nextInMft;
    else
        mft.head = hash.nextInMft;
    if (hash.nextInMft != NODE_NONE)
        Node(mgr, hash.nextInMft).prevInMft = hash.prevInMft;
    --mft.refCount;

    node->nextInBucket = mgr->m_hashUnusedList;
    mgr->m_hashUnusedList = number;
}

static void ClearSlot(ArchiveMgr* mgr, uint32_t slot) {
    mgr->m_directory[slot] = {FILE_ID_UNUSED, 0};
    if (slot + 1 == mgr->m_directory.Count())
        mgr->m_directory.Truncate(slot);
    else
        mgr->m_freeSlots.Add(slot);
}

bool IRemoveName(ArchiveMgr* mgr, uint32_t fileId, uint32_t* freedIndex) {
    *freedIndex = 0;
    HashEntry* node = IHashFind(mgr, fileId);
    if (!node)
        return false;
    const uint32_t mftIndex = node->mftIndex;
    ClearSlot(mgr, node->slot);
    UnlinkName(mgr, node);
    if (!mgr->m_mftArray[mftIndex].refCount)
        *freedIndex = mftIndex;
    return true;
}

void IRemoveAllNames(ArchiveMgr* mgr, uint32_t mftIndex) {
    if (mftIndex >= mgr->m_mftArray.Count())
        return;
    while (const uint32_t head = mgr->m_mftArray[mftIndex].head) {
        HashEntry* node = &Node(mgr, head);
        ClearSlot(mgr, node->slot);
        UnlinkName(mgr, node);
    }
}

// ---------------------------------------------------------------------------
// Changes and the commit

static void IWrite(ArchiveMgr* mgr, uint64_t offset, const void* data, uint32_t bytes) {
    ASSERT(mgr->m_write);
    ++mgr->m_writesOutstanding;
    ++mgr->m_writesIssued;
    mgr->m_write(mgr->m_user, offset, data, bytes);
}

static void WriteHeaderTail(ArchiveMgr* mgr) {
    const uint8_t* header = (const uint8_t*)&mgr->m_context.GetHeader();
    IWrite(mgr, ARCHIVE_HEADER_TAIL_OFFSET, header + ARCHIVE_HEADER_TAIL_OFFSET, ARCHIVE_HEADER_TAIL_BYTES);
}

void IBeginChange(ArchiveMgr* mgr) {
    ASSERT(!mgr->m_dirty);
    mgr->m_dirty = true;
    if (mgr->m_writeState == STATE_READY) {
        ArchiveHeader& header = mgr->m_context.GetHeader();
        ASSERT(!header.IsModificationInProgress());
        header.flags |= ARCHIVE_FLAG_MODIFYING;
        WriteHeaderTail(mgr);
    }
}

void ArchiveMgrFlush(ArchiveMgr* mgr) {
    ASSERT_TEXT(mgr->m_dirty, "m_dirty");
    ASSERT_TEXT(mgr->m_writeState == STATE_READY, "m_writeState == STATE_READY");
    ASSERT_TEXT(mgr->m_context.GetHeader().IsModificationInProgress(),
                "m_context.GetHeader().IsModificationInProgress()");
    mgr->m_dirty = false;
    while (FreeNode* node = mgr->m_pending.Head()) {
        mgr->m_pending.Unlink(node);
        mgr->m_committing.Link(node, LIST_LINK_BEFORE, nullptr);
    }

    const uint32_t dirBytes = mgr->m_directory.Bytes();
    IAllocSpace(mgr, INDEX_DIRECTORY, dirBytes, 0, CrcCompute(0, mgr->m_directory.Ptr(), dirBytes));
    if (dirBytes)
        IWrite(mgr, mgr->m_entryArray[INDEX_DIRECTORY].alloc.offset, mgr->m_directory.Ptr(), dirBytes);

    const uint32_t count = mgr->m_entryArray.Count();
    MftDescriptor descriptor;
    MemCopy(&descriptor, &mgr->m_entryArray[INDEX_DESCRIPTOR], sizeof(descriptor));
    descriptor.generation = ArchiveNextGeneration(descriptor.generation);
    descriptor.entryCount = count;
    MemCopy(&mgr->m_entryArray[INDEX_DESCRIPTOR], &descriptor, sizeof(descriptor));

    const uint32_t mftBytes = count * (uint32_t)sizeof(MftEntry);
    IAllocSpace(mgr, INDEX_MFT, mftBytes, 0, ArchiveMftChecksum(mgr->m_entryArray.Ptr(), count));
    const uint64_t mftOffset = mgr->m_entryArray[INDEX_MFT].alloc.offset;
    IWrite(mgr, mftOffset, mgr->m_entryArray.Ptr(), mftBytes);

    ArchiveHeader& header = mgr->m_context.GetHeader();
    header.mftOffset = mftOffset;
    header.mftBytes = mftBytes;
    mgr->m_writeState = STATE_MFT;
    mgr->m_flushDone = false;
    mgr->m_markerDone = false;
    mgr->m_phaseWrites = mgr->m_writesIssued;
    mgr->m_flush(mgr->m_user);
}

// Moves the commit on once everything its phase waits for has completed.
static void Advance(ArchiveMgr* mgr) {
    if (mgr->m_writesReported < mgr->m_phaseWrites)
        return;
    if (mgr->m_writeState == STATE_MFT && mgr->m_flushDone) {
        // The new directory and MFT are durable: name them.
        WriteHeaderTail(mgr);
        mgr->m_writeState = STATE_HEADER;
        mgr->m_flushDone = false;
        mgr->m_markerDone = false;
        mgr->m_phaseWrites = mgr->m_writesIssued;
        mgr->m_flush(mgr->m_user);
        mgr->m_notify(mgr->m_user);
    } else if (mgr->m_writeState == STATE_HEADER && mgr->m_flushDone && mgr->m_markerDone) {
        // The header is durable: what the change released is free now.
        ICommitReleasedSpace(mgr);
        ArchiveHeader& header = mgr->m_context.GetHeader();
        mgr->m_committedMftOffset = header.mftOffset;
        mgr->m_committedMftBytes = header.mftBytes;
        mgr->m_writeState = STATE_READY;
        if (mgr->m_dirty) {
            if (mgr->m_autoFlush)
                ArchiveMgrFlush(mgr);
        } else {
            header.flags &= ~ARCHIVE_FLAG_MODIFYING;
            WriteHeaderTail(mgr);
        }
    }
}

static void Fail(ArchiveMgr* mgr, uint32_t code, uint32_t result) {
    if (mgr->m_writeState == STATE_FAILED)
        return;
    LogMsg(LOG_SEVERE, L"Archive %s failed with error %u; changes since the last commit are not kept",
           code == NOTIFY_FILE_FLUSH ? L"flush" : L"write", result);
    mgr->m_writeState = STATE_FAILED;
    ArchiveHeader& header = mgr->m_context.GetHeader();
    header.mftOffset = mgr->m_committedMftOffset;
    header.mftBytes = mgr->m_committedMftBytes;
    header.flags |= ARCHIVE_FLAG_MODIFYING | ARCHIVE_FLAG_VERIFY;
    WriteHeaderTail(mgr);
}

void ArchiveMgrNotify(ArchiveMgr* mgr, uint32_t code, uint32_t result) {
    ASSERT(mgr);
    if (code == NOTIFY_FILE_WRITE) {
        ASSERT(mgr->m_writesOutstanding);
        --mgr->m_writesOutstanding;
        ++mgr->m_writesReported;
    }
    if (result != FILE_SUCCESS) {
        Fail(mgr, code, result);
        return;
    }
    if (mgr->m_writeState == STATE_MFT || mgr->m_writeState == STATE_HEADER) {
        if (code == NOTIFY_FILE_FLUSH)
            mgr->m_flushDone = true;
        else if (code == NOTIFY_FILE_MARKER && mgr->m_writeState == STATE_HEADER)
            mgr->m_markerDone = true;
        Advance(mgr);
    }
}

static void CommitIfReady(ArchiveMgr* mgr) {
    if (mgr->m_writeState == STATE_READY && mgr->m_autoFlush)
        ArchiveMgrFlush(mgr);
}

// ---------------------------------------------------------------------------
// Operations

uint64_t ArchiveMgrClose(ArchiveMgr* mgr) {
    ASSERT(mgr);
    const uint64_t end = mgr->m_endOfUsed;
    delete mgr;
    return end;
}

bool ArchiveMgrGetStreamInfo(ArchiveMgr* mgr, uint32_t fileId, unsigned stream, uint32_t* mftIndex,
                             uint32_t* size, uint32_t* extraBytes) {
    ASSERT(mgr);
    ASSERT(fileId != FILE_ID_UNUSED);
    *mftIndex = 0;
    if (size)
        *size = 0;
    if (extraBytes)
        *extraBytes = 0;
    const HashEntry* node = IHashFind(mgr, fileId);
    if (!node)
        return false;
    const uint32_t index = FindStreamIndex(mgr, node->mftIndex, stream);
    if (!index)
        return false;
    *mftIndex = index;
    const MftEntry& entry = mgr->m_entryArray[index];
    if (size)
        *size = entry.alloc.size;
    if (extraBytes)
        *extraBytes = entry.alloc.extraBytes;
    return true;
}

bool ArchiveMgrFindStream(ArchiveMgr* mgr, uint32_t fileId, unsigned stream, uint32_t* mftIndex) {
    return ArchiveMgrGetStreamInfo(mgr, fileId, stream, mftIndex, nullptr, nullptr);
}

void ArchiveMgrReadStream(ArchiveMgr* mgr, uint32_t mftIndex, void* buffer, uint32_t* crc) {
    ASSERT(mgr);
    const MftEntry& entry = UsedEntry(mgr, mftIndex);
    ASSERT(entry.alloc.size);
    *crc = entry.crc;
    mgr->m_readIntoActive(mgr->m_user, entry.alloc.offset, buffer, entry.alloc.size);
}

uint32_t ArchiveMgrWriteStream(ArchiveMgr* mgr, uint32_t fileId, unsigned stream, const void* data,
                               uint32_t size, uint32_t extraBytes) {
    ASSERT(mgr);
    ASSERT(fileId != FILE_ID_UNUSED);
    ASSERT(stream <= 0xFF);
    ASSERT(extraBytes <= size);
    ASSERT(extraBytes <= 0xFFFF);
    ASSERT(data || !size);
    if (!mgr->m_dirty)
        IBeginChange(mgr);
    uint32_t first;
    if (const HashEntry* node = IHashFind(mgr, fileId)) {
        first = node->mftIndex;
    } else {
        first = NewEntry(mgr, true, stream, 0);
        IAddName(mgr, fileId, first);
    }
    uint32_t index = FindStreamIndex(mgr, first, stream);
    if (!index) {
        index = NewEntry(mgr, false, stream, mgr->m_entryArray[first].alloc.nextStream);
        mgr->m_entryArray[first].alloc.nextStream = index;
    }
    IAllocSpace(mgr, index, size, extraBytes, CrcCompute(0, data, size));
    if (size)
        IWrite(mgr, mgr->m_entryArray[index].alloc.offset, data, size);
    CommitIfReady(mgr);
    return index;
}

bool ArchiveMgrDeleteFile(ArchiveMgr* mgr, uint32_t fileId) {
    ASSERT(mgr);
    ASSERT(fileId != FILE_ID_UNUSED);
    uint32_t freed;
    if (!IHashFind(mgr, fileId))
        return false;
    if (!mgr->m_dirty)
        IBeginChange(mgr);
    IRemoveName(mgr, fileId, &freed);
    if (freed)
        IFreeFile(mgr, freed);
    CommitIfReady(mgr);
    return true;
}

bool ArchiveMgrLinkFile(ArchiveMgr* mgr, uint32_t linkFileId, uint32_t existingFileId) {
    ASSERT(mgr);
    ASSERT(linkFileId != FILE_ID_UNUSED);
    ASSERT(existingFileId != FILE_ID_UNUSED);
    const HashEntry* existing = IHashFind(mgr, existingFileId);
    if (!existing)
        return false;
    if (linkFileId == existingFileId)
        return true;
    const uint32_t target = existing->mftIndex;
    if (!mgr->m_dirty)
        IBeginChange(mgr);
    uint32_t freed;
    IRemoveName(mgr, linkFileId, &freed);
    if (freed)
        IFreeFile(mgr, freed);
    IAddName(mgr, linkFileId, target);
    CommitIfReady(mgr);
    return true;
}

bool ArchiveMgrGetIdRange(ArchiveMgr* mgr, uint32_t fileId, uint32_t* lowest, uint32_t* highest) {
    ASSERT(mgr);
    ASSERT(fileId != FILE_ID_UNUSED);
    *lowest = 0;
    *highest = 0;
    const HashEntry* node = IHashFind(mgr, fileId);
    if (!node || !node->mftIndex)
        return false;
    uint32_t low = fileId;
    uint32_t high = fileId;
    for (uint32_t number = mgr->m_mftArray[node->mftIndex].head; number != NODE_NONE;) {
        const HashEntry& name = Node(mgr, number);
        if (name.fileId < low)
            low = name.fileId;
        if (name.fileId > high)
            high = name.fileId;
        number = name.nextInMft;
    }
    *lowest = low;
    *highest = high;
    return true;
}

void ArchiveMgrSetAutoFlush(ArchiveMgr* mgr, bool on) {
    ASSERT(mgr);
    mgr->m_autoFlush = on;
    if (mgr->m_dirty && mgr->m_writeState == STATE_READY)
        ArchiveMgrFlush(mgr);
}

void ArchiveMgrGetFileList(ArchiveMgr* mgr, TArray<FileListEntry>* files) {
    ASSERT(mgr);
    ASSERT(files);
    struct Named {
        uint32_t lowest;
        uint32_t highest;
        uint32_t mftIndex;
    };
    TArray<Named> named;
    for (uint32_t b = 0; b < mgr->m_buckets.Count(); ++b) {
        for (uint32_t number = mgr->m_buckets[b]; number != NODE_NONE;) {
            const HashEntry& node = Node(mgr, number);
            uint32_t low = node.fileId;
            bool highest = true;
            for (uint32_t other = mgr->m_mftArray[node.mftIndex].head; other != NODE_NONE;) {
                const HashEntry& name = Node(mgr, other);
                if (name.fileId > node.fileId) {
                    highest = false;
                    break;
                }
                if (name.fileId < low)
                    low = name.fileId;
                other = name.nextInMft;
            }
            if (highest)
                named.Add({low, node.fileId, node.mftIndex});
            number = node.nextInBucket;
        }
    }
    // Room for every stream at once: no file has more streams than the MFT
    // has entries.
    const unsigned count = files->Count();
    files->SetCount(count + mgr->m_entryArray.Count(), count);
    for (unsigned i = 0; i < named.Count(); ++i) {
        uint32_t index = named[i].mftIndex;
        for (unsigned steps = 0; index; ++steps) {
            ASSERT(steps <= mgr->m_entryArray.Count());
            const MftEntry& entry = UsedEntry(mgr, index);
            FileListEntry record = {};
            record.offset = entry.alloc.offset;
            // The trailer is counted on top of the stored size, which already
            // holds it; callers use this only to weigh progress.
            record.bytes = entry.alloc.size + entry.alloc.extraBytes;
            record.stream = entry.alloc.stream;
            record.lowestFileId = named[i].lowest;
            record.highestFileId = named[i].highest;
            files->Add(record);
            index = entry.alloc.nextStream;
        }
    }
}

void ArchiveMgrMarkDamaged(ArchiveMgr* mgr) {
    ASSERT(mgr);
    mgr->m_context.GetHeader().flags |= ARCHIVE_FLAG_VERIFY;
    if (mgr->m_writeState == STATE_READY && mgr->m_write)
        WriteHeaderTail(mgr);
}
