// Internals of the archive manager, shared by its change and commit code
// (exearchivemgr.cpp) and its open, validation and repair code
// (exearchiveopen.cpp). Nothing else includes this.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "base/rtl/btree.h"
#include "base/rtl/exe/exearchivemgr.h"
#include "base/rtl/list.h"

// A free extent in the free-space trees.
struct FreeSpace {
    uint64_t offset;
    uint64_t size;  // a whole number of blocks
};

// Released space waiting for a commit, or a spare node.
struct FreeNode {
    uint64_t offset;
    uint64_t size;
    TLink<FreeNode> link;
};

// One name (file id) of an MFT entry, in memory only. Nodes live in one
// array and link each other by their number there (32 bits, half a
// pointer on 64-bit builds: an archive of 100,000 names touches 2.4 MB of
// nodes where pointers made it 4 MB); NODE_NONE (0) ends a list, node 0
// is never handed out.
struct HashEntry {
    uint32_t prevInMft;     // NODE_NONE for the head of the entry's name list
    uint32_t nextInMft;
    uint32_t nextInBucket;  // also links m_hashUnusedList
    uint32_t fileId;
    uint32_t slot;          // directory slot
    uint32_t mftIndex;
};
static_assert(sizeof(HashEntry) == 24, "name nodes are six 32-bit words");

constexpr uint32_t NODE_NONE = 0;

// The names of one MFT index.
struct MftRef {
    uint32_t head;  // a node number, NODE_NONE without names
    uint32_t refCount;
};
static_assert(sizeof(MftRef) == 8, "two 32-bit words per MFT index");

// The in-memory header.
class ArchiveContext {
public:
    ArchiveHeader& GetHeader() { return m_header; }
    const ArchiveHeader& GetHeader() const { return m_header; }

private:
    ArchiveHeader m_header{};
};

enum : unsigned {
    STATE_READY  = 0,
    STATE_MFT    = 1,  // directory and MFT written, their flush requested
    STATE_HEADER = 2,  // header written, its flush and a marker requested
    // A write or flush failed: the header names the last committed MFT and
    // this manager commits nothing more.
    STATE_FAILED = 3,
};

constexpr uint32_t SPARE_NODES_MAX = 16;
constexpr uint32_t HASH_MIN_BUCKETS = 16;

struct ArchiveMgr {
    ArchiveMgr();
    ~ArchiveMgr();

    ArchiveContext m_context;
    uint32_t m_blockSize = ARCHIVE_DEFAULT_BLOCK_SIZE;
    uint64_t m_endOfUsed = 0;

    TArray<MftEntry> m_entryArray;
    TArray<uint32_t> m_freeIndexes;  // last in, first out

    TArray<DirectoryEntry> m_directory;
    TArray<uint32_t> m_freeSlots;    // last in, first out

    TArray<uint32_t> m_buckets;      // a power of two of chain heads (node numbers)
    uint32_t m_hashUnusedList = NODE_NONE;  // nodes given back
    // Every node by its number. Nodes past the count were allocated (they
    // are within the allocation) but never taken yet: they are handed out
    // in turn, so that memory is touched only as names arrive.
    TArray<HashEntry> m_nodes;
    uint32_t m_nodeCount = 0;        // nodes allocated (node 0 not counted)
    TArray<MftRef> m_mftArray;       // names per MFT index

    Btree m_bySize;    // FreeSpace by size, then offset
    Btree m_byOffset;  // FreeSpace by offset, then size

    LIST_DECLARE(FreeNode, link) m_pending;     // released since the last commit began
    LIST_DECLARE(FreeNode, link) m_committing;  // released before the running commit
    LIST_DECLARE(FreeNode, link) m_spare;
    uint32_t m_spareCount = 0;

    bool m_dirty = false;
    unsigned m_writeState = STATE_READY;
    bool m_autoFlush = true;

    // What the running commit still waits for.
    bool m_flushDone = false;
    bool m_markerDone = false;
    uint32_t m_writesOutstanding = 0;
    // Writes queued and writes reported, and how many had been queued when
    // the running phase queued its flush: the phase waits for those only.
    // Requests of the file run in queue order, so its flush completing
    // means they reached the disk; writes queued after it (a writer that
    // goes on during the commit) belong to the next commit and never hold
    // this one up.
    uint64_t m_writesIssued = 0;
    uint64_t m_writesReported = 0;
    uint64_t m_phaseWrites = 0;
    // The MFT that the header names on disk after the last completed commit.
    uint64_t m_committedMftOffset = 0;
    uint32_t m_committedMftBytes = 0;

    ArchiveFlushProc m_flush = nullptr;
    ArchiveReadProc m_readIntoActive = nullptr;
    ArchiveReadNowProc m_readNow = nullptr;
    ArchiveProgressProc m_progress = nullptr;
    ArchiveNotifyProc m_notify = nullptr;
    ArchiveWriteProc m_write = nullptr;
    ArchiveWriteNowProc m_writeNow = nullptr;
    void* m_user = nullptr;
};

// Shared by the open code. Contracts as in the operations they serve:
// IAllocSpace gives an entry new space (releasing its old space to the
// pending list), IReleaseSpace queues space for the next commit,
// ICommitReleasedSpace frees the committing list, IBeginChange marks a change
// (writing header bit 0 when no commit runs), ArchiveMgrFlush starts a commit
// (m_dirty, STATE_READY and header bit 0 required).
uint32_t ArchiveMgrGeneration(const ArchiveMgr* mgr);
HashEntry* IHashFind(ArchiveMgr* mgr, uint32_t fileId);
void IHashSize(ArchiveMgr* mgr);
void IHashEmpty(ArchiveMgr* mgr);
HashEntry* IHashTakeNode(ArchiveMgr* mgr);
void ILinkName(ArchiveMgr* mgr, HashEntry* node);
void IAddName(ArchiveMgr* mgr, uint32_t fileId, uint32_t mftIndex);
bool IRemoveName(ArchiveMgr* mgr, uint32_t fileId, uint32_t* freedIndex);
void IRemoveAllNames(ArchiveMgr* mgr, uint32_t mftIndex);
void IFreeFile(ArchiveMgr* mgr, uint32_t firstIndex);
void IFreeEntry(ArchiveMgr* mgr, uint32_t mftIndex);
void IReleaseSpace(ArchiveMgr* mgr, uint64_t offset, uint64_t size);
void ICommitReleasedSpace(ArchiveMgr* mgr);
void IClearFreeSpace(ArchiveMgr* mgr);
void IAllocSpace(ArchiveMgr* mgr, uint32_t mftIndex, uint32_t size, uint32_t extraBytes, uint32_t crc);
void IBeginChange(ArchiveMgr* mgr);
void ArchiveMgrFlush(ArchiveMgr* mgr);
void IEmptyDirectory(ArchiveMgr* mgr);
