// Opening an archive: loading and checking the header, MFT and directory,
// repair (stream verification and the search for the newest intact MFT) and
// creation of a new empty archive.
//
// Everything read here comes from the disk and is checked before use; sizes
// taken from the file are bounded by the file's size before anything is
// allocated for them. A read that fails is an I/O error, never invalid data:
// it ends the open with nothing written, so a transient error cannot turn
// into a re-created (emptied) archive.
#include <algorithm>
#include <vector>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/exe/exearchivemgr.h"
#include "base/rtl/exe/exearchivemgr_int.h"
#include "base/rtl/log.h"
#include "base/rtl/math.h"
#include "base/rtl/mem.h"

namespace {

enum LoadResult {
    LOAD_OK,
    LOAD_INVALID,
    LOAD_IO_ERROR,
};

constexpr uint32_t SCAN_BUFFER_BYTES = 1048576;

// Every check that finds the archive corrupt returns through here, so that
// the log names the check that failed and the place in the file it looked
// at; the repair that follows logs only that it repairs.
LoadResult CorruptAt(int line, const char* check, uint64_t offset) {
    LogMsg(LOG_DIAGNOSTIC, L"Archive check failed: %S, offset %I64u [%S(%d)]", check, offset, __FILE__,
           line);
    return LOAD_INVALID;
}
#define LOAD_CORRUPT(check, offset) CorruptAt(__LINE__, (check), (offset))

LoadResult ReadNow(ArchiveMgr* mgr, uint64_t offset, void* buffer, uint32_t bytes) {
    return mgr->m_readNow(mgr->m_user, offset, buffer, bytes) ? LOAD_OK : LOAD_IO_ERROR;
}

void Progress(ArchiveMgr* mgr, uint32_t numer, uint32_t denom) {
    if (mgr->m_progress)
        mgr->m_progress(numer, denom);
}

bool IsUsed(const MftEntry& entry) {
    return (entry.alloc.flags & FLAG_ENTRY_USED) != 0;
}

bool IsFirstStream(const MftEntry& entry) {
    return (entry.alloc.flags & (FLAG_ENTRY_USED | FLAG_FIRST_STREAM)) == (FLAG_ENTRY_USED | FLAG_FIRST_STREAM);
}

bool HasFiles(const ArchiveMgr* mgr) {
    for (uint32_t i = INDEX_FIRST_FILE; i < mgr->m_entryArray.Count(); ++i) {
        if (IsUsed(mgr->m_entryArray[i]))
            return true;
    }
    return false;
}

// Rebuilds the free space from the MFT's entries: every gap between two
// stored objects is free at once; what lies past the last one is not.
LoadResult RebuildFreeSpace(ArchiveMgr* mgr, uint32_t blockSize, uint64_t fileSize) {
    // The MFT indexes of the stored objects in order of offset. Each is
    // sorted as one 64-bit number, its block number above its index: half
    // the memory of copying the extents out, and a plain sort. Where block
    // numbers do not fit 32 bits (or an offset is not on a block, which the
    // checks before reject), the indexes are sorted by their offsets.
    const MftEntry* entries = mgr->m_entryArray.Ptr();
    const uint32_t count = mgr->m_entryArray.Count();
    const uint32_t blockShift = MathHighBitPos(blockSize);
    uint32_t stored = 0;
    bool packed = true;
    for (uint32_t i = 0; i < count; ++i) {
        const MftEntry& entry = entries[i];
        if (!entry.alloc.size)
            continue;
        ++stored;
        packed = packed && !(entry.alloc.offset & (blockSize - 1)) &&
                 (entry.alloc.offset >> blockShift) <= 0xFFFFFFFFu;
    }
    TArray<uint64_t> sorted;
    sorted.SetCount(stored, stored);
    for (uint32_t i = 0, n = 0; i < count; ++i) {
        const MftEntry& entry = entries[i];
        if (entry.alloc.size)
            sorted[n++] = packed ? (entry.alloc.offset >> blockShift) << 32 | i : i;
    }
    if (packed) {
        std::sort(sorted.Ptr(), sorted.Ptr() + stored);
    } else {
        std::sort(sorted.Ptr(), sorted.Ptr() + stored, [entries](uint64_t a, uint64_t b) {
            return entries[a].alloc.offset < entries[b].alloc.offset;
        });
    }
    IClearFreeSpace(mgr);
    mgr->m_blockSize = blockSize;
    mgr->m_endOfUsed = 0;
    uint64_t previousEnd = 0;
    for (uint32_t i = 0; i < stored; ++i) {
        const MftAlloc& entry = entries[(uint32_t)sorted[i]].alloc;
        if (entry.offset < previousEnd || !ArchiveFitsInFile(entry.offset, entry.size, fileSize))
            return LOAD_CORRUPT("stored objects overlap or pass the end of the file", entry.offset);
        const uint64_t end = entry.offset + ArchiveRoundUp(entry.size, blockSize);
        mgr->m_endOfUsed = end;
        if (entry.offset > previousEnd)
            IReleaseSpace(mgr, previousEnd, entry.offset - previousEnd);
        previousEnd = end;
    }
    while (FreeNode* node = mgr->m_pending.Head()) {
        mgr->m_pending.Unlink(node);
        mgr->m_committing.Link(node, LIST_LINK_BEFORE, nullptr);
    }
    ICommitReleasedSpace(mgr);
    return LOAD_OK;
}

// Loads and checks the MFT of bytes at offset. *generation gets the
// descriptor's generation once the descriptor has passed.
LoadResult LoadMft(ArchiveMgr* mgr, uint64_t offset, uint64_t bytes, uint64_t fileSize, uint32_t* generation) {
    const uint64_t count64 = bytes / sizeof(MftEntry);
    if (count64 * sizeof(MftEntry) != bytes || count64 < MFT_MIN_ENTRIES || bytes > 0xFFFFFFFFu ||
        !ArchiveFitsInFile(offset, bytes, fileSize))
        return LOAD_CORRUPT("MFT size", offset);
    const uint32_t count = (uint32_t)count64;
    const uint32_t blockSize = mgr->m_context.GetHeader().blockSize;

    mgr->m_freeIndexes.Truncate(0);
    mgr->m_entryArray.SetCount(MFT_MIN_ENTRIES, MFT_MIN_ENTRIES);
    const uint32_t headBytes = MFT_MIN_ENTRIES * (uint32_t)sizeof(MftEntry);
    if (ReadNow(mgr, offset, mgr->m_entryArray.Ptr(), headBytes) != LOAD_OK)
        return LOAD_IO_ERROR;

    MftDescriptor descriptor;
    MemCopy(&descriptor, &mgr->m_entryArray[INDEX_DESCRIPTOR], sizeof(descriptor));
    if (descriptor.signature != SIGNATURE || descriptor.reserved0 || descriptor.entryCount != count)
        return LOAD_CORRUPT("MFT descriptor", offset);
    *generation = descriptor.generation;

    const MftEntry& header = mgr->m_entryArray[INDEX_HEADER];
    const MftEntry& mft = mgr->m_entryArray[INDEX_MFT];
    if (!ArchiveIsFixedEntry(header) || !ArchiveIsFixedEntry(mgr->m_entryArray[INDEX_DIRECTORY]) ||
        !ArchiveIsFixedEntry(mft) || header.alloc.offset || header.alloc.size != ARCHIVE_HEADER_BYTES ||
        mft.alloc.offset != offset || mft.alloc.size != bytes)
        return LOAD_CORRUPT("MFT fixed entries", offset);

    if (count > MFT_MIN_ENTRIES) {
        mgr->m_entryArray.SetCount(count, count);
        if (ReadNow(mgr, offset + headBytes, mgr->m_entryArray.Ptr() + MFT_MIN_ENTRIES, (uint32_t)bytes - headBytes) !=
            LOAD_OK)
            return LOAD_IO_ERROR;
    }
    const MftEntry* entries = mgr->m_entryArray.Ptr();
    if (entries[INDEX_MFT].crc != ArchiveMftChecksum(entries, count))
        return LOAD_CORRUPT("MFT checksum", offset);

    for (uint32_t i = 0; i < count; ++i) {
        const MftEntry& entry = entries[i];
        if (entry.alloc.size &&
            ((entry.alloc.offset & (blockSize - 1)) || !ArchiveFitsInFile(entry.alloc.offset, entry.alloc.size, fileSize)))
            return LOAD_CORRUPT("MFT entry unaligned or past the end of the file", offset + (uint64_t)i * sizeof(MftEntry));
        // A trailer longer than the stored bytes would make every reader of
        // the stream compute a negative content size.
        if (i >= INDEX_FIRST_FILE && (entry.alloc.flags & FLAG_ENTRY_USED) && entry.alloc.extraBytes > entry.alloc.size)
            return LOAD_CORRUPT("MFT entry trailer longer than its stream", offset + (uint64_t)i * sizeof(MftEntry));
    }

    // Chains: every link in range, to a used entry that is not a first
    // stream and that no other link reaches, and no cycle. The manager frees
    // files by walking these chains, so a shared or dangling link would make
    // it free one entry twice.
    TArray<uint8_t> reached(count);
    reached.Zero(0, count);
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i) {
        const MftEntry& entry = entries[i];
        if (!IsUsed(entry)) {
            mgr->m_freeIndexes.Add(i);
            continue;
        }
        const uint32_t next = entry.alloc.nextStream;
        if (!next)
            continue;
        if (next < INDEX_FIRST_FILE || next >= count || !IsUsed(entries[next]) ||
            (entries[next].alloc.flags & FLAG_FIRST_STREAM) || reached[next])
            return LOAD_CORRUPT("MFT stream link", offset + (uint64_t)i * sizeof(MftEntry));
        reached[next] = 1;
    }
    for (uint32_t i = INDEX_FIRST_FILE; i < count; ++i) {
        if (!IsUsed(entries[i]))
            continue;
        uint32_t slow = i;
        unsigned step = 0;
        for (uint32_t next = entries[i].alloc.nextStream; next; next = entries[next].alloc.nextStream) {
            if (next < INDEX_FIRST_FILE || next >= count || next == slow)
                return LOAD_CORRUPT("MFT stream chain loops", offset + (uint64_t)i * sizeof(MftEntry));
            if (++step % 2 == 0)
                slow = entries[slow].alloc.nextStream;
        }
    }
    return RebuildFreeSpace(mgr, blockSize, fileSize);
}

// Loads the directory stored at (offset, bytes) and matches its names with
// the MFT's files.
LoadResult LoadDirectory(ArchiveMgr* mgr, uint64_t offset, uint32_t bytes, uint32_t crc) {
    IHashEmpty(mgr);
    if (bytes % sizeof(DirectoryEntry))
        return LOAD_CORRUPT("directory size", offset);
    const uint32_t slots = bytes / (uint32_t)sizeof(DirectoryEntry);
    mgr->m_directory.SetCount(slots, slots);
    if (ReadNow(mgr, offset, mgr->m_directory.Ptr(), bytes) != LOAD_OK)
        return LOAD_IO_ERROR;
    if (CrcCompute(0, mgr->m_directory.Ptr(), bytes) != crc)
        return LOAD_CORRUPT("directory checksum", offset);

    // Names of indexes that the MFT does not have are dropped here, so that
    // nothing is sized or indexed by a number taken from the directory.
    const uint32_t count = mgr->m_entryArray.Count();
    for (uint32_t slot = 0; slot < slots; ++slot) {
        DirectoryEntry& entry = mgr->m_directory[slot];
        if (entry.fileId != FILE_ID_UNUSED && entry.mftIndex >= count) {
            LogMsg(LOG_DIAGNOSTIC, L"Entry %u exists in directory but not mft", entry.mftIndex);
            entry = {FILE_ID_UNUSED, 0};
        }
        if (entry.fileId == FILE_ID_UNUSED)
            mgr->m_freeSlots.Add(slot);
    }

    IHashSize(mgr);
    mgr->m_mftArray.SetCount(count, count);
    mgr->m_mftArray.Zero(0, count);
    for (uint32_t slot = 0; slot < slots; ++slot) {
        const DirectoryEntry entry = mgr->m_directory[slot];
        if (entry.fileId == FILE_ID_UNUSED || (int32_t)entry.mftIndex <= 0)
            continue;
        if (IHashFind(mgr, entry.fileId)) {
            // A second slot of one id cannot be told right from the first;
            // dropping it keeps every file the first names and the rest of
            // this commit, where rejecting the directory would fall back to
            // an older commit.
            LogMsg(LOG_DIAGNOSTIC, L"File id 0x%x named twice in directory; slot %u dropped", entry.fileId, slot);
            mgr->m_directory[slot] = {FILE_ID_UNUSED, 0};
            mgr->m_freeSlots.Add(slot);
            continue;
        }
        HashEntry* node = IHashTakeNode(mgr);
        node->fileId = entry.fileId;
        node->slot = slot;
        node->mftIndex = entry.mftIndex;
        ILinkName(mgr, node);
    }

    for (uint32_t index = 1; index < count; ++index) {
        const bool named = mgr->m_mftArray[index].refCount != 0;
        const bool file = index >= INDEX_FIRST_FILE && index < mgr->m_entryArray.Count() &&
                          IsFirstStream(mgr->m_entryArray[index]);
        if (named && !file) {
            LogMsg(LOG_DIAGNOSTIC, L"Entry %u exists in directory but not mft", index);
            IRemoveAllNames(mgr, index);
        } else if (file && !named) {
            LogMsg(LOG_DIAGNOSTIC, L"Entry %u exists in mft but not directory", index);
            IFreeFile(mgr, index);
        }
    }
    return LOAD_OK;
}

// Loads an MFT and, when it holds files, the directory it names.
LoadResult LoadMftAndDirectory(ArchiveMgr* mgr, uint64_t offset, uint64_t bytes, uint64_t fileSize,
                               uint32_t* generation) {
    const LoadResult result = LoadMft(mgr, offset, bytes, fileSize, generation);
    if (result != LOAD_OK)
        return result;
    if (!HasFiles(mgr)) {
        IEmptyDirectory(mgr);
        return LOAD_OK;
    }
    const MftEntry& directory = mgr->m_entryArray[INDEX_DIRECTORY];
    if (!directory.alloc.size || directory.alloc.extraBytes)
        return LOAD_CORRUPT("directory entry of the MFT", offset + INDEX_DIRECTORY * sizeof(MftEntry));
    return LoadDirectory(mgr, directory.alloc.offset, directory.alloc.size, directory.crc);
}

// Frees the file that holds a damaged entry, with all its names.
void FreeDamaged(ArchiveMgr* mgr, uint32_t index) {
    uint32_t first = index;
    for (uint32_t guard = 0; !(mgr->m_entryArray[first].alloc.flags & FLAG_FIRST_STREAM) &&
                             guard < mgr->m_entryArray.Count();
         ++guard) {
        uint32_t previous = 0;
        for (uint32_t i = INDEX_FIRST_FILE; i < mgr->m_entryArray.Count(); ++i) {
            if (IsUsed(mgr->m_entryArray[i]) && mgr->m_entryArray[i].alloc.nextStream == first)
                previous = i;
        }
        if (!previous)
            break;
        first = previous;
    }
    if (mgr->m_entryArray[first].alloc.flags & FLAG_FIRST_STREAM)
        IRemoveAllNames(mgr, first);
    IFreeFile(mgr, first);
}

// headerLost: the header failed its checks, so the MFT must be searched for
// and, once found, a new header naming it is written (writable archives).
// The CRC-32 of a stream's stored bytes read through buffer.
LoadResult StreamCrc(ArchiveMgr* mgr, uint8_t* buffer, uint64_t fileSize, const MftEntry& entry, uint32_t* crc) {
    *crc = 0;
    if (!entry.alloc.size || !ArchiveFitsInFile(entry.alloc.offset, entry.alloc.size, fileSize))
        return LOAD_OK;
    for (uint32_t done = 0; done < entry.alloc.size;) {
        const uint32_t piece = std::min<uint32_t>(SCAN_BUFFER_BYTES, entry.alloc.size - done);
        const LoadResult result = ReadNow(mgr, entry.alloc.offset + done, buffer, piece);
        if (result != LOAD_OK)
            return result;
        *crc = CrcCompute(*crc, buffer, piece);
        done += piece;
    }
    return LOAD_OK;
}

// Whether every used stream of the loaded MFT reads back with its CRC.
LoadResult CheckStreams(ArchiveMgr* mgr, uint8_t* buffer, uint64_t fileSize, bool* intact) {
    *intact = true;
    for (uint32_t index = INDEX_FIRST_FILE; index < mgr->m_entryArray.Count(); ++index) {
        const MftEntry entry = mgr->m_entryArray[index];
        if (!IsUsed(entry))
            continue;
        uint32_t crc = 0;
        const LoadResult result = StreamCrc(mgr, buffer, fileSize, entry, &crc);
        if (result != LOAD_OK)
            return result;
        if (crc != entry.crc) {
            *intact = false;
            return LOAD_OK;
        }
    }
    return LOAD_OK;
}

LoadResult Repair(ArchiveMgr* mgr, bool loaded, bool writable, uint64_t fileSize, bool headerLost) {
    LogMsg(LOG_WARNING, L"Repairing corrupt archive");
    // Reads never go past the end of the file, so a small file needs no
    // more than its size.
    const size_t bufferBytes = (size_t)std::min<uint64_t>(SCAN_BUFFER_BYTES, std::max<uint64_t>(fileSize, 1));
    uint8_t* buffer = (uint8_t*)MEM_ALLOC(bufferBytes, 0);
    const uint64_t mebibytes = (fileSize + SCAN_BUFFER_BYTES - 1) / SCAN_BUFFER_BYTES;
    const uint32_t denomScanMft = loaded ? 0 : (uint32_t)mebibytes;
    const uint32_t denomScanFiles = mebibytes < 10 ? 10 : (uint32_t)mebibytes;
    const uint32_t denom = denomScanMft + denomScanFiles;
    uint32_t numer = 0;
    LoadResult result = LOAD_OK;

    if (!loaded) {
        // Every MFT in the file that loads is a candidate. The newest one whose
        // streams all read back intact wins: a newer one whose commit was cut
        // short by a power loss (its header never became durable, its stream
        // bytes partly lost) must not cost the files of the last commit that
        // completed. Only when none is intact does the newest one stand, less
        // its damaged files.
        const uint32_t blockSize = mgr->m_context.GetHeader().blockSize;
        struct Candidate {
            uint64_t offset;
            uint64_t bytes;
            uint32_t generation;
        };
        std::vector<Candidate> candidates;
        for (uint64_t window = 0; window < fileSize && result == LOAD_OK; window += SCAN_BUFFER_BYTES) {
            Progress(mgr, numer, denom);
            ++numer;
            const uint32_t length = (uint32_t)std::min<uint64_t>(SCAN_BUFFER_BYTES, fileSize - window);
            result = ReadNow(mgr, window, buffer, length);
            for (uint32_t pos = 0; result == LOAD_OK && pos < length && length - pos >= sizeof(MftDescriptor);
                 pos += blockSize) {
                MftDescriptor descriptor;
                MemCopy(&descriptor, buffer + pos, sizeof(descriptor));
                if (!ArchiveLooksLikeDescriptor(descriptor))
                    continue;
                const uint64_t bytes = (uint64_t)descriptor.entryCount * sizeof(MftEntry);
                uint32_t generation = 0;
                const LoadResult candidate = LoadMftAndDirectory(mgr, window + pos, bytes, fileSize, &generation);
                if (candidate == LOAD_IO_ERROR) {
                    result = LOAD_IO_ERROR;
                    break;
                }
                if (candidate == LOAD_OK)
                    candidates.push_back({window + pos, bytes, generation});
            }
        }
        if (result == LOAD_OK && candidates.empty())
            result = LOAD_CORRUPT("no valid MFT found in the file", 0);
        // Newest first (generations wrap, so by the archive's own order).
        std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return ArchiveGenerationIsNewer(a.generation, b.generation);
        });
        bool chosen = false;
        for (size_t i = 0; result == LOAD_OK && i < candidates.size() && !chosen; ++i) {
            uint32_t generation;
            result = LoadMftAndDirectory(mgr, candidates[i].offset, candidates[i].bytes, fileSize, &generation);
            if (result == LOAD_OK)
                result = CheckStreams(mgr, buffer, fileSize, &chosen);
        }
        if (result == LOAD_OK && !chosen) {
            uint32_t generation;
            result = LoadMftAndDirectory(mgr, candidates[0].offset, candidates[0].bytes, fileSize, &generation);
        }
    }

    // Verify every stream; a damaged one costs its whole file.
    const uint32_t count = mgr->m_entryArray.Count();
    uint32_t steps = 0;
    for (uint32_t index = INDEX_FIRST_FILE; result == LOAD_OK && index < mgr->m_entryArray.Count(); ++index) {
        if ((uint64_t)index * 65536 / count >= (uint64_t)steps * 65536 / denomScanFiles) {
            Progress(mgr, numer, denom);
            ++numer;
            ++steps;
        }
        const MftEntry entry = mgr->m_entryArray[index];
        if (!IsUsed(entry))
            continue;
        uint32_t crc = 0;
        result = StreamCrc(mgr, buffer, fileSize, entry, &crc);
        if (result == LOAD_OK && crc != entry.crc)
            FreeDamaged(mgr, index);
    }
    MemFree(buffer);
    if (result != LOAD_OK)
        return result;
    Progress(mgr, denom, denom);
    if (headerLost) {
        const MftEntry& mft = mgr->m_entryArray[INDEX_MFT];
        ArchiveHeader& header = mgr->m_context.GetHeader();
        header = ArchiveHeader{};
        header.signature = ARCHIVE_SIGNATURE;
        header.headerBytes = ARCHIVE_HEADER_BYTES;
        header.blockSize = mgr->m_blockSize;
        header.headerCrc = ArchiveHeaderCrc(header);
        header.mftOffset = mft.alloc.offset;
        header.mftBytes = mft.alloc.size;
        mgr->m_committedMftOffset = header.mftOffset;
        mgr->m_committedMftBytes = header.mftBytes;
        if (writable && !mgr->m_writeNow(mgr->m_user, 0, &header, sizeof(header)))
            return LOAD_IO_ERROR;
    }
    if (writable) {
        IBeginChange(mgr);
        ArchiveMgrFlush(mgr);
    }
    return LOAD_OK;
}

LoadResult Load(ArchiveMgr* mgr, uint64_t fileSize, bool writable) {
    if (fileSize < ARCHIVE_HEADER_BYTES)
        return LOAD_CORRUPT("file shorter than the header", fileSize);
    ArchiveHeader& header = mgr->m_context.GetHeader();
    if (ReadNow(mgr, 0, &header, sizeof(header)) != LOAD_OK) {
        header = ArchiveHeader{};
        header.blockSize = ARCHIVE_DEFAULT_BLOCK_SIZE;
        return LOAD_IO_ERROR;
    }
    if (!ArchiveHeaderIsValid(header)) {
        // Bytes 0..15 are written once and never again, so a bad header is
        // damage, not an unfinished change; the MFTs it named may all be
        // intact. The search finds the newest of them; only a file that holds
        // none is treated as holding no archive.
        CorruptAt(__LINE__, "header", 0);
        header = ArchiveHeader{};
        header.blockSize = ARCHIVE_DEFAULT_BLOCK_SIZE;
        mgr->m_committedMftOffset = 0;
        mgr->m_committedMftBytes = 0;
        const LoadResult result = Repair(mgr, false, writable, fileSize, true);
        if (result != LOAD_OK)
            header.blockSize = ARCHIVE_DEFAULT_BLOCK_SIZE;
        return result;
    }
    const bool verify = !ArchiveFitsInFile(header.mftOffset, header.mftBytes, fileSize) ||
                        (header.flags & ARCHIVE_FLAG_VERIFY);
    header.flags &= ~(ARCHIVE_FLAG_MODIFYING | ARCHIVE_FLAG_VERIFY);
    mgr->m_committedMftOffset = header.mftOffset;
    mgr->m_committedMftBytes = header.mftBytes;

    bool loaded = false;
    if (header.mftBytes) {
        uint32_t generation;
        const LoadResult result = LoadMftAndDirectory(mgr, header.mftOffset, header.mftBytes, fileSize, &generation);
        if (result == LOAD_IO_ERROR)
            return result;
        loaded = result == LOAD_OK;
    }
    if (loaded && !verify)
        return LOAD_OK;
    return Repair(mgr, loaded, writable, fileSize, false);
}

// Writes a new empty archive over the file.
LoadResult Create(ArchiveMgr* mgr) {
    ArchiveHeader& header = mgr->m_context.GetHeader();
    mgr->m_freeIndexes.Truncate(0);
    mgr->m_entryArray.SetCount(MFT_MIN_ENTRIES, MFT_MIN_ENTRIES);
    mgr->m_entryArray.Zero(0, MFT_MIN_ENTRIES);
    const MftDescriptor descriptor = {SIGNATURE, 0, 0, MFT_MIN_ENTRIES, {0, 0}};
    MemCopy(&mgr->m_entryArray[INDEX_DESCRIPTOR], &descriptor, sizeof(descriptor));
    for (uint32_t index : {INDEX_HEADER, INDEX_MFT, INDEX_DIRECTORY})
        mgr->m_entryArray[index].alloc.flags = FLAG_ENTRY_USED | FLAG_FIRST_STREAM;
    RebuildFreeSpace(mgr, ARCHIVE_DEFAULT_BLOCK_SIZE, 0);

    header = ArchiveHeader{};
    header.signature = ARCHIVE_SIGNATURE;
    header.headerBytes = ARCHIVE_HEADER_BYTES;
    header.blockSize = ARCHIVE_DEFAULT_BLOCK_SIZE;
    header.headerCrc = ArchiveHeaderCrc(header);
    header.flags = ARCHIVE_FLAG_MODIFYING;
    mgr->m_committedMftOffset = 0;
    mgr->m_committedMftBytes = 0;

    IAllocSpace(mgr, INDEX_HEADER, ARCHIVE_HEADER_BYTES, 0, 0);
    if (!mgr->m_writeNow(mgr->m_user, 0, &header, sizeof(header)))
        return LOAD_IO_ERROR;
    IEmptyDirectory(mgr);
    mgr->m_dirty = true;
    ArchiveMgrFlush(mgr);
    return LOAD_OK;
}

}  // namespace

ArchiveMgr* ArchiveMgrOpen(uint64_t fileSize, bool createWhenInvalid, const ArchiveOwner& owner,
                           ArchiveOpenError* error) {
    ASSERT(owner.readIntoActive);
    ASSERT(owner.readNow);
    ASSERT(!createWhenInvalid || (owner.flush && owner.notify && owner.write && owner.writeNow));
    ArchiveMgr* mgr = new ArchiveMgr();
    mgr->m_flush = owner.flush;
    mgr->m_readIntoActive = owner.readIntoActive;
    mgr->m_readNow = owner.readNow;
    mgr->m_progress = owner.progress;
    mgr->m_notify = owner.notify;
    mgr->m_write = owner.write;
    mgr->m_writeNow = owner.writeNow;
    mgr->m_user = owner.user;

    LoadResult result = Load(mgr, fileSize, createWhenInvalid);
    if (result == LOAD_INVALID && createWhenInvalid)
        result = Create(mgr);
    if (error)
        *error = result == LOAD_OK ? ARCHIVE_OPEN_OK : result == LOAD_IO_ERROR ? ARCHIVE_OPEN_IO_ERROR : ARCHIVE_OPEN_INVALID;
    if (result != LOAD_OK) {
        delete mgr;
        return nullptr;
    }
    return mgr;
}
