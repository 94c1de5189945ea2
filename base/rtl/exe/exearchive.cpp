// Archive files and their streams: the archive manager bound to a disk file
// of the file table, with open streams read into the table's buffers on the
// exe API's workers, checked by CRC-32 and expanded when stored compressed.
//
// An archive record (CArchiveFile) owns the manager and hands it the owner
// procedures; every request it issues names the record as its target, so
// the record counts it (IoBegin) and the completion reaches the manager
// through OnNotify. A stream record (CStreamFile) is shared by every opener
// of one stream and is the owner of the reads and writes of its buffers.
//
// A stream record is in its archive's stream table, keyed by its MFT index,
// only while it is open. After its last close the requests still in flight
// may hold it for a while, and meanwhile its file id may be deleted and the
// freed MFT index given to another stream; were it still in the table, that
// stream's opens and closes would find it in place of their own record.
//
// Everything runs under the file-table lock. Waits for a read (a lock, a
// read during open) release it, so the entry points that wait take it once
// and must not be called with it held.
#include "base/rtl/exe/exearchive.h"

#include <algorithm>
#include <new>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/exe/exearchivemgr_int.h"
#include "base/rtl/exe/exearchivetrailer.h"
#include "base/rtl/exe/filetable.h"
#include "base/rtl/hash.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

// Contents smaller than this are not worth a compression attempt: the
// trailer alone is 8 bytes.
constexpr uint32_t COMPRESS_MIN_BYTES = 16;
// The queued-I/O bound while a copy runs.
constexpr uint64_t COPY_THROTTLE_BYTES = 0x4000000;
constexpr unsigned STREAM_TABLE_SLOTS = 8;
// The largest piece of a synchronous read of the open (see ProcReadNow).
constexpr uint32_t READ_NOW_PIECE_BYTES = 256 * 1024;
// Stream contents are gathered into writes of up to WRITE_GATHER_BYTES each
// (see CArchiveFile::WriteStreamData): one request to the workers in place
// of one per stream. New streams take the best-fitting free space, so
// consecutive ones may land in a few different holes: up to
// WRITE_GATHER_RUNS runs are gathered at once. A run's whole block stays
// below 64 KiB, a size heaps serve from their free lists. A content larger
// than WRITE_GATHER_PIECE_MAX_BYTES is written from its own buffer. A run's
// buffer starts at WRITE_GATHER_FIRST_BYTES (or the first piece's size) and
// doubles as the run grows, so a lone small write holds a small buffer
// until it is issued, not a whole run's.
constexpr uint32_t WRITE_GATHER_BYTES = 64 * 1024 - 256;
constexpr uint32_t WRITE_GATHER_FIRST_BYTES = 4 * 1024;
constexpr unsigned WRITE_GATHER_RUNS = 8;
constexpr uint32_t WRITE_GATHER_PIECE_MAX_BYTES = 16 * 1024;

class CArchiveFile;

// One open stream of an archive, keyed by its MFT index.
class CStreamFile final : public CHandleObject, public THashKeyVal<uint32_t> {
public:
    CStreamFile(CArchiveFile* archive, uint32_t fileId, uint32_t stream);
    ~CStreamFile() override;

    uint32_t GetUniqueStreamId() const { return GetValue(); }

    bool m_set = false;  // it has its MFT index (and was entered in the stream table)
    bool m_expanding = false;  // a locker expands the buffer outside the lock
    unsigned m_openCount = 0;  // opens not closed yet; none: out of the stream table
    CArchiveFile* const m_archive;  // referenced
    const uint32_t fileId;
    const uint32_t stream;
    CFileBuffer* buffer = nullptr;  // referenced
    THashLink<CStreamFile> m_link;
};

// Stream contents gathered for one write: bytes from offset on disk, the
// buffer's m_requests counting the manager's writes in it.
struct GatherRun {
    CFileBuffer* buffer = nullptr;
    uint64_t offset = 0;
    uint32_t bytes = 0;
};

class CArchiveFile final : public CFileRecord {
public:
    CArchiveFile(const wchar_t* path, ExeFile* conn, uint32_t openError, uint64_t time, bool writable)
        : CFileRecord(path, FILE_KIND_ARCHIVE, conn, openError, time), writable(writable) {
        m_hashTable.Init(HASH_LINK_OFFSET(CStreamFile, m_link), STREAM_TABLE_SLOTS);
    }
    ~CArchiveFile() override;

    void OnNotify(uint32_t code, uint32_t result) override {
        if (m_archiveMgr) {
            ArchiveMgrNotify(m_archiveMgr, code, result);
        } else if (m_opening) {
            // A request of the open completed before the manager was
            // handed over: it is told once the open returns.
            m_earlyNotifies.push_back({code, result});
        }
        IoEnd();
    }

    CStreamFile* FindOpen(uint32_t mftIndex) { return HashFind32(m_hashTable, mftIndex); }

    // Writes a stream's stored bytes at offset: appended to a gathered run
    // that it continues on disk, else they start a run of their own (or,
    // when large, are written at once).
    void WriteStreamData(uint64_t offset, const void* data, uint32_t bytes);
    // Issues the gathered runs, if any. Every other request of the file is
    // issued after them, so the disk sees each write after those the
    // manager made before it; the runs themselves hold stream contents in
    // space no other write touches before the next commit, so their order
    // among each other does not matter.
    void IssueGathered();
    // Issues one run as one write; its buffer stands for m_requests writes.
    void IssueRun(GatherRun* run);

    ArchiveMgr* m_archiveMgr = nullptr;
    CStreamFile* m_activeFile = nullptr;
    // The expected CRC of the active stream's read (the manager sets it
    // before it asks for the read): the completion checks the bytes before
    // it takes the lock, so the read must carry it from the start.
    uint32_t m_activeCrc = 0;
    // The stored bytes a copy is writing (they are gathered like a stream's).
    const void* m_copyData = nullptr;
    // Stream contents not issued yet.
    GatherRun m_runs[WRITE_GATHER_RUNS];
    const bool writable;
    bool modified = false;
    uint32_t m_readNowError = FILE_SUCCESS;  // the first failed read during open
    // In the table while the manager is being opened: another open of the
    // path waits for the outcome (ExeFileWaitChange) instead of opening the
    // disk file a second time.
    bool m_opening = false;
    std::vector<std::pair<uint32_t, uint32_t>> m_earlyNotifies;  // (code, result)
    THash<CStreamFile, THashKeyVal<uint32_t>> m_hashTable{HASH_LARGE_MAX_SLOTS};
};

CStreamFile::CStreamFile(CArchiveFile* archive, uint32_t fileId, uint32_t stream)
    : m_archive(archive), fileId(fileId), stream(stream) {
    archive->IncRef();
}

CStreamFile::~CStreamFile() {
    CFileTableLock lock;
    m_link.Unlink();
    if (buffer)
        buffer->DecRef();
    m_archive->DecRef();
}

CArchiveFile::~CArchiveFile() {
    if (m_hashTable.Head()) {
        TArray<char> text;
        for (CStreamFile* file = m_hashTable.Head(); file; file = m_hashTable.Next(file))
            StrPrintfAppendA(&text, "File 0x%x:0x%x\r\n", file->fileId, file->stream);
        text.Add(0);
        ErrAddReportSection("Open files", text.Ptr());
        ASSERT_TEXT(!m_hashTable.Head(), "!m_hashTable.Head()");
    }
    for (GatherRun& run : m_runs) {
        if (!run.buffer)
            continue;
        // Nothing of the file is in flight any more (each request holds the
        // record): written here, the bytes still land after every earlier
        // write.
        ExeFileGetIo().write(m_conn, run.buffer->Data(), run.offset, run.bytes, FILE_IO_IMMEDIATE, 0);
        run.buffer->DecRef();
        run.buffer = nullptr;
    }
    uint64_t size = IO_FILE_DONT_TRUNCATE;
    if (m_archiveMgr) {
        const uint64_t endOfUsed = ArchiveMgrClose(m_archiveMgr);
        m_archiveMgr = nullptr;
        if (modified)
            size = endOfUsed;
    }
    ExeFileGetIo().close(m_conn, size);
    m_conn = nullptr;
}

void CArchiveFile::IssueRun(GatherRun* run) {
    CFileBuffer* buffer = run->buffer;
    run->buffer = nullptr;
    for (uint32_t i = 0; i < buffer->m_requests; ++i)
        IoBegin();
    buffer->SetSize(run->bytes, 0);
    buffer->StartWrite(this, this, this, run->offset, run->bytes);
    buffer->DecRef();
}

void CArchiveFile::IssueGathered() {
    for (GatherRun& run : m_runs) {
        if (run.buffer)
            IssueRun(&run);
    }
}

void CArchiveFile::WriteStreamData(uint64_t offset, const void* data, uint32_t bytes) {
    GatherRun* freeRun = nullptr;
    GatherRun* fullest = &m_runs[0];
    for (GatherRun& run : m_runs) {
        if (!run.buffer) {
            freeRun = freeRun ? freeRun : &run;
            continue;
        }
        if (run.bytes > fullest->bytes)
            fullest = &run;
        // The bytes may start right after the run or at the next block
        // boundary: the gap is then the unused end of the last block of the
        // run's last stream, whose space runs to that boundary.
        const uint64_t end = run.offset + run.bytes;
        if ((offset == end || offset == ArchiveRoundUp(end, m_archiveMgr->m_blockSize)) &&
            offset - end + bytes <= WRITE_GATHER_BYTES - run.bytes) {
            const uint32_t gap = (uint32_t)(offset - end);
            const uint32_t need = run.bytes + gap + bytes;
            if (need > run.buffer->m_allocBytes) {
                const uint32_t grown = std::min(WRITE_GATHER_BYTES, std::max(need, run.buffer->m_allocBytes * 2));
                CFileBuffer* larger = CFileBuffer::Create(grown);
                MemCopy(larger->Data(), run.buffer->Data(), run.bytes);
                larger->m_requests = run.buffer->m_requests;
                run.buffer->DecRef();
                run.buffer = larger;
            }
            MemZero(run.buffer->Data() + run.bytes, gap);
            MemCopy(run.buffer->Data() + run.bytes + gap, data, bytes);
            run.bytes += gap + bytes;
            ++run.buffer->m_requests;
            return;
        }
    }
    if (bytes > WRITE_GATHER_PIECE_MAX_BYTES) {
        IoBegin();
        CStreamFile* active = m_activeFile;
        if (active && active->buffer->Data() == data) {
            active->buffer->StartWrite(this, active, this, offset, bytes);
        } else {
            CFileBuffer* copy = CFileBuffer::CreateCopy(data, bytes);
            copy->StartWrite(this, this, this, offset, bytes);
            copy->DecRef();
        }
        return;
    }
    if (!freeRun) {
        // Every run is taken: the fullest goes to the disk.
        IssueRun(fullest);
        freeRun = fullest;
    }
    freeRun->buffer = CFileBuffer::Create(std::max(bytes, WRITE_GATHER_FIRST_BYTES));
    MemCopy(freeRun->buffer->Data(), data, bytes);
    freeRun->offset = offset;
    freeRun->bytes = bytes;
}

CArchiveFile* AsArchive(CFileRecord* record) {
    ASSERT(record);
    ASSERT(record->kind == FILE_KIND_ARCHIVE);
    return static_cast<CArchiveFile*>(record);
}

// ---------------------------------------------------------------------------
// The owner procedures.

void ProcFlush(void* user) {
    auto* archive = static_cast<CArchiveFile*>(user);
    archive->IssueGathered();
    archive->IoBegin();
    ExeFileGetIo().flush(archive->m_conn, 1, IO_FILE_DONT_TRUNCATE, archive->Id());
}

void ProcReadIntoActive(void* user, uint64_t offset, void* data, uint32_t bytes) {
    auto* archive = static_cast<CArchiveFile*>(user);
    ASSERT_TEXT(archive->m_activeFile && (archive->m_activeFile->buffer->Data() == data),
                "archive->m_activeFile && (archive->m_activeFile->buffer == fileBuffer)");
    archive->IssueGathered();
    archive->m_activeFile->buffer->StartRead(archive, archive->m_activeFile, offset, bytes, archive->m_activeCrc);
}

// A read that completes before returning, with its result: a queued read
// into a buffer of the table that is waited for (the workers report errors;
// a read made at once on this thread could not).
bool ProcReadNow(void* user, uint64_t offset, void* data, uint32_t bytes) {
    auto* archive = static_cast<CArchiveFile*>(user);
    if (!bytes)
        return true;
    archive->IssueGathered();
    // Large reads (the MFT and directory of a big archive) go in pieces
    // through one buffer of READ_NOW_PIECE_BYTES: a buffer of the whole size
    // would be fresh memory every time, each of its pages faulted in once by
    // the read and once more by the copy.
    const uint32_t pieceMax = std::min(bytes, READ_NOW_PIECE_BYTES);
    CFileBuffer* buffer = CFileBuffer::Create(pieceMax);
    bool ok = true;
    for (uint32_t done = 0; ok && done < bytes;) {
        const uint32_t piece = std::min(pieceMax, bytes - done);
        buffer->SetSize(piece, 0);
        buffer->StartRead(archive, archive, offset + done, piece, 0);
        buffer->Lock();
        ok = !buffer->error;
        if (ok) {
            MemCopy(static_cast<uint8_t*>(data) + done, buffer->Data(), piece);
            done += piece;
        } else if (archive->m_readNowError == FILE_SUCCESS) {
            archive->m_readNowError = buffer->m_ioResult != FILE_SUCCESS ? buffer->m_ioResult : FILE_ERROR_ACCESS;
        }
        buffer->Unlock();
    }
    buffer->DecRef();
    return ok;
}

void ProcNotify(void* user) {
    auto* archive = static_cast<CArchiveFile*>(user);
    archive->IssueGathered();
    archive->IoBegin();
    ExeFileGetIo().queueNotify(archive->m_conn, 1, archive->Id());
}

void ProcWrite(void* user, uint64_t offset, const void* data, uint32_t bytes) {
    auto* archive = static_cast<CArchiveFile*>(user);
    CStreamFile* active = archive->m_activeFile;
    if ((active && active->buffer->Data() == data) || (archive->m_copyData && archive->m_copyData == data)) {
        archive->WriteStreamData(offset, data, bytes);
        return;
    }
    archive->IssueGathered();
    archive->IoBegin();
    CFileBuffer* copy = CFileBuffer::CreateCopy(data, bytes);
    copy->StartWrite(archive, archive, archive, offset, bytes);
    copy->DecRef();
}

// Used only while a new archive is written over the file during open, when
// nothing else of the file is queued.
bool ProcWriteNow(void* user, uint64_t offset, const void* data, uint32_t bytes) {
    auto* archive = static_cast<CArchiveFile*>(user);
    archive->IssueGathered();
    ExeFileGetIo().write(archive->m_conn, data, offset, bytes, FILE_IO_IMMEDIATE, 0);
    return true;
}

// ---------------------------------------------------------------------------
// Streams.

// The open record of a stream, or null.
CStreamFile* FindStreamRecord(CArchiveFile* archive, uint32_t fileId, uint32_t stream) {
    uint32_t mftIndex = 0;
    if (ArchiveMgrFindStream(archive->m_archiveMgr, fileId, stream, &mftIndex))
        return archive->FindOpen(mftIndex);
    return nullptr;
}

// The record of an open stream, also when its file id was deleted meanwhile.
CStreamFile* FindOpenedRecord(CArchiveFile* archive, uint32_t fileId, uint32_t stream) {
    if (CStreamFile* file = FindStreamRecord(archive, fileId, stream))
        return file;
    for (CStreamFile* file = archive->m_hashTable.Head(); file; file = archive->m_hashTable.Next(file)) {
        if (file->fileId == fileId && file->stream == stream)
            return file;
    }
    return nullptr;
}

// An empty buffer with its error set: a stream that cannot be read.
CFileBuffer* CreateFailedBuffer() {
    CFileBuffer* buffer = CFileBuffer::Create(0);
    buffer->error = true;
    return buffer;
}

// Takes one open of a record: a reference to it and one to its archive.
void OpenRecord(CStreamFile* file) {
    ++file->m_openCount;
    file->IncRef();
    file->m_archive->IncRef();
}

// Opens a stream for reading (the read starts at once). Each success is one
// open of the record (OpenRecord).
bool OpenForRead(CArchiveFile* archive, uint32_t fileId, uint32_t stream) {
    uint32_t mftIndex = 0, size = 0, extraBytes = 0;
    if (!ArchiveMgrGetStreamInfo(archive->m_archiveMgr, fileId, stream, &mftIndex, &size, &extraBytes))
        return false;
    if (CStreamFile* file = archive->FindOpen(mftIndex)) {
        OpenRecord(file);
        return true;
    }
    CStreamFile* file = new CStreamFile(archive, fileId, stream);
    file->SetValue(mftIndex);
    file->m_set = true;
    archive->m_hashTable.Add(file, file->GetHash());
    OpenRecord(file);
    if (size >= FILE_BUFFER_MAX_BYTES) {
        LogMsg(LOG_WARNING, L"File 0x%x stream 0x%x is too large to be read (%u bytes)", fileId, stream, size);
        file->buffer = CreateFailedBuffer();
        return true;
    }
    file->buffer = CFileBuffer::Create(size, extraBytes);
    if (size) {
        ASSERT(!archive->m_activeFile);
        archive->m_activeFile = file;
        ArchiveMgrReadStream(archive->m_archiveMgr, mftIndex, file->buffer->Data(), &archive->m_activeCrc);
        archive->m_activeFile = nullptr;
        archive->m_activeCrc = 0;
    }
    return true;
}

// Drops the references of one open; the last close takes the record out of
// the stream table (see the top of this file).
void CloseOpened(CStreamFile* file) {
    CArchiveFile* archive = file->m_archive;
    ASSERT(file->m_openCount);
    if (!--file->m_openCount)
        file->m_link.Unlink();
    file->DecRef();
    archive->DecRef();
}

// Locks the record's current buffer, waiting for its read; repeats when the
// buffer was replaced meanwhile.
CFileBuffer* LockCurrent(CStreamFile* file) {
    for (;;) {
        CFileBuffer* buffer = file->buffer;
        buffer->Lock();
        if (buffer == file->buffer)
            return buffer;
        buffer->Unlock();
    }
}

const void* Corrupt(CStreamFile* file, CFileBuffer* buffer, uint32_t* bytes) {
    LogMsg(LOG_DIAGNOSTIC, L"File 0x%x stream 0x%x is corrupt", file->fileId, file->stream);
    buffer->SetSize(0, 0);
    buffer->error = true;
    CArchiveFile* archive = file->m_archive;
    if (archive->writable && archive->m_archiveMgr)
        ArchiveMgrMarkDamaged(archive->m_archiveMgr);
    *bytes = 0;
    return buffer->Data();
}

}  // namespace

// ---------------------------------------------------------------------------
// Archives.

namespace {

// The caller's progress procedure of the open running on this thread.
thread_local ArchiveProgressProc t_openProgress = nullptr;

// Tells the caller's progress procedure with the file-table lock left.
void ProgressUnlocked(uint32_t numerator, uint32_t denominator) {
    struct Call {
        ArchiveProgressProc proc;
        uint32_t numerator, denominator;
    } call{t_openProgress, numerator, denominator};
    ExeFileCallUnlocked([](void* arg) {
        auto* c = static_cast<Call*>(arg);
        c->proc(c->numerator, c->denominator);
    }, &call);
}

}  // namespace

CFileRecord* ExeArchiveOpen(const wchar_t* fullPath, uint32_t flags, uint32_t* error, ArchiveProgressProc progress) {
    ASSERT(fullPath);
    ASSERT(error);
    CFileTableLock lock;
    ExeFile* conn = nullptr;
    uint32_t openError = FILE_SUCCESS;
    uint64_t size = 0, time = 0;
    for (;;) {
        CFileRecord* found =
            ExeFileFindOrOpen(fullPath, flags | FILE_OPEN_READ, FILE_KIND_ARCHIVE, &conn, &openError, &size, &time);
        if (!found)
            break;
        // An open of the path still under way on another thread: its record
        // is this one's when it succeeds; when it fails it has left the
        // table, and this open starts over.
        CArchiveFile* other = AsArchive(found);
        while (other->m_opening)
            ExeFileWaitChange();
        if (other->m_archiveMgr)
            return found;
        found->DecRef();
    }
    if (!conn) {
        *error = openError;
        return nullptr;
    }
    const bool canWrite = openError == FILE_SUCCESS;
    auto* archive = new CArchiveFile(fullPath, conn, openError, time, (flags & FILE_OPEN_WRITE) && canWrite);
    archive->IncRef();
    archive->m_opening = true;
    ExeFileTableAdd(archive);
    ArchiveOpenError why = ARCHIVE_OPEN_OK;
    ArchiveOwner owner;
    owner.readIntoActive = ProcReadIntoActive;
    owner.readNow = ProcReadNow;
    // A progress procedure nested in another open's keeps that one's.
    const ArchiveProgressProc outerProgress = t_openProgress;
    t_openProgress = progress;
    owner.progress = progress ? ProgressUnlocked : nullptr;
    if (canWrite) {
        owner.flush = ProcFlush;
        owner.notify = ProcNotify;
        owner.write = ProcWrite;
        owner.writeNow = ProcWriteNow;
    }
    owner.user = archive;
    ArchiveMgr* mgr = ArchiveMgrOpen(size, archive->writable, owner, &why);
    t_openProgress = outerProgress;
    archive->m_archiveMgr = mgr;
    archive->m_opening = false;
    if (mgr) {
        for (const auto& [code, result] : archive->m_earlyNotifies)
            ArchiveMgrNotify(mgr, code, result);
    }
    archive->m_earlyNotifies.clear();
    archive->m_earlyNotifies.shrink_to_fit();
    ExeFileSignalChange();
    if (!mgr) {
        ExeFileTableRemove(archive);
        if (why == ARCHIVE_OPEN_IO_ERROR) {
            LogMsg(LOG_WARNING, L"Cannot open archive '%s': read error %u", fullPath, archive->m_readNowError);
            *error = archive->m_readNowError != FILE_SUCCESS ? archive->m_readNowError : (uint32_t)FILE_ERROR_ACCESS;
        } else {
            LogMsg(LOG_WARNING, L"'%s' holds no valid archive", fullPath);
            *error = FILE_ERROR_NOT_ARCHIVE;
        }
        archive->DecRef();
        return nullptr;
    }
    return archive;
}

void ExeArchiveRelease(CFileRecord* archive) {
    ASSERT(archive);
    ExeFileRelease(archive);
}

bool ExeArchiveFindStream(CFileRecord* archive, uint32_t fileId, uint32_t stream) {
    ASSERT(archive);
    ASSERT(fileId);
    CFileTableLock lock;
    uint32_t mftIndex;
    return ArchiveMgrFindStream(AsArchive(archive)->m_archiveMgr, fileId, stream, &mftIndex);
}

bool ExeArchiveStreamOpen(CFileRecord* archive, uint32_t fileId, uint32_t stream, uint32_t flags, uint32_t* opened) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(opened && !*opened);
    CFileTableLock lock;
    CArchiveFile* file = AsArchive(archive);
    if (!(flags & (FILE_OPEN_READ | FILE_OPEN_WRITE))) {
        uint32_t mftIndex;
        return ArchiveMgrFindStream(file->m_archiveMgr, fileId, stream, &mftIndex);
    }
    if (!(flags & FILE_OPEN_READ))
        return true;
    ExeFileThrottle();
    *opened = OpenForRead(file, fileId, stream) ? 1 : 0;
    return *opened || (flags & FILE_OPEN_WRITE);
}

bool ExeArchiveStreamIsLoaded(CFileRecord* archive, uint32_t fileId, uint32_t stream) {
    ASSERT(archive);
    ASSERT(fileId);
    CFileTableLock lock;
    CStreamFile* file = FindStreamRecord(AsArchive(archive), fileId, stream);
    if (!file) {
        LogMsg(LOG_DIAGNOSTIC, L"File 0x%x stream 0x%x deleted while open for reading", fileId, stream);
        ASSERT(file);
    }
    return file->buffer->m_op != OP_READING;
}

const void* ExeArchiveStreamLock(CFileRecord* archive, uint32_t fileId, uint32_t stream, uint32_t* bytes) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(bytes);
    CFileTableLock lock;
    CStreamFile* file = FindOpenedRecord(AsArchive(archive), fileId, stream);
    ASSERT(file);
    for (;;) {
        CFileBuffer* buffer = LockCurrent(file);
        if (buffer->error)
            return Corrupt(file, buffer, bytes);
        if (!buffer->extraBytes) {
            *bytes = buffer->m_totalBytes;
            return buffer->Data();
        }
        // The trailer and its size claim come from the file; the decode
        // bounds the claim, so that nothing larger than a writer stores
        // compressed is allocated for.
        uint32_t content = 0, expanded = 0;
        if (!ArchiveDecodeStreamTrailer(buffer->Data(), buffer->m_totalBytes, buffer->extraBytes, &content,
                                        &expanded))
            return Corrupt(file, buffer, bytes);
        if (!expanded) {
            *bytes = content;
            return buffer->Data();
        }
        if (file->m_expanding) {
            // Another locker is expanding it: take its result.
            buffer->Unlock();
            while (file->m_expanding)
                ExeFileWaitChange();
            continue;
        }
        // Expanded outside the lock; the lock held on the stored buffer keeps
        // its bytes, and m_expanding keeps other lockers from changing them.
        file->m_expanding = true;
        struct Expansion {
            const uint8_t* stored;
            uint32_t content, expanded;
            CFileBuffer* output;
            bool ok;
        } job{buffer->Data(), content, expanded, nullptr, false};
        ExeFileCallUnlocked([](void* arg) {
            auto* j = static_cast<Expansion*>(arg);
            ExeFileTestPoint(FILE_POINT_EXPAND);
            j->output = CFileBuffer::Create(j->expanded);
            j->ok = ArchiveExpandStream(j->output->Data(), j->expanded, j->stored, j->content);
        }, &job);
        file->m_expanding = false;
        ExeFileSignalChange();
        if (!job.ok) {
            job.output->DecRef();
            return Corrupt(file, buffer, bytes);
        }
        buffer->Unlock();
        if (file->buffer == buffer) {
            // The creator's reference is the record's; the lock takes its own.
            file->buffer->DecRef();
            file->buffer = job.output;
            job.output->Lock();
        } else {
            // A write replaced the stream meanwhile: this locker keeps what it
            // locked, and the creator's reference becomes its lock's.
            job.output->m_lockCount = 1;
        }
        *bytes = expanded;
        return job.output->Data();
    }
}

void ExeArchiveCloseStream(CFileRecord* archive, uint32_t fileId, uint32_t stream, uint32_t* opened) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(opened);
    if (!*opened)
        return;
    CFileTableLock lock;
    CStreamFile* file = FindOpenedRecord(AsArchive(archive), fileId, stream);
    ASSERT(file);
    CloseOpened(file);
    *opened = 0;
}

bool ExeArchiveStreamWrite(CFileRecord* archive, uint32_t fileId, uint32_t stream, const void* data, uint32_t bytes,
                           uint32_t flags, uint32_t* opened) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(opened);
    ASSERT(data || !bytes);
    CArchiveFile* arch = AsArchive(archive);
    if (!arch->writable) {
        LogMsg(LOG_WARNING, L"File 0x%x stream 0x%x cannot be stored: the archive is read only", fileId, stream);
        return false;
    }
    // The stored bytes are made before the lock is taken: compressing a
    // large stream must not hold up every other file.
    CFileBuffer* buffer = CFileBuffer::Create(bytes);
    bool stored = true;
    if (!(flags & 1) && bytes >= COMPRESS_MIN_BYTES && bytes <= ARCHIVE_MAX_EXPANDED_BYTES) {
        ExeFileTestPoint(FILE_POINT_COMPRESS);
        uint32_t compressed = bytes;
        CmpCompress(buffer->Data(), &compressed, data, bytes, nullptr, 0, 0);
        if (compressed + TRAILER_COMPRESSED_BYTES <= bytes) {
            uint8_t* trailer = buffer->Data() + compressed;
            trailer[0] = (uint8_t)TRAILER_COMPRESSED_BYTES;
            trailer[1] = 0;
            trailer[2] = (uint8_t)(TRAILER_TAG_COMPRESSED & 0xFF);
            trailer[3] = (uint8_t)(TRAILER_TAG_COMPRESSED >> 8);
            for (int i = 0; i < 4; ++i)
                trailer[4 + i] = (uint8_t)(bytes >> (8 * i));
            buffer->SetSize(compressed + TRAILER_COMPRESSED_BYTES, TRAILER_COMPRESSED_BYTES);
            stored = false;
        }
    }
    if (stored && bytes)
        MemCopy(buffer->Data(), data, bytes);

    CFileTableLock lock;
    ExeFileThrottle();
    arch->modified = true;

    // A new record has no reference until the open below takes one.
    CStreamFile* file = FindStreamRecord(arch, fileId, stream);
    if (!file) {
        ASSERT(!*opened);
        file = new CStreamFile(arch, fileId, stream);
    }
    if (!*opened) {
        *opened = 1;
        OpenRecord(file);
    }

    if (file->buffer)
        file->buffer->DecRef();
    file->buffer = buffer;

    ASSERT(!arch->m_activeFile);
    arch->m_activeFile = file;
    const uint32_t uniqueStreamId = ArchiveMgrWriteStream(arch->m_archiveMgr, fileId, stream, buffer->Data(),
                                                          buffer->m_totalBytes, buffer->extraBytes);
    arch->m_activeFile = nullptr;
    if (!file->m_set) {
        file->m_set = true;
        file->SetValue(uniqueStreamId);
        arch->m_hashTable.Add(file, file->GetHash());
    } else {
        ASSERT_TEXT(file->GetUniqueStreamId() == uniqueStreamId, "file->GetUniqueStreamId() == uniqueStreamId");
    }
    return !arch->m_ioError;
}

bool ExeArchiveLinkFile(CFileRecord* archive, uint32_t linkFileId, uint32_t existingFileId) {
    ASSERT(archive);
    ASSERT(linkFileId);
    ASSERT(existingFileId);
    CFileTableLock lock;
    CArchiveFile* arch = AsArchive(archive);
    ASSERT(arch->writable);
    arch->modified = true;
    return ArchiveMgrLinkFile(arch->m_archiveMgr, linkFileId, existingFileId);
}

bool ExeArchiveDeleteFile(CFileRecord* archive, uint32_t fileId) {
    ASSERT(archive);
    ASSERT(fileId);
    CFileTableLock lock;
    CArchiveFile* arch = AsArchive(archive);
    if (!arch->writable) {
        LogMsg(LOG_WARNING, L"File 0x%x cannot be deleted: the archive is read only", fileId);
        return false;
    }
    arch->modified = true;
    return ArchiveMgrDeleteFile(arch->m_archiveMgr, fileId);
}

bool ExeArchiveGetIdRange(CFileRecord* archive, uint32_t fileId, uint32_t* lowestFileId, uint32_t* highestFileId) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(lowestFileId);
    ASSERT(highestFileId);
    CFileTableLock lock;
    return ArchiveMgrGetIdRange(AsArchive(archive)->m_archiveMgr, fileId, lowestFileId, highestFileId);
}

void ExeArchiveSetAutoFlush(CFileRecord* archive, bool on) {
    ASSERT(archive);
    CFileTableLock lock;
    CArchiveFile* arch = AsArchive(archive);
    if (arch->writable)
        ArchiveMgrSetAutoFlush(arch->m_archiveMgr, on);
}

void ExeArchiveGetFileList(CFileRecord* archive, TArray<FileListEntry>* files) {
    ASSERT(archive);
    ASSERT(files);
    CFileTableLock lock;
    ArchiveMgrGetFileList(AsArchive(archive)->m_archiveMgr, files);
}

// ---------------------------------------------------------------------------
// Copies.

namespace {

// Copies one stream's stored bytes from src to dst unchanged. False when the
// source stream is missing or cannot be read.
bool CopyStream(CArchiveFile* src, CArchiveFile* dst, uint32_t srcFileId, uint32_t dstFileId, uint32_t stream) {
    ExeFileThrottle();
    if (!OpenForRead(src, srcFileId, stream))
        return false;
    CStreamFile* file = FindStreamRecord(src, srcFileId, stream);
    ASSERT(file);
    CFileBuffer* buffer = LockCurrent(file);
    // A record of the source that another opener expanded holds the content,
    // not the stored bytes; it is stored again as it is.
    const bool ok = !buffer->error;
    if (ok) {
        ASSERT_TEXT(!FindStreamRecord(dst, dstFileId, stream), "!file");
        dst->m_copyData = buffer->Data();
        ArchiveMgrWriteStream(dst->m_archiveMgr, dstFileId, stream, buffer->Data(), buffer->m_totalBytes,
                              buffer->extraBytes);
        dst->m_copyData = nullptr;
    }
    buffer->Unlock();
    CloseOpened(file);
    return ok;
}

struct CopyFile {
    uint32_t lowestFileId;
    uint32_t highestFileId;
    unsigned streams = 0;  // streams of the file to copy
    unsigned copied = 0;
    bool failed = false;
    bool started = false;
};

uint32_t TempId(const CopyFile& file) {
    return file.highestFileId | FILE_ID_RESERVED_BIT;
}

void RemoveName(ArchiveMgr* mgr, uint32_t fileId) {
    if (fileId)
        ArchiveMgrDeleteFile(mgr, fileId);
}

}  // namespace

void ExeArchiveCopyFiles(CFileRecord* srcRecord, CFileRecord* dstRecord, TArray<FileListEntry>* srcFiles,
                         ArchiveCopyProgressProc progress, void* progressObject, bool* canceled) {
    ASSERT(srcRecord);
    ASSERT(dstRecord);
    ASSERT(srcFiles && srcFiles->Count());
    ASSERT(canceled);
    CFileTableLock lock;
    CArchiveFile* src = AsArchive(srcRecord);
    CArchiveFile* dst = AsArchive(dstRecord);
    ASSERT(dst->writable);
    *canceled = false;
    dst->modified = true;
    ArchiveMgr* dstMgr = dst->m_archiveMgr;

    // Group the records by file (the file list gives each stream its file's
    // lowest and highest id). A file is copied when any of its streams is
    // missing from dst under its lowest id, and then with all its streams.
    FileListEntry* records = srcFiles->Ptr();
    const unsigned count = srcFiles->Count();
    std::sort(records, records + count, [](const FileListEntry& a, const FileListEntry& b) {
        if (a.highestFileId != b.highestFileId)
            return a.highestFileId < b.highestFileId;
        if (a.lowestFileId != b.lowestFileId)
            return a.lowestFileId < b.lowestFileId;
        return a.stream < b.stream;
    });
    std::vector<CopyFile> files;
    std::vector<unsigned> fileOf(count);
    uint64_t totalBytes = 0;
    for (unsigned i = 0; i < count;) {
        CopyFile file;
        file.lowestFileId = records[i].lowestFileId;
        file.highestFileId = records[i].highestFileId;
        ASSERT(file.lowestFileId && file.highestFileId);
        bool allPresent = true;
        unsigned end = i;
        uint64_t bytes = 0;
        for (; end < count && records[end].highestFileId == file.highestFileId &&
               records[end].lowestFileId == file.lowestFileId;
             ++end) {
            uint32_t mftIndex;
            if (!ArchiveMgrFindStream(dstMgr, file.lowestFileId, records[end].stream, &mftIndex))
                allPresent = false;
            bytes += records[end].bytes;
        }
        for (unsigned k = i; k < end; ++k) {
            records[k].flags = allPresent ? 0 : 1;
            fileOf[k] = (unsigned)files.size();
        }
        if (!allPresent) {
            file.streams = end - i;
            totalBytes += bytes;
        }
        files.push_back(file);
        i = end;
    }

    // Read the source front to back.
    std::vector<unsigned> order(count);
    for (unsigned i = 0; i < count; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [records](unsigned a, unsigned b) {
        if (records[a].offset != records[b].offset)
            return records[a].offset < records[b].offset;
        if (records[a].lowestFileId != records[b].lowestFileId)
            return records[a].lowestFileId < records[b].lowestFileId;
        return records[a].stream < records[b].stream;
    });

    ArchiveMgrSetAutoFlush(dstMgr, false);
    ExeFileSetThrottleLimit(COPY_THROTTLE_BYTES);
    uint64_t doneBytes = 0;
    for (unsigned n = 0; n < count && !*canceled; ++n) {
        const FileListEntry& record = records[order[n]];
        if (!(record.flags & 1))
            continue;
        CopyFile& file = files[fileOf[order[n]]];
        if (!file.started) {
            // A temporary id left by an earlier copy that stopped is no part
            // of this one.
            file.started = true;
            RemoveName(dstMgr, TempId(file));
        }
        if (!file.failed) {
            if (CopyStream(src, dst, file.highestFileId, TempId(file), record.stream)) {
                ++file.copied;
            } else {
                LogMsg(LOG_WARNING, L"File 0x%x stream 0x%x cannot be copied; the file is skipped",
                       file.highestFileId, record.stream);
                file.failed = true;
                RemoveName(dstMgr, TempId(file));
            }
        }
        doneBytes += record.bytes;
        if (!file.failed && file.copied == file.streams) {
            // Every stream is under the temporary id: it replaces the file's
            // ids in dst at once.
            ArchiveMgrLinkFile(dstMgr, file.lowestFileId, TempId(file));
            if (file.highestFileId != file.lowestFileId)
                ArchiveMgrLinkFile(dstMgr, file.highestFileId, TempId(file));
            RemoveName(dstMgr, TempId(file));
        }
        if (progress) {
            // Told with the lock left: the procedure may wait on files.
            struct Call {
                ArchiveCopyProgressProc proc;
                void* object;
                uint64_t done, total;
                int answer;
            } call{progress, progressObject, doneBytes, totalBytes, 1};
            ExeFileCallUnlocked([](void* arg) {
                auto* c = static_cast<Call*>(arg);
                c->answer = c->proc(c->object, c->done, c->total);
            }, &call);
            if (!call.answer)
                *canceled = true;
        }
    }
    // A file the cancel interrupted leaves nothing behind.
    for (const CopyFile& file : files) {
        if (file.started && !file.failed && file.copied != file.streams)
            RemoveName(dstMgr, TempId(file));
    }
    ExeFileSetThrottleLimit(0);
    ArchiveMgrSetAutoFlush(dstMgr, true);
}
