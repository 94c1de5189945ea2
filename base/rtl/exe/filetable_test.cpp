/*
 * Exercises the file table's records and buffers at three levels: buffers alone, the layer on a
 * fake set of exe API calls, and the layer on real files served by the exe API's workers. On the
 * fake, requests stay pending until the test completes them or the layer waits, so a test can look
 * at the state between issue and completion and compare the recorded calls. The disk tests run
 * threads against the real workers and destroy the API to drain the queues before reading final
 * counts or file contents. Helpers at the top build repeatable data, lock and copy contents, and
 * queue raw reads and writes on a counting record that stands in for the archive layer's.
 */
#include "base/rtl/exe/filetable.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/os/exe.h"
#include "base/os/win32/exe/exe_int.h"
#include "base/os/win32/exe/exefile_int.h"
#include "base/rtl/crc.h"
#include "testsupport/fakeexefile.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

using vhtest::FakeExeFiles;

namespace {

// The bytes depend on the seed alone and count just sets where they stop, so a test can rebuild
// the expected contents at the point of comparison instead of keeping them. Unsigned arithmetic
// wraps, which the generator relies on.
std::vector<uint8_t> Pattern(uint32_t seed, size_t count) {
    std::vector<uint8_t> bytes(count);
    uint32_t x = seed * 2654435761u + 7;
    for (uint8_t& b : bytes) {
        x = x * 1103515245u + 12345u;
        // The top byte is taken because the low bits of a generator modulo a power of two repeat
        // after a few steps; the lowest bit merely alternates.
        b = (uint8_t)(x >> 24);
    }
    return bytes;
}

// Returns a copy of the record's current contents, waiting first for a read in flight. The copy is
// made before the lock is given back, because the buffer may go with its last lock. After a failed
// read bytes is 0 and the result is empty, but the pointer must still be freed.
std::vector<uint8_t> Locked(CFileRecord* record) {
    uint32_t bytes = 0;
    const auto* data = static_cast<const uint8_t*>(ExeFileLock(record, &bytes));
    std::vector<uint8_t> copy(data, data + bytes);
    ExeFileFreeBuffer(data);
    return copy;
}

// A record of the archive kind that counts its completions, as the archive
// layer's records will receive them.
class CountingRecord final : public CFileRecord {
public:
    CountingRecord(const wchar_t* path, ExeFile* conn, uint32_t openError)
        : CFileRecord(path, FILE_KIND_ARCHIVE, conn, openError, 0) {}
    // The base destructor closes nothing, so the connection is closed here. IO_FILE_DONT_TRUNCATE
    // leaves the file at whatever length the writes gave it.
    ~CountingRecord() override { ExeFileGetIo().close(m_conn, IO_FILE_DONT_TRUNCATE); }
    // Runs under the file-table lock on the completing thread, which is what protects failures;
    // the counters are atomic besides. code indexes count directly, so it must stay below 4.
    void OnNotify(uint32_t code, uint32_t result) override {
        ++count[code];
        if (result)
            failures.push_back({code, result});
        // Balances the IoBegin made for this request. It has to come last, since dropping the
        // self-reference may destroy the record and its members with it.
        IoEnd();
    }
    std::atomic<unsigned> count[4] = {};
    std::vector<std::pair<uint32_t, uint32_t>> failures;
};

// Opens path as a counting record (entered in the table, one reference).
CountingRecord* OpenCounting(const wchar_t* path, uint32_t flags, uint32_t* error) {
    // Held from the lookup to ExeFileTableAdd, so that no other thread can open the same path in
    // between and enter a second record for it.
    CFileTableLock lock;
    ExeFile* conn = nullptr;
    uint64_t size = 0, time = 0;
    CFileRecord* found = ExeFileFindOrOpen(path, flags, FILE_KIND_ARCHIVE, &conn, error, &size, &time);
    // Callers use paths that have no archive record yet. A refusal also gives null here, but with
    // conn null and the reason in *error, and the function then returns null.
    EXPECT_FALSE(found);
    if (!conn)
        return nullptr;
    // When the open succeeded, *error holds why writing was refused, or 0, and becomes the
    // record's openError.
    auto* record = new CountingRecord(path, conn, *error);
    // A new record starts without a reference; this one is the caller's, given back with
    // ExeFileRelease.
    record->IncRef();
    ExeFileTableAdd(record);
    return record;
}

// Queues a write of data at offset with the record as target.
void QueueWrite(CFileRecord* record, const std::vector<uint8_t>& data, uint64_t offset) {
    CFileTableLock lock;
    CFileBuffer* buffer = CFileBuffer::CreateCopy(data.data(), (uint32_t)data.size());
    // Must precede StartWrite: the completion calls IoEnd through OnNotify, and the count has to
    // include the request by then.
    record->IoBegin();
    // The record plays three parts here: the disk file written to, the owner kept referenced
    // during the transfer, and the target told of the result.
    buffer->StartWrite(record, record, record, offset, (uint32_t)data.size());
    // Gives up the creator's reference at once; the write in flight keeps the buffer until its
    // completion.
    buffer->DecRef();
}

// Queues a read of bytes at offset checked against crc; the caller owns the
// buffer's reference.
CFileBuffer* QueueRead(CFileRecord* record, uint64_t offset, uint32_t bytes, uint32_t crc) {
    // StartRead needs the file-table lock. It is left again on return, usually with the read still
    // in flight, so the caller must go through LockBuffer before looking at the data.
    CFileTableLock lock;
    CFileBuffer* buffer = CFileBuffer::Create(bytes);
    buffer->StartRead(record, record, offset, bytes, crc);
    return buffer;
}

std::vector<uint8_t> LockBuffer(CFileBuffer* buffer, bool* error) {
    // Held exactly once, as Lock requires: it leaves the lock while waiting, and a second level
    // would keep the completion from ever getting in.
    CFileTableLock lock;
    const uint8_t* data = buffer->Lock();
    // The size is read after Lock has waited, because a failed or mismatched read sets it to 0.
    // The error flag below is final from the same moment on.
    std::vector<uint8_t> copy(data, data + buffer->m_totalBytes);
    *error = buffer->error;
    buffer->Unlock();
    return copy;
}

// ---------------------------------------------------------------------------
// Buffers.

// A freed large buffer's block serves a later request that it holds with at
// most a quarter to spare, and no other; the reused block carries the new
// size, its trailer and its terminating zeros whatever it held before.
TEST(FileBuffer, AFreedLargeBlockServesOnlyRequestsItHolds) {
    // An odd size of 3158073 bytes, well above the 128 KiB from which freed buffers are kept. The
    // eighth taken off below is 394759 bytes, within the quarter allowed to spare; the half is
    // 1579036 bytes and beyond it.
    constexpr uint32_t FREED = 3 * 1024 * 1024 + 12345;
    struct Case {
        const char* what;
        int64_t change;  // the request, from the freed buffer's room
        bool reused;
    };
    const Case CASES[] = {
        {"the same room", 0, true},
        {"an eighth less", -(int64_t)FREED / 8, true},
        {"half of it", -(int64_t)FREED / 2, false},
        {"one byte more", 1, false},
        {"a page more", 4096, false},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        // Empties the store of kept blocks, so that the one freed below is the only candidate for
        // reuse.
        ExeFileDropKeptBuffers();
        CFileBuffer* first = CFileBuffer::Create(FREED);
        ASSERT_GE(first->m_allocBytes, FREED);
        const uint32_t room = first->m_allocBytes;
        // Fills all the room, not just the size asked for, so that zeros found after the new end
        // must have been written by the second Create.
        std::memset(first->Data(), 0xA5, room);
        first->DecRef();

        // The change is added to the allocated room rather than to FREED, since the allocation may
        // be rounded up: one byte more than FREED could still fit, one byte more than room cannot.
        // The sum is made in 64 bits, so negative changes work.
        const uint32_t asked = (uint32_t)(room + c.change);
        CFileBuffer* second = CFileBuffer::Create(asked, 8);
        // Compares addresses only; first is not dereferenced after its release. While the freed
        // block is kept, a fresh allocation cannot have its address, so equal pointers mean reuse.
        EXPECT_EQ(second == first, c.reused);
        EXPECT_GE(second->m_allocBytes, asked);
        EXPECT_EQ(second->m_totalBytes, asked);
        EXPECT_EQ(second->extraBytes, 8u);
        for (uint32_t i = 0; i < 2; ++i)
            EXPECT_EQ(second->Data()[asked + i], 0) << i;
        EXPECT_EQ(CFileBuffer::FromData(second->Data()), second);
        second->DecRef();
    }
    ExeFileDropKeptBuffers();
}

// Threads making and freeing large buffers at once (as lockers expanding
// streams do) each get a block of their own: every thread fills its buffer
// with its own marks, lets the others run, and finds them unchanged.
TEST(FileBuffer, LargeBuffersMadeAndFreedOnManyThreadsAreNeverShared) {
    constexpr unsigned THREADS = 4, ROUNDS = 150;
    // Every size is above the 128 KiB limit for keeping and a multiple of 4096, so the mark in the
    // last four bytes never overlaps one at the start of a page.
    static const uint32_t SIZES[] = {140 * 1024, 700 * 1024, 1024 * 1024, 1900 * 1024, 5 * 1024 * 1024};
    std::atomic<unsigned> damaged{0}, short_{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < THREADS; ++t) {
        threads.emplace_back([t, &damaged, &short_] {
            for (unsigned round = 0; round < ROUNDS; ++round) {
                // A step of 3 over five sizes visits them all: thread 0 takes indexes 0, 3, 1, 4,
                // 2 and starts over. In the same round the four threads ask for different sizes,
                // so blocks change hands between threads and rounds.
                const uint32_t bytes = SIZES[(t + round * 3) % (sizeof(SIZES) / sizeof(SIZES[0]))];
                CFileBuffer* buffer = CFileBuffer::Create(bytes);
                // The two bytes after the end are tested before anything is written: in a reused
                // block they could hold a mark from an earlier, larger use.
                if (buffer->m_allocBytes < bytes || buffer->Data()[bytes] || buffer->Data()[bytes + 1])
                    ++short_;
                // The thread is in the top byte and the round below it, so thread 1 in round 2
                // writes 0x02000002. No two uses share a mark, and a leftover from an earlier
                // round shows as well as another thread's.
                const uint32_t mark = (t + 1) * 0x1000000u + round;
                // A mark at the start of every page and at the end.
                for (uint32_t at = 0; at + 4 <= bytes; at += 4096)
                    std::memcpy(buffer->Data() + at, &mark, 4);
                std::memcpy(buffer->Data() + bytes - 4, &mark, 4);
                // Gives the other threads a chance to write into this block, if they were wrongly
                // handed it, before it is checked.
                std::this_thread::yield();
                for (uint32_t at = 0; at + 4 <= bytes; at += 4096) {
                    uint32_t seen;
                    std::memcpy(&seen, buffer->Data() + at, 4);
                    damaged += seen != mark;
                }
                uint32_t last;
                std::memcpy(&last, buffer->Data() + bytes - 4, 4);
                damaged += last != mark;
                buffer->DecRef();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(damaged.load(), 0u);
    EXPECT_EQ(short_.load(), 0u);
    ExeFileDropKeptBuffers();
}

// ---------------------------------------------------------------------------
// On the recording fake.

class ExeFileFakeTest : public testing::Test {
protected:
    // Lets tests that don't look at the error leave it out; ExeFileOpen is given a place to store
    // it either way.
    CFileRecord* Open(const std::wstring& path, uint32_t flags, uint32_t* error = nullptr) {
        uint32_t ignored = 0;
        return ExeFileOpen(path.c_str(), flags, error ? error : &ignored);
    }
    FakeExeFiles m_fake;
    const std::wstring m_path = L"C:\\data\\file.dat";
};

TEST_F(ExeFileFakeTest, SamePathSharesOneRecordAndOneRead) {
    m_fake.SetFile(m_path, Pattern(1, 50), 0x1234);
    CFileRecord* first = Open(m_path, FILE_OPEN_READ);
    ASSERT_TRUE(first);
    EXPECT_FALSE(ExeFileIsLoaded(first));
    // The path differs only in ASCII case, which the table's key ignores, so the record is found
    // and its read in flight is shared.
    CFileRecord* second = Open(L"c:\\DATA\\File.dat", FILE_OPEN_READ);
    EXPECT_EQ(second, first);
    m_fake.CompleteAll();
    EXPECT_TRUE(ExeFileIsLoaded(first));
    // One reference for each of the two opens; the one held for the read has gone with its
    // completion.
    EXPECT_EQ(first->RefCount(), 2);
    EXPECT_EQ(m_fake.CallsOf({FakeExeFiles::OPEN}).size(), 1u);
    EXPECT_EQ(m_fake.CallsOf({FakeExeFiles::READ}).size(), 1u);
    EXPECT_EQ(ExeFileGetTime(first), 0x1234u);
    EXPECT_EQ(Locked(second), Pattern(1, 50));

    ExeFileRelease(first);
    // The first release leaves the second opener's reference, so the disk file must still be open.
    EXPECT_TRUE(m_fake.CallsOf({FakeExeFiles::CLOSE}).empty());
    ExeFileRelease(second);
    EXPECT_EQ(m_fake.CallsOf({FakeExeFiles::CLOSE}).size(), 1u);
}

TEST_F(ExeFileFakeTest, OpensRefusedByTheRecordInTheTable) {
    // A record of the other kind, and writing a record that is open for
    // reading only, fail with the error that explains it.
    struct Case {
        const wchar_t* name;
        uint32_t firstFlags;
        uint32_t readOnlyError;  // not 0: the disk file refuses writing with this
        uint32_t expected;
    } cases[] = {
        {L"read-only attribute", FILE_OPEN_READ, FILE_ERROR_ACCESS, FILE_ERROR_ACCESS},
        {L"opened read-only", FILE_OPEN_READ | FILE_OPEN_READ_ONLY, 0, FILE_ERROR_IN_USE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        const std::wstring path = std::wstring(L"C:\\t\\") + c.name;
        m_fake.SetFile(path, Pattern(2, 8));
        if (c.readOnlyError)
            m_fake.SetReadOnly(path, c.readOnlyError);
        uint32_t error = 0;
        CFileRecord* held = Open(path, c.firstFlags, &error);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->openError, c.expected);
        // Cleared so that the value tested next can only come from the refused open.
        error = 0;
        EXPECT_FALSE(Open(path, FILE_OPEN_WRITE, &error));
        EXPECT_EQ(error, c.expected);
        // Reading still shares the record.
        CFileRecord* reader = Open(path, FILE_OPEN_READ, &error);
        EXPECT_EQ(reader, held);
        ExeFileRelease(reader);
        ExeFileRelease(held);
    }

    CFileRecord* standalone = Open(m_path, FILE_OPEN_WRITE);
    ASSERT_TRUE(standalone);
    uint32_t error = 0;
    // The path is held by a standalone record, so the lookup for the archive kind refuses it
    // without opening the disk file again.
    EXPECT_FALSE(OpenCounting(m_path.c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_IN_USE);
    ExeFileRelease(standalone);
}

TEST_F(ExeFileFakeTest, EmptyFileIsLoadedAtOnce) {
    m_fake.SetFile(m_path, {});
    CFileRecord* record = Open(m_path, FILE_OPEN_READ);
    ASSERT_TRUE(record);
    EXPECT_TRUE(ExeFileIsLoaded(record));
    // A read of 0 bytes is not a valid request, so an empty file gets its empty buffer without one
    // and counts as loaded when the open returns.
    EXPECT_TRUE(m_fake.CallsOf({FakeExeFiles::READ}).empty());
    // Starts as something other than 0 to show that the lock stores the size.
    uint32_t bytes = 99;
    const auto* data = static_cast<const uint8_t*>(ExeFileLock(record, &bytes));
    EXPECT_EQ(bytes, 0u);
    ASSERT_TRUE(data);
    EXPECT_EQ(data[0] | data[1], 0) << "followed by two zero bytes";
    ExeFileFreeBuffer(data);
    ExeFileRelease(record);
}

TEST_F(ExeFileFakeTest, MissingFileForReadingIsNotFoundAndForWritingIsCreated) {
    uint32_t error = 0;
    EXPECT_FALSE(Open(m_path, FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_NOT_FOUND);
    // With FILE_OPEN_WRITE among the flags the same missing path is created, even though reading
    // is asked for too.
    CFileRecord* record = Open(m_path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(record);
    EXPECT_TRUE(m_fake.Exists(m_path));
    EXPECT_EQ(m_fake.CallsOf({FakeExeFiles::OPEN}).back().flags, FILE_OPEN_FLAG_WRITE);
    ExeFileRelease(record);
}

// The write protocol: the requests issued for one write, one in flight at a
// time, and the length set when the record closes.
TEST_F(ExeFileFakeTest, WritesIssueTheProtocolInOrder) {
    struct Step {
        FakeExeFiles::Kind kind;
        uint64_t offset;
        uint32_t bytes;
        // For a flush, the length to cut the file to, or KEEP to leave it; not compared for
        // writes.
        uint64_t size;
    };
    constexpr uint64_t KEEP = IO_FILE_DONT_TRUNCATE;
    struct Case {
        const char* name;
        bool resizeSafe;
        uint32_t newSize;
        std::vector<Step> steps;
        uint64_t closeSize;
        std::vector<uint8_t> diskBeforeClose;  // empty: the new contents
    } cases[] = {
        {"safe grow", true, 30,
         {{FakeExeFiles::WRITE, 10, 20, 0}, {FakeExeFiles::FLUSH, 0, 0, KEEP}, {FakeExeFiles::WRITE, 0, 10, 0}},
         KEEP, {}},
        {"safe shrink", true, 4, {{FakeExeFiles::WRITE, 0, 4, 0}, {FakeExeFiles::FLUSH, 0, 0, 4}}, KEEP, {}},
        {"safe same size", true, 10, {{FakeExeFiles::WRITE, 0, 10, 0}}, KEEP, {}},
        {"plain grow", false, 30, {{FakeExeFiles::WRITE, 0, 30, 0}}, KEEP, {}},
        {"plain shrink", false, 4, {{FakeExeFiles::WRITE, 0, 4, 0}}, 4, {}},
        {"safe to empty", true, 0, {{FakeExeFiles::FLUSH, 0, 0, 0}}, KEEP, {}},
    };
    const std::vector<uint8_t> oldBytes = Pattern(3, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_fake.SetFile(m_path, oldBytes);
        CFileRecord* record = Open(m_path, FILE_OPEN_READ | FILE_OPEN_WRITE);
        ASSERT_TRUE(record);
        m_fake.CompleteAll();
        // Drops the open and the loading read from the record of calls, so that what follows
        // belongs to the write under test.
        m_fake.ClearCalls();

        const std::vector<uint8_t> newBytes = Pattern(4, c.newSize);
        EXPECT_TRUE(ExeFileWrite(record, newBytes.data(), c.newSize, c.resizeSafe));
        EXPECT_EQ(Locked(record), newBytes) << "the record holds the new contents at once";
        // Completing one request may issue the next of the same write, so the count is tested
        // again before each completion.
        while (m_fake.Pending()) {
            EXPECT_EQ(m_fake.Pending(), 1u) << "one request in flight";
            m_fake.CompleteNext();
        }
        const auto calls = m_fake.CallsOf({FakeExeFiles::READ, FakeExeFiles::WRITE, FakeExeFiles::FLUSH});
        ASSERT_EQ(calls.size(), c.steps.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].kind, c.steps[i].kind) << i;
            EXPECT_EQ(calls[i].offset, c.steps[i].offset) << i;
            EXPECT_EQ(calls[i].bytes, c.steps[i].bytes) << i;
            if (calls[i].kind == FakeExeFiles::FLUSH) {
                EXPECT_EQ(calls[i].size, c.steps[i].size) << i;
            }
        }
        if (c.closeSize != KEEP) {
            // Without the protocol the old tail stays until the record goes.
            std::vector<uint8_t> expected = newBytes;
            // For the plain shrink from 10 to 4 the disk holds the 4 new bytes followed by old
            // bytes 4 to 9; the close with size 4 then cuts them off.
            expected.insert(expected.end(), oldBytes.begin() + c.newSize, oldBytes.end());
            EXPECT_EQ(m_fake.Contents(m_path), expected);
        }
        ExeFileRelease(record);
        const auto closes = m_fake.CallsOf({FakeExeFiles::CLOSE});
        ASSERT_EQ(closes.size(), 1u);
        EXPECT_EQ(closes[0].size, c.closeSize);
        EXPECT_EQ(m_fake.Contents(m_path), newBytes);
        m_fake.ClearCalls();
    }
}

TEST_F(ExeFileFakeTest, WritesQueueBehindTheOneInFlightAndLandInOrder) {
    m_fake.SetFile(m_path, {});
    CFileRecord* record = Open(m_path, FILE_OPEN_WRITE);
    ASSERT_TRUE(record);
    const std::vector<uint8_t> a = Pattern(5, 40), b = Pattern(6, 40), c = Pattern(7, 40);
    // The file starts empty, so this growth has no old head to protect and takes a single write.
    // The other two keep the size at 40, which gives three writes in all, none merged or skipped.
    ExeFileWrite(record, a.data(), 40, true);
    ExeFileWrite(record, b.data(), 40, true);
    // The caller's data may go away at once: the layer copied it.
    std::vector<uint8_t> last = c;
    ExeFileWrite(record, last.data(), 40, true);
    std::fill(last.begin(), last.end(), 0xEE);
    // The caller's reference goes while two writes are still queued; the pending work has to keep
    // the record, and the disk file open, until the last one lands.
    ExeFileRelease(record);
    EXPECT_EQ(m_fake.Pending(), 1u);
    m_fake.CompleteAll();
    EXPECT_EQ(m_fake.Contents(m_path), c);
    EXPECT_EQ(m_fake.CallsOf({FakeExeFiles::WRITE}).size(), 3u);
    EXPECT_EQ(m_fake.CallsOf({FakeExeFiles::CLOSE}).size(), 1u) << "closed after the queue drained";
}

TEST_F(ExeFileFakeTest, MakeTextGivesUtf16WithTheMark) {
    struct Case {
        const char* name;
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;  // then the two zero bytes that terminate it
        bool same;                 // the given data is returned, still locked
    } cases[] = {
        {"swapped", {0xFE, 0xFF, 0x00, 0x41}, {0xFF, 0xFE, 0x41, 0x00}, false},
        {"swapped odd", {0xFE, 0xFF, 0x00, 0x41, 0x42}, {0xFF, 0xFE, 0x41, 0x00, 0x00}, false},
        {"ansi", {'H', 'i'}, {0xFF, 0xFE, 'H', 0, 'i', 0}, false},
        {"empty", {}, {0xFF, 0xFE}, false},
        {"one byte", {'x'}, {0xFF, 0xFE, 'x', 0}, false},
        {"little-endian", {0xFF, 0xFE, 0x41, 0x00}, {0xFF, 0xFE, 0x41, 0x00}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFileBuffer* source = CFileBuffer::CreateCopy(c.in.data(), (uint32_t)c.in.size());
        const uint8_t* data;
        {
            CFileTableLock lock;
            // Lock must be called under the file-table lock, but the lock on the buffer outlasts
            // this scope and is handed to ExeFileMakeText.
            data = source->Lock();
        }
        uint32_t bytes = 0;
        const auto* text = static_cast<const uint8_t*>(ExeFileMakeText(data, (uint32_t)c.in.size(), &bytes));
        EXPECT_EQ(bytes, c.out.size());
        EXPECT_EQ(std::vector<uint8_t>(text, text + bytes), c.out);
        EXPECT_EQ(text[bytes] | text[bytes + 1], 0);
        EXPECT_EQ(text == data, c.same);
        // source can still be examined after its lock is gone because the creator's reference is
        // held until the end of the case.
        EXPECT_EQ(source->m_lockCount, c.same ? 1u : 0u) << "the given lock goes with a new buffer";
        if (!c.same) {
            EXPECT_EQ(CFileBuffer::FromData(text)->m_lockCount, 1u);
        }
        ExeFileFreeBuffer(text);
        source->DecRef();
    }
}

TEST_F(ExeFileFakeTest, DeletingAnOpenPathFailsAndKeepsTheFile) {
    m_fake.SetFile(m_path, Pattern(8, 5));
    CFileRecord* record = Open(m_path, FILE_OPEN_READ);
    uint32_t error = 0;
    EXPECT_FALSE(ExeFileDeletePath(L"c:\\data\\FILE.DAT", &error));
    EXPECT_EQ(error, FILE_ERROR_IN_USE);
    EXPECT_TRUE(m_fake.Exists(m_path));
    // The refusal comes from the table alone; the disk was not asked to delete.
    EXPECT_TRUE(m_fake.CallsOf({FakeExeFiles::REMOVE}).empty());
    ExeFileRelease(record);
    // The read started by the open still holds the record after the release. Until it completes,
    // the path counts as open and a delete would be refused again.
    m_fake.CompleteAll();
    error = 0;
    EXPECT_TRUE(ExeFileDeletePath(m_path.c_str(), &error));
    EXPECT_FALSE(m_fake.Exists(m_path));
    EXPECT_FALSE(ExeFileDeletePath(m_path.c_str(), &error));
    EXPECT_EQ(error, FILE_ERROR_ACCESS);
}

TEST_F(ExeFileFakeTest, FailedReadLeavesAnEmptyBufferAndIsReadAgain) {
    vhtest::LogCapture log;
    m_fake.SetFile(m_path, Pattern(9, 64));
    m_fake.FailNext(FakeExeFiles::READ, FILE_ERROR_ACCESS);
    CFileRecord* record = Open(m_path, FILE_OPEN_READ);
    ASSERT_TRUE(record);
    // Nothing completed the read before this; the wait inside the lock lets it finish, with the
    // failure armed above.
    EXPECT_TRUE(Locked(record).empty()) << "the reader sees no stale bytes";
    EXPECT_EQ(ExeFileGetReadError(record), FILE_ERROR_ACCESS);
    EXPECT_EQ(log.Count(1, L"Read of '" + m_path + L"' failed, error 4"), 1u);

    // Opening for reading again finds the same record, but as its last read failed a new one is
    // started. The read error belongs to the current contents, so it returns to 0 when this read
    // succeeds.
    CFileRecord* again = Open(m_path, FILE_OPEN_READ);
    EXPECT_EQ(again, record);
    EXPECT_EQ(Locked(again), Pattern(9, 64));
    EXPECT_EQ(ExeFileGetReadError(record), 0u);
    ExeFileRelease(again);
    ExeFileRelease(record);
}

TEST_F(ExeFileFakeTest, FailedWriteOrFlushIsRememberedAndReported) {
    struct Case {
        const char* name;
        FakeExeFiles::Kind failing;
        uint32_t newSize;
    } cases[] = {
        {"write", FakeExeFiles::WRITE, 10},
        {"truncating flush", FakeExeFiles::FLUSH, 4},
        {"flush before the head write", FakeExeFiles::FLUSH, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::LogCapture log;
        m_fake.SetFile(m_path, Pattern(10, 10));
        CFileRecord* record = Open(m_path, FILE_OPEN_WRITE);
        ASSERT_TRUE(record);
        m_fake.FailNext(c.failing, FILE_ERROR_ACCESS);
        const std::vector<uint8_t> bytes = Pattern(11, c.newSize);
        // The result tells of earlier failures, not of the request being queued, so it is true
        // although this write is about to fail.
        EXPECT_TRUE(ExeFileWrite(record, bytes.data(), c.newSize, true)) << "nothing failed before";
        m_fake.CompleteAll();
        EXPECT_EQ(ExeFileGetIoError(record), FILE_ERROR_ACCESS);
        EXPECT_EQ(log.Count(1, std::wstring(c.failing == FakeExeFiles::WRITE ? L"Write" : L"Flush") + L" of '" +
                                   m_path + L"' failed, error 4"),
                  1u);
        // The armed failure hit one request and is used up. This write is refused nothing and
        // completes, yet the result is false because of the error remembered on the record.
        EXPECT_FALSE(ExeFileWrite(record, bytes.data(), c.newSize, true)) << "the next write reports it";
        m_fake.CompleteAll();
        EXPECT_EQ(ExeFileGetIoError(record), FILE_ERROR_ACCESS) << "it stays";
        ExeFileRelease(record);
    }
}

TEST_F(ExeFileFakeTest, CompletionsReachTheTargetWithTheirResult) {
    m_fake.SetFile(m_path, Pattern(12, 100));
    uint32_t error = 0;
    CountingRecord* record = OpenCounting(m_path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(record);
    // Hits the first of the two writes; the second must still complete and be counted with
    // success.
    m_fake.FailNext(FakeExeFiles::WRITE, FILE_ERROR_BAD_PATH);
    QueueWrite(record, Pattern(13, 20), 0);
    QueueWrite(record, Pattern(14, 20), 20);
    {
        CFileTableLock lock;
        // Requests made directly through the table of calls need their own IoBegin, and carry the
        // record's Id so that the completion finds its target.
        record->IoBegin();
        ExeFileGetIo().flush(record->m_conn, 1, IO_FILE_DONT_TRUNCATE, record->Id());
        record->IoBegin();
        ExeFileGetIo().queueNotify(record->m_conn, 1, record->Id());
    }
    // Two writes of 20 bytes each; the flush and the marker are requests without bytes.
    EXPECT_EQ(ExeFileGetIoBytes(), 40u);
    m_fake.CompleteAll();
    EXPECT_EQ(record->count[NOTIFY_FILE_WRITE], 2u);
    EXPECT_EQ(record->count[NOTIFY_FILE_FLUSH], 1u);
    EXPECT_EQ(record->count[NOTIFY_FILE_MARKER], 1u);
    ASSERT_EQ(record->failures.size(), 1u);
    EXPECT_EQ(record->failures[0], std::make_pair((uint32_t)NOTIFY_FILE_WRITE, (uint32_t)FILE_ERROR_BAD_PATH));
    EXPECT_EQ(ExeFileGetIoError(record), FILE_ERROR_BAD_PATH);
    EXPECT_EQ(ExeFileGetIoBytes(), 0u);
    EXPECT_EQ(record->m_ioCount, 0u);
    EXPECT_EQ(record->RefCount(), 1) << "requests in flight held the record";
    ExeFileRelease(record);
}

TEST_F(ExeFileFakeTest, ReadWithCrcEmptiesTheBufferOnMismatch) {
    const std::vector<uint8_t> bytes = Pattern(15, 32);
    m_fake.SetFile(m_path, bytes);
    uint32_t error = 0;
    CountingRecord* record = OpenCounting(m_path.c_str(), FILE_OPEN_READ, &error);
    ASSERT_TRUE(record);
    const uint32_t crc = CrcCompute(0, bytes.data(), bytes.size());
    struct Case {
        uint32_t crc;
        // Flipping one bit of the right CRC makes a certain mismatch, while 0 turns the test off
        // and the bytes arrive unchecked.
        bool error;
    } cases[] = {{crc, false}, {crc ^ 1, true}, {0, false}};
    for (const Case& c : cases) {
        CFileBuffer* buffer = QueueRead(record, 0, 32, c.crc);
        m_fake.CompleteAll();
        bool failed = false;
        const std::vector<uint8_t> seen = LockBuffer(buffer, &failed);
        EXPECT_EQ(failed, c.error);
        EXPECT_EQ(seen, c.error ? std::vector<uint8_t>{} : bytes);
        // The expected CRC is cleared by the completion; a buffer that still carried one could not
        // be written, as StartWrite asserts.
        EXPECT_EQ(buffer->m_crc, 0u);
        buffer->DecRef();
    }
    ExeFileRelease(record);
}

TEST_F(ExeFileFakeTest, ThrottleWaitsForBytesInFlight) {
    m_fake.SetFile(m_path, Pattern(16, 100));
    m_fake.SetFile(L"C:\\data\\other", Pattern(17, 10));
    ExeFileSetThrottleLimit(50);
    // The throttle looks at the bytes already in flight, which are 0 here, so a read of 100 bytes
    // passes a limit of 50 without waiting. The next open finds 100 in flight and has to wait.
    CFileRecord* first = Open(m_path, FILE_OPEN_READ);
    EXPECT_EQ(ExeFileGetIoBytes(), 100u);
    EXPECT_TRUE(m_fake.CallsOf({FakeExeFiles::SLEEP}).empty());
    CFileRecord* second = Open(L"C:\\data\\other", FILE_OPEN_READ);
    // The limit is shared by the whole layer, so it is reset before the ASSERT below, which could
    // leave the test early.
    ExeFileSetThrottleLimit(0);
    const auto sleeps = m_fake.CallsOf({FakeExeFiles::SLEEP});
    ASSERT_EQ(sleeps.size(), 1u) << "the first read completed during the sleep";
    EXPECT_EQ(sleeps[0].flags, 0u) << "the first sleep yields";
    EXPECT_TRUE(ExeFileIsLoaded(first));
    ExeFileRelease(first);
    ExeFileRelease(second);
}

TEST_F(ExeFileFakeTest, MisuseIsFatal) {
    EXPECT_ASSERTS(Open(L"", FILE_OPEN_READ), "*path");
    m_fake.SetFile(m_path, Pattern(18, 4));
    CFileRecord* readOnly = Open(m_path, FILE_OPEN_READ | FILE_OPEN_READ_ONLY);
    ASSERT_TRUE(readOnly);
    EXPECT_ASSERTS(ExeFileWrite(readOnly, "x", 1, false), "!file->openError");
    ExeFileRelease(readOnly);
    m_fake.CompleteAll();  // the read in flight held the record
    // Asks to write the same path, which works only because the read-only record has left the
    // table by now.
    CFileRecord* writable = Open(m_path, FILE_OPEN_WRITE);
    ASSERT_TRUE(writable);
    EXPECT_ASSERTS(ExeFileWrite(writable, nullptr, 1, false), "ptr || !bytes");
    {
        CFileTableLock lock;
        CFileBuffer* buffer = CFileBuffer::Create(8);
        // The buffer has 8 bytes: a read must fill it exactly, so 4 is refused, while a write may
        // take any first part, so 9 is the smallest size too large.
        EXPECT_ASSERTS(buffer->StartRead(writable, writable, 0, 4, 0), "m_totalBytes == bytes");
        EXPECT_ASSERTS(buffer->StartWrite(writable, writable, nullptr, 0, 9), "bytes <= m_totalBytes");
        buffer->DecRef();
    }
    ExeFileRelease(writable);
}

// ---------------------------------------------------------------------------
// Real files through the exe API's workers.

class ExeFileDiskTest : public testing::Test {
protected:
    void SetUp() override { ExeApiInitialize(); }
    void TearDown() override {
        // Destroying the workers drains every queued request.
        IExeGetApi()->destroy(INFINITE);
        // Removed after the workers are gone, so none can be inside a hook at that moment.
        ExeSetTestHooks(nullptr);
    }
    // Destroyed after TearDown has run, when the queued requests on its files are done.
    vhtest::TempDir m_dir{L"vh_exefile_table_test"};
};

TEST_F(ExeFileDiskTest, ConcurrentReadsAndWritesCompleteOnceWithTheRightBytes) {
    constexpr unsigned FILES = 8;
    constexpr unsigned CHUNKS = 16;
    constexpr uint32_t CHUNK = 3000;
    std::vector<CountingRecord*> records(FILES);
    std::vector<std::vector<CFileBuffer*>> reads(FILES);
    for (unsigned f = 0; f < FILES; ++f) {
        uint32_t error = 99;
        records[f] = OpenCounting(m_dir.At(L"archive" + std::to_wstring(f)).c_str(),
                                  FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
        ASSERT_TRUE(records[f]);
        EXPECT_EQ(error, 0u);
    }
    // Per file a thread queues each chunk's write and then its checked read;
    // the reads see the writes because one file's requests run in order.
    std::vector<std::thread> threads;
    for (unsigned f = 0; f < FILES; ++f) {
        threads.emplace_back([&, f] {
            for (unsigned c = 0; c < CHUNKS; ++c) {
                // Seeds differ for every chunk of every file, as c stays below 100: file 2, chunk
                // 5 uses 205. A chunk landing at the wrong offset or in the wrong file therefore
                // shows.
                const std::vector<uint8_t> bytes = Pattern(f * 100 + c, CHUNK);
                QueueWrite(records[f], bytes, (uint64_t)c * CHUNK);
                // Each thread touches only its own element of reads, so the outer vector needs no
                // lock.
                reads[f].push_back(QueueRead(records[f], (uint64_t)c * CHUNK, CHUNK,
                                             CrcCompute(0, bytes.data(), bytes.size())));
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (unsigned f = 0; f < FILES; ++f) {
        for (unsigned c = 0; c < CHUNKS; ++c) {
            bool failed = true;
            EXPECT_EQ(LockBuffer(reads[f][c], &failed), Pattern(f * 100 + c, CHUNK)) << f << ' ' << c;
            EXPECT_FALSE(failed);
            reads[f][c]->DecRef();
        }
    }
    // A read's waiter can go on before the completion has dropped its references, so the byte
    // count, the notification counts and RefCount are final only once the workers have drained.
    IExeGetApi()->destroy(INFINITE);
    EXPECT_EQ(ExeFileGetIoBytes(), 0u) << "every transfer completed once";
    for (unsigned f = 0; f < FILES; ++f) {
        EXPECT_EQ(records[f]->count[NOTIFY_FILE_WRITE], CHUNKS);
        EXPECT_TRUE(records[f]->failures.empty());
        EXPECT_EQ(records[f]->RefCount(), 1);
        ExeFileRelease(records[f]);
    }
}

TEST_F(ExeFileDiskTest, StandaloneWritesFromManyThreadsLandWhole) {
    constexpr unsigned FILES = 6;
    // The order covers growing, shrinking, emptying and growing again from empty; even-numbered
    // files do it with resizeSafe and odd ones without.
    const uint32_t sizes[] = {5000, 20000, 700, 0, 12345};
    std::vector<std::thread> threads;
    for (unsigned f = 0; f < FILES; ++f) {
        threads.emplace_back([&, f] {
            uint32_t error = 0;
            CFileRecord* record =
                ExeFileOpen(m_dir.At(L"plain" + std::to_wstring(f)).c_str(), FILE_OPEN_WRITE, &error);
            ASSERT_TRUE(record);
            for (unsigned v = 0; v < std::size(sizes); ++v) {
                const std::vector<uint8_t> bytes = Pattern(f * 10 + v, sizes[v]);
                EXPECT_TRUE(ExeFileWrite(record, bytes.data(), sizes[v], f % 2 == 0));
            }
            // Released with writes possibly still queued; they must all land before the record
            // closes.
            ExeFileRelease(record);
        });
    }
    for (std::thread& t : threads)
        t.join();
    // Draining also lets the records go, so the opens below read the disk instead of finding
    // contents still in memory.
    IExeGetApi()->destroy(INFINITE);
    ExeApiInitialize();
    for (unsigned f = 0; f < FILES; ++f) {
        uint32_t error = 0;
        CFileRecord* record = ExeFileOpen(m_dir.At(L"plain" + std::to_wstring(f)).c_str(), FILE_OPEN_READ, &error);
        ASSERT_TRUE(record);
        const unsigned last = (unsigned)std::size(sizes) - 1;
        EXPECT_EQ(Locked(record), Pattern(f * 10 + last, sizes[last])) << f;
        ExeFileRelease(record);
    }
}

// Refuses reads and writes but lets flushes through. The layer reports this Windows error as
// FILE_ERROR_ACCESS.
uint32_t FailEveryTransfer(uint32_t type, uint64_t, uint32_t) {
    return type == NOTIFY_FILE_FLUSH ? NO_ERROR : ERROR_ACCESS_DENIED;
}

TEST_F(ExeFileDiskTest, FailedTransfersAreReportedNotTakenAsDone) {
    const std::wstring path = m_dir.At(L"failing");
    uint32_t error = 0;
    CFileRecord* record = ExeFileOpen(path.c_str(), FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(record);
    const std::vector<uint8_t> bytes = Pattern(20, 4096);
    EXPECT_TRUE(ExeFileWrite(record, bytes.data(), 4096, false));
    ExeFileRelease(record);
    // The file is written and closed before the hooks go in, so the later open has 4096 real bytes
    // that it fails to read.
    IExeGetApi()->destroy(INFINITE);
    ExeApiInitialize();

    // Static, so that the hooks still exist when TearDown removes them, after this function has
    // returned.
    static const ExeTestHooks hooks = {nullptr, nullptr, FailEveryTransfer, nullptr};
    ExeSetTestHooks(&hooks);
    vhtest::LogCapture log;
    record = ExeFileOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(record);
    EXPECT_TRUE(Locked(record).empty()) << "a failed read yields no bytes";
    EXPECT_EQ(ExeFileGetReadError(record), FILE_ERROR_ACCESS);

    const std::vector<uint8_t> other = Pattern(21, 100);
    // True in spite of the failed read: that error is kept apart from the write and flush errors
    // this result reports.
    EXPECT_TRUE(ExeFileWrite(record, other.data(), 100, false));
    // Waits for the queued write to fail. The record stays open across the restart, so its
    // remembered error can be tested.
    IExeGetApi()->destroy(INFINITE);
    ExeApiInitialize();
    EXPECT_EQ(ExeFileGetIoError(record), FILE_ERROR_ACCESS);
    // Counted before the next write, which a worker may fail and log at once.
    EXPECT_EQ(log.Count(1, L"Write of '" + path + L"' failed, error 4"), 1u);
    EXPECT_FALSE(ExeFileWrite(record, other.data(), 100, false));
    ExeFileRelease(record);
}

}  // namespace
