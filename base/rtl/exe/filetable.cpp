#include "base/rtl/exe/filetable.h"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oscritsect.h"
#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/os/osstr.h"
#include "base/rtl/crc.h"
#include "base/rtl/idmgr.h"
#include "base/rtl/log.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

namespace {

constexpr uint32_t FILE_BUFFER_MAGIC = 0x66427566;  // "fBuf"
// Zero bytes after every buffer's data: a wide terminator even after an odd
// size.
constexpr uint32_t TRAILING_ZERO_BYTES = 4;

// Large buffers (a stream read whole, a stream's expanded content) go back
// to a pool when freed and are handed out again. Fresh memory of that size
// costs more than the work done in it: the system maps it anew and faults
// in every page at first touch, and the faults of several threads do not
// run side by side, so threads locking compressed streams at once slowed
// each other down where they should have expanded in parallel. A kept
// block serves any request it holds with at most a quarter of it to spare;
// up to POOL_SLOTS blocks are kept, POOL_KEEP_BYTES together at most, and
// the block kept longest goes first when one more would not fit. Smaller
// buffers are left to the heap, which keeps them on its own lists.
constexpr size_t POOL_MIN_BYTES = 128 * 1024;
constexpr size_t POOL_KEEP_BYTES = 32 * 1024 * 1024;
constexpr unsigned POOL_SLOTS = 16;
// Blocks are allocated in whole pages.
constexpr size_t POOL_GRANULE_BYTES = 4096;

struct BufferPool {
    CCritSect lock;
    void* blocks[POOL_SLOTS];
    size_t bytes[POOL_SLOTS];   // each block's size, 0 for an empty slot
    uint64_t ages[POOL_SLOTS];  // when it was kept: the lowest goes first
    uint64_t clock;
    size_t keptBytes;
};

// Made at first use and never freed: a buffer may be freed on a worker
// while the process exits.
BufferPool* GetPool() {
    static BufferPool* const pool = [] {
        auto* p = new (MEM_ALLOC(sizeof(BufferPool), MEM_FLAG_ZERO)) BufferPool();
        CritSectInit(&p->lock);
        return p;
    }();
    return pool;
}

// Empties a slot (caller holds the pool's lock) and returns its block.
void* TakeSlot(BufferPool* pool, unsigned slot) {
    void* block = pool->blocks[slot];
    pool->keptBytes -= pool->bytes[slot];
    pool->blocks[slot] = nullptr;
    pool->bytes[slot] = 0;
    return block;
}

// A kept block of at least need bytes and at most a quarter more (*bytes
// gets its size), or null.
void* PoolTake(size_t need, size_t* bytes) {
    BufferPool* pool = GetPool();
    CCritSectLock lock(&pool->lock);
    unsigned best = POOL_SLOTS;
    for (unsigned i = 0; i < POOL_SLOTS; ++i) {
        const size_t size = pool->bytes[i];
        if (size >= need && size - need <= size / 4 && (best == POOL_SLOTS || size < pool->bytes[best]))
            best = i;
    }
    if (best == POOL_SLOTS)
        return nullptr;
    *bytes = pool->bytes[best];
    return TakeSlot(pool, best);
}

// Keeps a freed block of bytes, or frees it (and the oldest kept ones, as
// many as must go for it to fit).
void PoolKeep(void* block, size_t bytes) {
    BufferPool* pool = GetPool();
    void* dropped[POOL_SLOTS + 1];
    unsigned dropCount = 0;
    {
        CCritSectLock lock(&pool->lock);
        if (bytes > POOL_KEEP_BYTES) {
            dropped[dropCount++] = block;
        } else {
            for (;;) {
                unsigned free = POOL_SLOTS, oldest = POOL_SLOTS;
                for (unsigned i = 0; i < POOL_SLOTS; ++i) {
                    if (!pool->bytes[i])
                        free = free == POOL_SLOTS ? i : free;
                    else if (oldest == POOL_SLOTS || pool->ages[i] < pool->ages[oldest])
                        oldest = i;
                }
                if (free != POOL_SLOTS && pool->keptBytes + bytes <= POOL_KEEP_BYTES) {
                    pool->blocks[free] = block;
                    pool->bytes[free] = bytes;
                    pool->ages[free] = ++pool->clock;
                    pool->keptBytes += bytes;
                    break;
                }
                dropped[dropCount++] = TakeSlot(pool, oldest);
            }
        }
    }
    // Freed without the pool's lock held.
    for (unsigned i = 0; i < dropCount; ++i)
        MemFree(dropped[i]);
}

const ExeFileIo s_exeApiIo = {
    FileOpen, FileClose, FileRead, FileWrite, FileFlush, FileQueueNotify, FileWaitRequest, FileDelete,
    ThreadSleep,
};
const ExeFileIo* s_io = &s_exeApiIo;

// Everything the file-table lock guards.
struct FileTable {
    THash<CFileRecord, CFilePathKey> records{HASH_LARGE_MAX_SLOTS};  // by full path, any ASCII case
    TIdMgr<CFileRecord> ids;                    // the records' request-param names
    uint64_t ioBytes = 0;        // bytes of reads and writes issued, not yet completed
    uint64_t throttleLimit = 0;  // 0: off
    unsigned lockDepth = 0;      // how often the holder has entered the lock
    // Told of every change a thread may wait for (ExeFileSignalChange).
    std::condition_variable_any changed;
};

void DeleteLockAtExit();
void DestroyTableAtExit();

// The lock and then the table are made by two start-up initializers below,
// before the main function runs; each registers its tear-down, so at exit
// the table goes first and the lock after it. Neither is freed: a worker
// still finishing at exit may take the lock.
CCritSect* GetLock() {
    static CCritSect* const lock = [] {
        auto* section = new (MEM_ALLOC(sizeof(CCritSect), MEM_FLAG_ZERO)) CCritSect();
        CritSectInit(section);
        atexit(DeleteLockAtExit);
        return section;
    }();
    return lock;
}

FileTable* GetTable() {
    static FileTable* const table = [] {
        GetLock();
        auto* t = new (MEM_ALLOC(sizeof(FileTable), MEM_FLAG_ZERO)) FileTable();
        t->records.Init(HASH_LINK_OFFSET(CFileRecord, m_tableLink), 8);
        atexit(DestroyTableAtExit);
        return t;
    }();
    return table;
}

[[maybe_unused]] CCritSect* const s_startLock = GetLock();
[[maybe_unused]] FileTable* const s_startTable = GetTable();

void DestroyTableAtExit() {
    GetTable()->records.Destroy();
}

void DeleteLockAtExit() {
    CritSectDelete(GetLock());
}

std::atomic<const ExeFileTestHooks*> s_testHooks{nullptr};

void Perturb(uint32_t point) {
    const ExeFileTestHooks* hooks = s_testHooks.load(std::memory_order_acquire);
    if (hooks && hooks->perturb)
        hooks->perturb(point);
}

void TableEnter() {
    CritSectEnter(GetLock());
    ++GetTable()->lockDepth;
    Perturb(FILE_POINT_ENTERED);
}

void TableLeave() {
    Perturb(FILE_POINT_LEAVING);
    --GetTable()->lockDepth;
    CritSectLeave(GetLock());
    Perturb(FILE_POINT_LEFT);
}

// Leaves the lock the caller holds once, runs wait, and takes it again.
template <class Fn>
void WaitUnlocked(Fn&& wait) {
    ASSERT(GetTable()->lockDepth == 1);
    TableLeave();
    wait();
    TableEnter();
}

// The file-table lock as a lockable of the standard library, for waits on
// the table's condition.
struct TableLockable {
    void lock() { TableEnter(); }
    void unlock() { TableLeave(); }
};

CFileRecord* FindRecord(const wchar_t* path) {
    return GetTable()->records.FindMatch(StrHashI(path), [path](const CFileRecord* record) {
        return !StrCmpI(record->Path(), path);
    });
}

// One request of a standalone file's write queue: a write of bytes of
// buffer at offset, or (no buffer) a truncation of the file to offset.
struct QueuedWrite {
    TLink<QueuedWrite> link;
    uint64_t offset;
    uint32_t bytes;
    bool flushBeforeIssue;  // a flush of the file must complete before it is issued
    CFileBuffer* buffer;    // referenced while queued
};

// An ordinary disk file: read whole, written whole, in order.
class CStandaloneFile final : public CFileRecord {
public:
    CStandaloneFile(const wchar_t* path, ExeFile* conn, uint32_t openError, uint64_t time, uint64_t size)
        : CFileRecord(path, FILE_KIND_STANDALONE, conn, openError, time), m_highestEnd(size), m_size(size) {}
    ~CStandaloneFile() override;

    void OnNotify(uint32_t code, uint32_t result) override;

    // Reads the current contents into a new buffer (or gives an empty one).
    // False when the file is too large to be read whole.
    bool StartLoad();
    void QueueWrite(CFileBuffer* buffer, bool flushBeforeIssue, uint64_t offset, uint32_t bytes);

    CFileBuffer* m_buffer = nullptr;  // the whole contents, as read or last written
    LIST_DECLARE(QueuedWrite, link) m_queue;  // holds one self-reference while not empty
    unsigned m_flushCount = 0;  // flushes in flight
    unsigned m_writeCount = 0;  // writes in flight (at most one)
    uint64_t m_highestEnd;      // the highest end written or truncated to
    uint64_t m_size;            // the size of the contents
    uint32_t m_lastKey = 0;     // the request issued last (write or flush)

private:
    void IssueFlush(uint64_t size);
    void IssueWrite(CFileBuffer* buffer, uint64_t offset, uint32_t bytes);
};

CStandaloneFile* AsStandalone(CFileRecord* record) {
    ASSERT(record);
    ASSERT(record->kind == FILE_KIND_STANDALONE);
    return static_cast<CStandaloneFile*>(record);
}

CStandaloneFile::~CStandaloneFile() {
    ASSERT(!m_queue.Head());
    if (m_buffer)
        m_buffer->DecRef();
    // A write that shrank the file without the resize-safe protocol left the
    // old tail; it goes now.
    s_io->close(m_conn, m_highestEnd > m_size ? m_size : IO_FILE_DONT_TRUNCATE);
    m_conn = nullptr;
}

bool CStandaloneFile::StartLoad() {
    if (m_size >= FILE_BUFFER_MAX_BYTES) {
        LogMsg(LOG_WARNING, L"'%s' is too large to be read whole (%I64u bytes)", Path(), m_size);
        return false;
    }
    CFileBuffer* buffer = CFileBuffer::Create((uint32_t)m_size);
    if (m_size)
        buffer->StartRead(this, this, 0, (uint32_t)m_size, 0);
    if (m_buffer)
        m_buffer->DecRef();
    m_buffer = buffer;
    return true;
}

void CStandaloneFile::IssueFlush(uint64_t size) {
    ++m_flushCount;
    if (size != IO_FILE_DONT_TRUNCATE)
        m_highestEnd = size;
    IoBegin();
    m_lastKey = s_io->flush(m_conn, 1, size, Id());
}

void CStandaloneFile::IssueWrite(CFileBuffer* buffer, uint64_t offset, uint32_t bytes) {
    ASSERT(!m_writeCount);
    ++m_writeCount;
    if (offset + bytes > m_highestEnd)
        m_highestEnd = offset + bytes;
    IoBegin();
    buffer->StartWrite(this, this, this, offset, bytes);
    m_lastKey = buffer->m_ioId;
}

void CStandaloneFile::QueueWrite(CFileBuffer* buffer, bool flushBeforeIssue, uint64_t offset,
                                 uint32_t bytes) {
    const bool truncate = !buffer;
    ASSERT(!truncate || (!bytes && !flushBeforeIssue));
    const bool busy = m_flushCount || m_writeCount || m_queue.Head();
    if (!busy && truncate) {
        IssueFlush(offset);
        return;
    }
    if (!busy && !flushBeforeIssue) {
        IssueWrite(buffer, offset, bytes);
        return;
    }
    if (!m_queue.Head())
        IncRef();
    auto* request = new (MEM_ALLOC(sizeof(QueuedWrite), 0)) QueuedWrite{{}, offset, bytes, flushBeforeIssue, buffer};
    if (buffer)
        buffer->IncRef();
    m_queue.Link(request, LIST_LINK_BEFORE, nullptr);
    if (flushBeforeIssue && !busy)
        IssueFlush(IO_FILE_DONT_TRUNCATE);
}

void CStandaloneFile::OnNotify(uint32_t code, uint32_t) {
    if (code == NOTIFY_FILE_FLUSH) {
        ASSERT(m_flushCount);
        --m_flushCount;
    } else if (code == NOTIFY_FILE_WRITE) {
        ASSERT(m_writeCount);
        --m_writeCount;
    }
    if (QueuedWrite* next = m_queue.Head()) {
        if (code == NOTIFY_FILE_WRITE && next->flushBeforeIssue) {
            IssueFlush(IO_FILE_DONT_TRUNCATE);
        } else if (code == NOTIFY_FILE_FLUSH && m_flushCount) {
            // The next request waits for the other flushes.
        } else {
            m_queue.Unlink(next);
            if (next->buffer) {
                IssueWrite(next->buffer, next->offset, next->bytes);
                next->buffer->DecRef();
            } else {
                IssueFlush(next->offset);
            }
            MemFree(next);
            // The issued request holds the record now.
            if (!m_queue.Head())
                DecRef();
        }
    }
    IoEnd();
}

}  // namespace

// ---------------------------------------------------------------------------
// The lock and the records.

CFileTableLock::CFileTableLock() {
    TableEnter();
}

CFileTableLock::~CFileTableLock() {
    TableLeave();
}

uint32_t CFilePathKey::GetHash() const {
    return StrHashI(m_path);
}

bool CFilePathKey::operator==(const CFilePathKey& other) const {
    return !StrCmpI(m_path, other.m_path);
}

CFileRecord::CFileRecord(const wchar_t* path, uint32_t kind, ExeFile* conn, uint32_t openError,
                         uint64_t lastWriteTime)
    : kind(kind), m_conn(conn), openError(openError), lastWriteTime(lastWriteTime) {
    ASSERT(path);
    m_path = StrDup(path);
    CFileTableLock lock;
    m_id = GetTable()->ids.New(this);
}

CFileRecord::~CFileRecord() {
    CFileTableLock lock;
    ASSERT(!m_ioCount);
    m_tableLink.Unlink();
    GetTable()->ids.Free(m_id);
    MemFree(m_path);
}

void CFileRecord::IoBegin() {
    if (!m_ioCount++)
        IncRef();
}

void CFileRecord::IoEnd() {
    ASSERT(m_ioCount);
    if (!--m_ioCount)
        DecRef();
}

void CFileRecord::NoteIoFailure(uint32_t code, uint32_t result) {
    if (!m_ioError)
        m_ioError = result;
    LogMsg(LOG_WARNING, L"%s of '%s' failed, error %u", code == NOTIFY_FILE_FLUSH ? L"Flush" : L"Write",
           Path(), result);
}

// ---------------------------------------------------------------------------
// Buffers.

void ExeFileDropKeptBuffers() {
    BufferPool* pool = GetPool();
    void* dropped[POOL_SLOTS];
    unsigned count = 0;
    {
        CCritSectLock lock(&pool->lock);
        for (unsigned i = 0; i < POOL_SLOTS; ++i) {
            if (pool->bytes[i])
                dropped[count++] = TakeSlot(pool, i);
        }
    }
    for (unsigned i = 0; i < count; ++i)
        MemFree(dropped[i]);
}

CFileBuffer* CFileBuffer::Create(uint32_t bytes, uint32_t extraBytes) {
    ASSERT(bytes < FILE_BUFFER_MAX_BYTES);
    ASSERT(extraBytes <= bytes);
    const size_t need = sizeof(CFileBuffer) + (size_t)bytes + TRAILING_ZERO_BYTES;
    size_t blockBytes = need;
    void* memory = nullptr;
    if (need >= POOL_MIN_BYTES) {
        memory = PoolTake(need, &blockBytes);
        if (!memory) {
            blockBytes = (need + POOL_GRANULE_BYTES - 1) & ~(POOL_GRANULE_BYTES - 1);
            memory = MEM_ALLOC(blockBytes, 0);
        }
    } else {
        memory = MEM_ALLOC(need, 0);
    }
    auto* buffer = new (memory) CFileBuffer();
    buffer->m_magic = FILE_BUFFER_MAGIC;
    buffer->extraBytes = extraBytes;
    buffer->m_totalBytes = bytes;
    buffer->m_allocBytes = (uint32_t)(blockBytes - sizeof(CFileBuffer) - TRAILING_ZERO_BYTES);
    MemZero(buffer->Data() + bytes, TRAILING_ZERO_BYTES);
    return buffer;
}

CFileBuffer* CFileBuffer::CreateCopy(const void* data, uint32_t bytes) {
    ASSERT(data || !bytes);
    CFileBuffer* buffer = Create(bytes);
    if (bytes)
        MemCopy(buffer->Data(), data, bytes);
    return buffer;
}

CFileBuffer* CFileBuffer::FromData(const void* data) {
    ASSERT(data);
    auto* buffer = reinterpret_cast<CFileBuffer*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(data)) -
                                                  sizeof(CFileBuffer));
    ASSERT(buffer->m_magic == FILE_BUFFER_MAGIC);
    return buffer;
}

void CFileBuffer::DecRef() {
    const long prevCount = m_refCount.fetch_sub(1, std::memory_order_acq_rel);
    ASSERT(prevCount);
    if (prevCount != 1)
        return;
    ASSERT(m_op == OP_READY);
    ASSERT(!m_lockCount);
    m_magic = 0;
    const size_t blockBytes = sizeof(CFileBuffer) + (size_t)m_allocBytes + TRAILING_ZERO_BYTES;
    this->~CFileBuffer();
    if (blockBytes >= POOL_MIN_BYTES)
        PoolKeep(this, blockBytes);
    else
        MemFree(this);
}

void CFileBuffer::SetSize(uint32_t bytes, uint32_t extra) {
    ASSERT(bytes <= m_allocBytes);
    ASSERT(extra <= bytes);
    m_totalBytes = bytes;
    extraBytes = extra;
    MemZero(Data() + bytes, TRAILING_ZERO_BYTES);
}

void CFileBuffer::StartRead(CFileRecord* file, CHandleObject* owner, uint64_t offset, uint32_t bytes,
                            uint32_t crc) {
    CFileTableLock lock;
    ASSERT(file);
    ASSERT(owner);
    ASSERT(m_op == OP_READY);
    ASSERT(m_totalBytes == bytes);
    IncRef();
    owner->IncRef();
    file->IncRef();
    m_owner = owner;
    m_diskFile = file;
    GetTable()->ioBytes += bytes;
    error = false;
    m_ioResult = FILE_SUCCESS;
    m_crc = crc;
    m_file = file->m_conn;
    m_op = OP_READING;
    m_ioId = s_io->read(m_file, Data(), offset, bytes, FILE_IO_NOTIFY, 0);
}

void CFileBuffer::StartWrite(CFileRecord* file, CHandleObject* owner, CFileRecord* target,
                             uint64_t offset, uint32_t bytes) {
    CFileTableLock lock;
    ASSERT(file);
    ASSERT(owner);
    ASSERT(m_op == OP_READY);
    ASSERT(bytes <= m_totalBytes);
    ASSERT_TEXT(!m_crc, "!m_crc");
    IncRef();
    owner->IncRef();
    file->IncRef();
    m_owner = owner;
    m_diskFile = file;
    GetTable()->ioBytes += bytes;
    m_ioResult = FILE_SUCCESS;
    m_file = file->m_conn;
    m_op = OP_WRITING;
    m_ioId = s_io->write(m_file, Data(), offset, bytes, FILE_IO_NOTIFY, target ? target->Id() : 0);
}

uint8_t* CFileBuffer::Lock() {
    if (!m_lockCount++)
        IncRef();
    while (m_op == OP_READING) {
        ExeFile* file = m_file;
        const uint32_t key = m_ioId;
        WaitUnlocked([file, key] { s_io->waitRequest(file, key, 0xFFFFFFFF); });
    }
    return Data();
}

void CFileBuffer::Unlock() {
    ASSERT(m_lockCount);
    if (!--m_lockCount)
        DecRef();
}

// ---------------------------------------------------------------------------
// The table.

CFileRecord* ExeFileFindOrOpen(const wchar_t* path, uint32_t flags, uint32_t kind, ExeFile** conn,
                               uint32_t* error, uint64_t* size, uint64_t* lastWriteTime) {
    CFileTableLock lock;
    ASSERT_TEXT(path && *path, "*path");
    ASSERT(conn);
    ASSERT(error);
    *conn = nullptr;
    if (CFileRecord* record = FindRecord(path)) {
        if (record->kind != kind) {
            *error = FILE_ERROR_IN_USE;
            return nullptr;
        }
        if ((flags & FILE_OPEN_WRITE) && record->openError) {
            *error = record->openError;
            return nullptr;
        }
        record->IncRef();
        return record;
    }
    const uint32_t openFlags = ((flags & FILE_OPEN_WRITE) ? (uint32_t)FILE_OPEN_FLAG_WRITE : 0u) |
                               ((flags & FILE_OPEN_READ_ONLY) ? (uint32_t)FILE_OPEN_FLAG_READ_ONLY : 0u);
    uint32_t ioError = FILE_SUCCESS;
    *conn = s_io->open(path, ExeFileNotify, &ioError, openFlags, 0, 0, size, lastWriteTime);
    ASSERT_TEXT(*conn || (ioError != FILE_SUCCESS), "info->conn || (ioError != FILE_SUCCESS)");
    *error = ioError;
    return nullptr;
}

void ExeFileTableRemove(CFileRecord* record) {
    CFileTableLock lock;
    ASSERT(record);
    record->m_tableLink.Unlink();
}

void ExeFileCallUnlocked(void (*fn)(void* arg), void* arg) {
    ASSERT(fn);
    WaitUnlocked([fn, arg] { fn(arg); });
}

void ExeFileWaitChange() {
    FileTable* table = GetTable();
    ASSERT(table->lockDepth == 1);
    TableLockable lockable;
    table->changed.wait(lockable);
}

void ExeFileSignalChange() {
    FileTable* table = GetTable();
    ASSERT(table->lockDepth);
    table->changed.notify_all();
}

void ExeFileTableAdd(CFileRecord* record) {
    CFileTableLock lock;
    ASSERT(record);
    ASSERT(!record->m_tableLink.IsLinked());
    GetTable()->records.Add(record, StrHashI(record->Path()));
}

int ExeFileNotify(ExeFile*, uint32_t code, FileNotifyView* view, uint32_t*) {
    Perturb(FILE_POINT_NOTIFY);
    // A read's bytes are checked before the lock is taken, so that checking
    // a large stream holds up no other file: nothing changes a buffer while
    // it is being read (lockers wait for the completion), and its expected
    // CRC and size were set before the request was queued.
    bool crcFailed = false;
    if (code == NOTIFY_FILE_READ && view->result == FILE_SUCCESS) {
        const CFileBuffer* reading = CFileBuffer::FromData(view->buffer);
        if (reading->m_crc) {
            Perturb(FILE_POINT_CHECK);
            crcFailed = CrcCompute(0, view->buffer, reading->m_totalBytes) != reading->m_crc;
        }
    }
    CFileTableLock lock;
    FileTable* table = GetTable();
    CFileRecord* target = view->param ? table->ids.Get(view->param) : nullptr;
    const uint32_t result = view->result;

    CFileBuffer* buffer = nullptr;
    if (code == NOTIFY_FILE_READ || code == NOTIFY_FILE_WRITE) {
        buffer = CFileBuffer::FromData(view->buffer);
        const uint32_t op = code == NOTIFY_FILE_READ ? OP_READING : OP_WRITING;
        ASSERT(buffer->m_op == op);
        buffer->m_ioId = 0;
        buffer->m_file = nullptr;
        buffer->m_op = OP_READY;
        buffer->m_ioResult = result;
        table->ioBytes -= view->bytes;
        if (code == NOTIFY_FILE_READ) {
            if (result != FILE_SUCCESS) {
                // The reader must see the failure, not whatever the buffer held.
                LogMsg(LOG_WARNING, L"Read of '%s' failed, error %u", buffer->m_diskFile->Path(), result);
                buffer->SetSize(0, 0);
                buffer->error = true;
            } else if (crcFailed) {
                buffer->SetSize(0, 0);
                buffer->error = true;
            }
            buffer->m_crc = 0;
        } else if (result != FILE_SUCCESS) {
            buffer->m_diskFile->NoteIoFailure(code, result);
        }
    } else if (code == NOTIFY_FILE_FLUSH && result != FILE_SUCCESS) {
        if (target)
            target->NoteIoFailure(code, result);
        else
            LogMsg(LOG_WARNING, L"Flush failed, error %u", result);
    }

    if (target) {
        const uint32_t requests = buffer ? buffer->m_requests : 1;
        for (uint32_t i = 0; i < requests; ++i)
            target->OnNotify(code, result);
    }
    if (buffer)
        buffer->m_requests = 1;
    Perturb(FILE_POINT_NOTIFIED);

    if (buffer) {
        CHandleObject* owner = buffer->m_owner;
        CFileRecord* diskFile = buffer->m_diskFile;
        buffer->m_owner = nullptr;
        buffer->m_diskFile = nullptr;
        owner->DecRef();
        diskFile->DecRef();
        buffer->DecRef();
    }
    return 0;
}

void ExeFileThrottle() {
    FileTable* table = GetTable();
    ASSERT(table->lockDepth);
    uint32_t ms = 0;
    while (table->throttleLimit && table->ioBytes >= table->throttleLimit) {
        WaitUnlocked([ms] { s_io->sleep(ms); });
        ms = 1;
    }
}

void ExeFileSetThrottleLimit(uint64_t bytes) {
    CFileTableLock lock;
    GetTable()->throttleLimit = bytes;
}

uint64_t ExeFileGetIoBytes() {
    CFileTableLock lock;
    return GetTable()->ioBytes;
}

// ---------------------------------------------------------------------------
// Standalone files.

CFileRecord* ExeFileOpen(const wchar_t* path, uint32_t flags, uint32_t* error) {
    CFileTableLock lock;
    ASSERT_TEXT(path && *path, "*path");
    ASSERT(error);
    ExeFileThrottle();

    ExeFile* conn = nullptr;
    uint32_t openError = FILE_SUCCESS;
    uint64_t size = 0, time = 0;
    CStandaloneFile* file;
    if (CFileRecord* found = ExeFileFindOrOpen(path, flags, FILE_KIND_STANDALONE, &conn, &openError, &size, &time)) {
        file = AsStandalone(found);
    } else if (!conn) {
        *error = openError;
        return nullptr;
    } else {
        file = new CStandaloneFile(path, conn, openError, time, size);
        file->IncRef();
        ExeFileTableAdd(file);
    }

    // A buffer whose read failed is read again by the next reader.
    CFileBuffer* buffer = file->m_buffer;
    if ((flags & FILE_OPEN_READ) && (!buffer || (buffer->error && buffer->m_op == OP_READY))) {
        if (!file->StartLoad()) {
            file->DecRef();
            *error = FILE_ERROR_ACCESS;
            return nullptr;
        }
    }
    return file;
}

void ExeFileRelease(CFileRecord* record) {
    CFileTableLock lock;
    ASSERT(record);
    record->DecRef();
}

uint64_t ExeFileGetTime(CFileRecord* record) {
    ASSERT(record);
    return record->lastWriteTime;
}

bool ExeFileIsLoaded(CFileRecord* record) {
    CFileTableLock lock;
    CStandaloneFile* file = AsStandalone(record);
    return !file->m_buffer || file->m_buffer->m_op != OP_READING;
}

const void* ExeFileLock(CFileRecord* record, uint32_t* bytes) {
    CFileTableLock lock;
    CStandaloneFile* file = AsStandalone(record);
    ASSERT(bytes);
    ASSERT_TEXT(file->m_buffer, "m_buffer");
    CFileBuffer* buffer = file->m_buffer;
    uint8_t* data = buffer->Lock();
    *bytes = buffer->m_totalBytes;
    return data;
}

void ExeFileFreeBuffer(const void* data) {
    CFileTableLock lock;
    CFileBuffer::FromData(data)->Unlock();
}

const void* ExeFileMakeText(const void* data, uint32_t bytes, uint32_t* outBytes) {
    CFileTableLock lock;
    ASSERT(data);
    ASSERT(outBytes);
    const uint8_t* src = static_cast<const uint8_t*>(data);
    if (bytes >= 2 && src[0] == 0xFF && src[1] == 0xFE) {
        *outBytes = bytes;
        return data;
    }
    CFileBuffer* text;
    if (bytes >= 2 && src[0] == 0xFE && src[1] == 0xFF) {
        text = CFileBuffer::Create(bytes);
        uint8_t* dst = text->Data();
        for (uint32_t i = 0; i + 1 < bytes; i += 2) {
            dst[i] = src[i + 1];
            dst[i + 1] = src[i];
        }
        if (bytes & 1)
            dst[bytes - 1] = 0;  // half a character: dropped
        *outBytes = bytes;
    } else {
        // Every byte widens to at most one character; the size counts the
        // mark, a character per byte and the terminator.
        if (bytes > (FILE_BUFFER_MAX_BYTES - 4) / 2) {
            LogMsg(LOG_WARNING, L"A text of %u bytes is too large to convert", bytes);
            bytes = 0;
        }
        text = CFileBuffer::Create(2 * bytes + 2);
        MemZero(text->Data(), 2 * bytes + 2);
        wchar_t* dst = reinterpret_cast<wchar_t*>(text->Data());
        dst[0] = 0xFEFF;
        if (bytes)
            StrToWide(dst + 1, reinterpret_cast<const char*>(src), bytes + 1);
        *outBytes = 2 * bytes + 2;
    }
    CFileBuffer::FromData(data)->Unlock();
    // The creator's reference becomes the lock's.
    text->m_lockCount = 1;
    return text->Data();
}

bool ExeFileWrite(CFileRecord* record, const void* ptr, uint32_t bytes, bool resizeSafe) {
    CFileTableLock lock;
    CStandaloneFile* file = AsStandalone(record);
    ASSERT(ptr || !bytes);
    ASSERT(!file->openError);
    ExeFileThrottle();
    const bool clean = !file->m_ioError;

    CFileBuffer* buffer = CFileBuffer::CreateCopy(ptr, bytes);
    if (file->m_buffer)
        file->m_buffer->DecRef();
    file->m_buffer = buffer;

    const uint64_t oldSize = file->m_size;
    if (!resizeSafe || bytes == oldSize) {
        if (bytes)
            file->QueueWrite(buffer, false, 0, bytes);
    } else if (bytes < oldSize) {
        if (bytes)
            file->QueueWrite(buffer, false, 0, bytes);
        file->QueueWrite(nullptr, false, bytes, 0);
    } else {
        // The new tail first, then the old part over itself after a flush:
        // until the last write lands the file holds the old contents in
        // front of the new tail.
        const uint32_t old = (uint32_t)oldSize;
        CFileBuffer* tail = CFileBuffer::CreateCopy(static_cast<const uint8_t*>(ptr) + old, bytes - old);
        file->QueueWrite(tail, false, old, bytes - old);
        tail->DecRef();
        if (old)
            file->QueueWrite(buffer, true, 0, old);
    }
    file->m_size = bytes;
    return clean;
}

uint32_t ExeFileWaitWritten(CFileRecord* record) {
    CFileTableLock lock;
    CStandaloneFile* file = AsStandalone(record);
    // Each completion issues the next queued request before it is counted
    // as finished, so waiting for the request issued last until none is
    // left waits for the whole queue.
    while (file->m_writeCount || file->m_flushCount || file->m_queue.Head()) {
        ExeFile* conn = file->m_conn;
        const uint32_t key = file->m_lastKey;
        WaitUnlocked([conn, key] { s_io->waitRequest(conn, key, 0xFFFFFFFF); });
    }
    return file->m_ioError;
}

uint32_t ExeFileGetIoError(CFileRecord* record) {
    CFileTableLock lock;
    ASSERT(record);
    return record->m_ioError;
}

uint32_t ExeFileGetReadError(CFileRecord* record) {
    CFileTableLock lock;
    CStandaloneFile* file = AsStandalone(record);
    CFileBuffer* buffer = file->m_buffer;
    if (!buffer || !buffer->error || buffer->m_op != OP_READY)
        return FILE_SUCCESS;
    return buffer->m_ioResult != FILE_SUCCESS ? buffer->m_ioResult : FILE_ERROR_ACCESS;
}

bool ExeFileDeletePath(const wchar_t* path, uint32_t* error) {
    CFileTableLock lock;
    ASSERT_TEXT(path && *path, "*path");
    ASSERT(error);
    if (FindRecord(path)) {
        *error = FILE_ERROR_IN_USE;
        return false;
    }
    if (!s_io->deleteFile(path)) {
        *error = FILE_ERROR_ACCESS;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The exe API's calls.

const ExeFileIo& ExeFileGetIo() {
    return *s_io;
}

void ExeFileTestPoint(uint32_t point) {
    Perturb(point);
}

bool ExeFileLockIsHeld() {
    return CritSectIsHeld(GetLock());
}

void ExeFileSetTestHooks(const ExeFileTestHooks* hooks) {
    s_testHooks.store(hooks, std::memory_order_release);
}

const ExeFileIo* ExeFileSetIo(const ExeFileIo* io) {
    CFileTableLock lock;
    ASSERT(!GetTable()->records.Head());
    const ExeFileIo* previous = s_io;
    s_io = io ? io : &s_exeApiIo;
    return previous;
}
