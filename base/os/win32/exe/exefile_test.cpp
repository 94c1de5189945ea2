/*
 * Drives the asynchronous file calls against real files in a temporary directory, with test hooks
 * to fail or hold transfers. A test opens a file with a notification procedure, queues requests,
 * and keeps the key each one returns. The procedure files what it sees under that key in a shared,
 * locked map, and the test reads the map once FileWaitRequest says the request has finished.
 * Waiting first matters: before that, the record may be absent and the request's buffer may still
 * be in use. The fixture starts the workers and empties the map before a test, and stops the
 * workers before it removes the hooks.
 */
#include <windows.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/os/exe.h"
#include "base/os/exefile.h"
#include "base/os/win32/exe/exe_int.h"
#include "base/os/win32/exe/exe_test.h"
#include "base/os/win32/exe/exefile_int.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

using exetest::Event;
using exetest::HANDOFF_MS;

namespace {

// What the notification procedure saw, per key.
struct Seen {
    // The NOTIFY_FILE_ value of the latest notification for the key; a second one overwrites it
    // and shows up in count.
    uint32_t code;
    // A copy, so the test does not depend on the view still existing after the notification
    // returns.
    FileNotifyView view;
    uint32_t userWord;
    std::vector<uint8_t> readBytes;  // a read's buffer as the notification found it
    // Number of notifications for the key. Zero means none arrived, and a value above one reveals
    // a repeated notification.
    unsigned count;
};

// Guards s_seen, which notifications fill while the test thread looks keys up.
std::mutex s_seenLock;
std::map<uint32_t, Seen> s_seen;

// Stores the notification under its key. The first one for a key creates a zeroed entry through
// operator[], so count starts from 0 and becomes 1.
int RecordNotify(ExeFile*, uint32_t code, FileNotifyView* view, uint32_t* userWord) {
    std::lock_guard<std::mutex> lock(s_seenLock);
    Seen& seen = s_seen[view->key];
    seen.code = code;
    seen.view = *view;
    seen.userWord = *userWord;
    if (code == NOTIFY_FILE_READ) {
        // The bytes are copied here and now, which proves that the data was already in the buffer
        // when the notification ran and not merely by the time the wait ended.
        const uint8_t* p = (const uint8_t*)view->buffer;
        seen.readBytes.assign(p, p + view->bytes);
    }
    ++seen.count;
    return 0;
}

// Returns a copy, so the caller can examine it without the lock. An unknown key gives a zeroed
// Seen and is not inserted; its count of 0 is how a test checks that nothing was reported.
Seen SeenFor(uint32_t key) {
    std::lock_guard<std::mutex> lock(s_seenLock);
    auto it = s_seen.find(key);
    return it == s_seen.end() ? Seen{} : it->second;
}

// Repeatable test bytes: the same seed and count give the same content, so expected data can be
// rebuilt or compared without storing it. The top byte of a 32-bit linear congruential step is
// used because its low bits repeat with short periods. For seed 0, x starts at 1, the first step
// gives 0x41C67EA6, and the first byte is 0x41.
std::vector<uint8_t> Bytes(uint32_t seed, size_t count) {
    std::vector<uint8_t> bytes(count);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = (uint8_t)(x >> 24);
    }
    return bytes;
}

// Prepares a file directly through Windows, replacing an existing one, so that the setup does not
// rely on the file calls under test. The handle is closed before returning, since it shares
// nothing and would block the test's own open.
void WriteDiskFile(const std::wstring& path, const std::vector<uint8_t>& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Stays 0 for empty input, where WriteFile is skipped, so the size comparison at the end still
    // holds.
    DWORD done = 0;
    if (!bytes.empty())
        WriteFile(h, bytes.data(), (DWORD)bytes.size(), &done, nullptr);
    CloseHandle(h);
    ASSERT_EQ(done, bytes.size());
}

// The size the file system reports, without opening the file (the test's
// own handle may hold it unshared).
uint64_t DiskFileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // On failure the result is all ones, a size that no test expects, so a missing file cannot
    // pass as an empty one.
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return ~(uint64_t)0;
    // The high half must be widened before the shift; shifting a 32-bit DWORD by 32 would be
    // undefined.
    return ((uint64_t)data.nFileSizeHigh << 32) | data.nFileSizeLow;
}

// Reads a file back independently of the calls under test. A file that cannot be opened gives an
// empty vector, which then differs from the non-empty data the tests expect.
std::vector<uint8_t> ReadDiskFile(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    // Write sharing is allowed so that this open does not conflict with a handle that has write
    // access; such a handle must itself share reading.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    bytes.resize(GetFileSize(h, nullptr));
    DWORD done = 0;
    if (!bytes.empty())
        ReadFile(h, bytes.data(), (DWORD)bytes.size(), &done, nullptr);
    // Keeps just the bytes really read, so a short or failed read shows as a size difference and
    // not as trailing zeros.
    bytes.resize(done);
    CloseHandle(h);
    return bytes;
}

// Each test starts with running workers and a clean record, and ends with the
// seams removed and the workers destroyed (which drains every request).
class ExeFileTest : public testing::Test {
protected:
    // The record must be emptied because keys can come round again: after the test that wraps the
    // key counter, an old entry under a small key would add to a new request's count.
    void SetUp() override {
        ExeApiInitialize();
        std::lock_guard<std::mutex> lock(s_seenLock);
        s_seen.clear();
    }
    // The workers go first, because requests still being drained may call the hooks; removing the
    // hooks earlier would change the behaviour of a test's last requests.
    void TearDown() override {
        IExeGetApi()->destroy(INFINITE);
        ExeSetTestHooks(nullptr);
    }
    // Opens with RecordNotify as the procedure. The user word comes back in each notification as
    // Seen::userWord, and size, if given, receives the file's length.
    ExeFile* Open(const std::wstring& path, uint32_t flags, uint32_t* error, uint32_t userWord = 0,
                  uint64_t* size = nullptr) {
        return FileOpen(path.c_str(), RecordNotify, error, flags, 0, userWord, size, nullptr);
    }
    // A member, so it outlives TearDown: the workers have finished with the files before the
    // directory object is destroyed.
    vhtest::TempDir m_dir{L"vh_exefile_test"};
};

// ---------------------------------------------------------------------------
// Many reads and writes, queued from several threads over several files, go
// through the two workers: each notifies exactly once, writes land and reads
// return what the earlier writes of the same file stored.

TEST_F(ExeFileTest, ConcurrentReadsAndWritesCompleteOnceWithRightBytes) {
    // 6 files of 24 chunks, with a write and a read per chunk, make 288 requests.
    constexpr unsigned FILES = 6;
    constexpr unsigned CHUNKS = 24;
    constexpr uint32_t CHUNK = 4096;

    // Everything one caller thread touches. The requests point into data and reads, so neither may
    // be resized until the waits below have succeeded.
    struct FileState {
        ExeFile* file;
        std::vector<uint8_t> data;                 // what the file should hold
        std::vector<std::vector<uint8_t>> reads;  // the read buffers
        std::vector<uint32_t> writeKeys, readKeys;
    };
    // Sized once, up front: the threads hold references to the elements, which growth would
    // invalidate.
    std::vector<FileState> files(FILES);
    for (unsigned f = 0; f < FILES; ++f) {
        uint32_t error = 99;
        files[f].file = Open(m_dir.At(L"many" + std::to_wstring(f)), FILE_OPEN_FLAG_WRITE, &error, 1000 + f);
        ASSERT_TRUE(files[f].file);
        EXPECT_EQ(error, FILE_SUCCESS);
        files[f].data = Bytes(f, CHUNKS * CHUNK);
        // The 0xCC filling makes a buffer that no read touched differ from the expected data.
        files[f].reads.assign(CHUNKS, std::vector<uint8_t>(CHUNK, 0xCC));
    }

    // One caller thread per file; the writes go in reverse chunk order and
    // each chunk's read is queued right after its write.
    std::vector<std::thread> callers;
    for (unsigned f = 0; f < FILES; ++f) {
        // f is captured by value because the loop goes on changing it while the threads run. Each
        // thread uses just its own FileState, so the vectors of keys need no lock.
        callers.emplace_back([&files, f] {
            FileState& s = files[f];
            // Tests before decrementing, so c runs from 23 down to 0 without the unsigned counter
            // wrapping inside the body. The first write therefore lands at offset 94208, beyond
            // the end of the new file.
            for (unsigned c = CHUNKS; c-- > 0;) {
                // File number in the high half, chunk number in the low half: file 2, chunk 5
                // gives 0x20005.
                const uint32_t param = f << 16 | c;
                s.writeKeys.push_back(FileWrite(s.file, s.data.data() + c * CHUNK, (uint64_t)c * CHUNK,
                                                CHUNK, FILE_IO_NOTIFY, param));
                // Queued without waiting for the write, so the right bytes come back only if the
                // requests of one file keep their order.
                s.readKeys.push_back(FileRead(s.file, s.reads[c].data(), (uint64_t)c * CHUNK, CHUNK,
                                              FILE_IO_NOTIFY, param));
            }
        });
    }
    for (std::thread& t : callers)
        t.join();

    // A set drops duplicates, so two requests sharing a key would leave fewer than 288 entries.
    std::set<uint32_t> allKeys;
    for (FileState& s : files) {
        for (uint32_t key : s.writeKeys)
            allKeys.insert(key);
        for (uint32_t key : s.readKeys)
            allKeys.insert(key);
    }
    EXPECT_EQ(allKeys.size(), FILES * CHUNKS * 2u) << "every request has its own key";
    // A null file lets one loop wait for keys of all six files. After it no request uses the
    // buffers any more.
    for (uint32_t key : allKeys)
        ASSERT_EQ(FileWaitRequest(nullptr, key, HANDOFF_MS), 1);

    for (unsigned f = 0; f < FILES; ++f) {
        FileState& s = files[f];
        for (unsigned i = 0; i < CHUNKS; ++i) {
            // The keys were pushed in reverse chunk order: index 0 belongs to chunk 23 and index
            // 23 to chunk 0.
            const unsigned c = CHUNKS - 1 - i;
            const Seen w = SeenFor(s.writeKeys[i]);
            EXPECT_EQ(w.count, 1u);
            EXPECT_EQ(w.code, NOTIFY_FILE_WRITE);
            EXPECT_EQ(w.view.param, f << 16 | c);
            EXPECT_EQ(w.view.offset, (uint64_t)c * CHUNK);
            EXPECT_EQ(w.view.result, FILE_SUCCESS);
            EXPECT_EQ(w.userWord, 1000 + f);
            const Seen r = SeenFor(s.readKeys[i]);
            EXPECT_EQ(r.count, 1u);
            EXPECT_EQ(r.code, NOTIFY_FILE_READ);
            EXPECT_EQ(r.view.result, FILE_SUCCESS);
            EXPECT_TRUE(r.readBytes == std::vector<uint8_t>(s.data.begin() + c * CHUNK,
                                                            s.data.begin() + (c + 1) * CHUNK))
                << "file " << f << " chunk " << c;
        }
        FileClose(s.file, IO_FILE_DONT_TRUNCATE);
        EXPECT_TRUE(ReadDiskFile(m_dir.At(L"many" + std::to_wstring(f))) == s.data) << "file " << f;
    }
}

// ---------------------------------------------------------------------------
// A read past the end delivers the file's bytes followed by zeros, queued or
// at once; an immediate write lands before the call returns.

TEST_F(ExeFileTest, ShortReadFillsZerosAndImmediateTransfersWork) {
    const std::vector<uint8_t> data = Bytes(7, 100);
    WriteDiskFile(m_dir.At(L"short"), data);
    uint32_t error = 99;
    uint64_t size = 0;
    ExeFile* file = Open(m_dir.At(L"short"), 0, &error, 0, &size);
    ASSERT_TRUE(file);
    EXPECT_EQ(size, 100u);

    // Reading 100 bytes at offset 60 of a 100-byte file gives its last 40 bytes and then 60 zeros.
    std::vector<uint8_t> expected(data.begin() + 60, data.end());
    expected.resize(100, 0);
    // Adding to 0u makes both elements unsigned, which the braced list needs to have a single
    // type.
    for (uint32_t flags : {0u + FILE_IO_NOTIFY, 0u + FILE_IO_IMMEDIATE}) {
        std::vector<uint8_t> buffer(100, 0xCC);
        const uint32_t key = FileRead(file, buffer.data(), 60, 100, flags, 5);
        // An immediate transfer has finished on return, so its key is 0 and there is nothing to
        // wait for.
        if (flags & FILE_IO_IMMEDIATE) {
            EXPECT_EQ(key, 0u);
        } else {
            ASSERT_EQ(FileWaitRequest(file, key, HANDOFF_MS), 1);
            EXPECT_EQ(SeenFor(key).view.result, FILE_SUCCESS) << "a short read is no failure";
        }
        EXPECT_TRUE(buffer == expected) << "flags " << flags;
    }

    // 30 bytes at offset 90 overwrite the last 10 and append 20, which is why the file measures
    // 120 bytes at the end.
    const std::vector<uint8_t> patch = Bytes(8, 30);
    EXPECT_EQ(FileWrite(file, patch.data(), 90, 30, FILE_IO_IMMEDIATE, 0), 0u);
    std::vector<uint8_t> back(30);
    FileRead(file, back.data(), 90, 30, FILE_IO_IMMEDIATE, 0);
    EXPECT_TRUE(back == patch);
    FileClose(file, IO_FILE_DONT_TRUNCATE);
    EXPECT_EQ(ReadDiskFile(m_dir.At(L"short")).size(), 120u);
}

// ---------------------------------------------------------------------------
// Opening: the error numbers of the file layer, and the read-only fallback
// that reports why write access was refused.

TEST_F(ExeFileTest, OpenResultsAndErrors) {
    WriteDiskFile(m_dir.At(L"plain"), Bytes(1, 10));
    // Held by another reader that lets others read: write access is refused,
    // reading is not.
    WriteDiskFile(m_dir.At(L"reading"), Bytes(2, 10));
    // FILE_SHARE_READ alone makes Windows refuse a later open that asks for write access.
    HANDLE reading = CreateFileW(m_dir.At(L"reading").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reading, INVALID_HANDLE_VALUE);
    WriteDiskFile(m_dir.At(L"held"), Bytes(3, 10));
    // Sharing nothing refuses every later open, so even the read-only fallback has no way in.
    HANDLE held = CreateFileW(m_dir.At(L"held").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // CreateFileW without backup semantics refuses a directory with an access error.
    ASSERT_TRUE(CreateDirectoryW(m_dir.At(L"folder").c_str(), nullptr));

    // opened and error are checked separately because they are not opposites: a read-only open can
    // succeed and still report FILE_ERROR_IN_USE.
    struct Case {
        const wchar_t* name;
        uint32_t flags;
        bool opened;
        uint32_t error;
    } cases[] = {
        {L"missing", 0, false, FILE_ERROR_NOT_FOUND},
        {L"missing", FILE_OPEN_FLAG_WRITE | FILE_OPEN_FLAG_NO_CREATE, false, FILE_ERROR_NOT_FOUND},
        {L"nofolder\\file", FILE_OPEN_FLAG_WRITE, false, FILE_ERROR_BAD_PATH},
        {L"created", FILE_OPEN_FLAG_WRITE, true, FILE_SUCCESS},
        {L"plain", FILE_OPEN_FLAG_WRITE | FILE_OPEN_FLAG_NO_CREATE, true, FILE_SUCCESS},
        {L"plain", FILE_OPEN_FLAG_READ_ONLY, true, FILE_ERROR_IN_USE},
        {L"reading", FILE_OPEN_FLAG_WRITE, false, FILE_ERROR_IN_USE},
        {L"reading", 0, true, FILE_ERROR_IN_USE},  // read-only, and says why
        {L"held", FILE_OPEN_FLAG_WRITE, false, FILE_ERROR_IN_USE},
        {L"held", 0, false, FILE_ERROR_IN_USE},
        {L"folder", 0, false, FILE_ERROR_ACCESS},
    };
    for (const Case& c : cases) {
        // 99 is none of the expected codes, so a call that never set the error would be noticed,
        // even where success is expected.
        uint32_t error = 99;
        ExeFile* file = Open(m_dir.At(c.name), c.flags, &error);
        EXPECT_EQ(file != nullptr, c.opened) << c.name << " flags " << c.flags;
        EXPECT_EQ(error, c.error) << c.name << " flags " << c.flags;
        // Closed before the next case, since the file layer holds files unshared and some names
        // occur more than once.
        if (file)
            FileClose(file, IO_FILE_DONT_TRUNCATE);
    }
    CloseHandle(held);
    CloseHandle(reading);

    // A file opened for reading only really refuses writes: a queued write
    // reports its failure.
    uint32_t error = 99;
    ExeFile* file = Open(m_dir.At(L"plain"), FILE_OPEN_FLAG_READ_ONLY, &error);
    ASSERT_TRUE(file);
    const uint8_t byte = 1;
    // The write is accepted and gets a key like a valid one; its failure appears only in the
    // notification's result.
    const uint32_t key = FileWrite(file, &byte, 0, 1, FILE_IO_NOTIFY, 0);
    ASSERT_EQ(FileWaitRequest(file, key, HANDOFF_MS), 1);
    EXPECT_EQ(SeenFor(key).view.result, FILE_ERROR_ACCESS);
    FileClose(file, IO_FILE_DONT_TRUNCATE);

    // The first delete removes the file, which is closed by now; the second finds nothing and must
    // say so.
    EXPECT_TRUE(FileDelete(m_dir.At(L"plain").c_str()));
    EXPECT_FALSE(FileDelete(m_dir.At(L"plain").c_str()));
}

// Checks that misuse stops at an assertion with the given text. Each call breaks one precondition
// and keeps the other arguments usable, so that the intended check is the one that fires.
TEST_F(ExeFileTest, BrokenPreconditionsAreFatal) {
    const std::wstring path = m_dir.At(L"x");
    uint32_t error = 0;
    EXPECT_ASSERTS(FileOpen(path.c_str(), RecordNotify, &error, 9, 0, 0, nullptr, nullptr),
                   "(flags & FLAGS) != FLAGS");
    EXPECT_ASSERTS(FileOpen(L"relative.dat", RecordNotify, &error, 0, 0, 0, nullptr, nullptr),
                   "!StrCmpI(fullPath, temp)");
    EXPECT_ASSERTS(FileOpen(path.c_str(), nullptr, &error, 0, 0, 0, nullptr, nullptr), "notifyProc");
    EXPECT_ASSERTS(FileOpen(path.c_str(), RecordNotify, nullptr, 0, 0, 0, nullptr, nullptr), "error");

    // The transfer checks need a really open file; otherwise the file check could fire before
    // those for bytes and buffer.
    ExeFile* file = Open(path, FILE_OPEN_FLAG_WRITE, &error);
    ASSERT_TRUE(file);
    uint8_t byte = 0;
    EXPECT_ASSERTS(FileRead(file, &byte, 0, 0, 0, 0), "bytes");
    EXPECT_ASSERTS(FileRead(file, nullptr, 0, 1, 0, 0), "buffer");
    EXPECT_ASSERTS(FileWrite(nullptr, &byte, 0, 1, 0, 0), "file");
    FileClose(file, IO_FILE_DONT_TRUNCATE);
}

// ---------------------------------------------------------------------------
// A fake file layer fails the N-th transfer: the failure reaches that
// request's notification, and only that one's.

std::atomic<int> s_transferCount;
// Number of the transfer to fail, counted from 1. At 0 none fails, because the count is raised
// before the comparison.
std::atomic<int> s_failAt;
// The Windows error that the chosen transfer reports.
std::atomic<DWORD> s_failWith;

// Transfer hook: counts the call and returns the chosen error for exactly one of them. With
// s_failAt at 3, calls 1 and 2 return NO_ERROR, call 3 fails, and later calls succeed again. The
// counters are atomic because workers call this too.
uint32_t FailNth(uint32_t, uint64_t, uint32_t) {
    return ++s_transferCount == s_failAt.load() ? s_failWith.load() : NO_ERROR;
}

std::atomic<int> s_diskFullCalls;

// A full disk is counted; transfers fail at the chosen call, or not at all.
const ExeTestHooks FAIL_NTH_HOOKS = {nullptr, nullptr, FailNth, [] { ++s_diskFullCalls; }};
// Used for setup and for reading back, so that those transfers neither fail nor advance
// s_transferCount.
const ExeTestHooks NO_FAILURE_HOOKS = {nullptr, nullptr, nullptr, [] { ++s_diskFullCalls; }};

TEST_F(ExeFileTest, FailingTransferReportsItsFailure) {
    ExeSetTestHooks(&FAIL_NTH_HOOKS);
    uint32_t error = 99;
    ExeFile* file = Open(m_dir.At(L"failing"), FILE_OPEN_FLAG_WRITE, &error);
    ASSERT_TRUE(file);
    const std::vector<uint8_t> data = Bytes(9, 5 * 64);

    // One kind of request, the Windows error injected into it, and the file error its notification
    // must carry.
    struct Case {
        uint32_t type;
        DWORD windowsError;
        uint32_t result;
    } cases[] = {
        {NOTIFY_FILE_WRITE, ERROR_ACCESS_DENIED, FILE_ERROR_ACCESS},
        {NOTIFY_FILE_WRITE, ERROR_WRITE_FAULT, FILE_ERROR_BAD_PATH},  // unexpected: logged
        {NOTIFY_FILE_WRITE, ERROR_DISK_FULL, FILE_ERROR_BAD_PATH},
        {NOTIFY_FILE_READ, ERROR_READ_FAULT, FILE_ERROR_BAD_PATH},
        {NOTIFY_FILE_READ, ERROR_SHARING_VIOLATION, FILE_ERROR_IN_USE},
        {NOTIFY_FILE_FLUSH, ERROR_ACCESS_DENIED, FILE_ERROR_ACCESS},
    };
    for (const Case& c : cases) {
        // Start from a file holding the data, written with no failure.
        ExeSetTestHooks(&NO_FAILURE_HOOKS);
        // Immediate, so the file holds the old data before the failing hooks are installed.
        FileWrite(file, data.data(), 0, (uint32_t)data.size(), FILE_IO_IMMEDIATE, 0);
        // Reset while the non-counting hooks are active; the first request queued below is then
        // transfer 1.
        s_transferCount = 0;
        s_failAt = 3;
        s_failWith = c.windowsError;
        s_diskFullCalls = 0;
        ExeSetTestHooks(&FAIL_NTH_HOOKS);

        // Fresh buffers for each case, filled with 0xCC so that the zeros of a failed read must
        // have been written.
        std::vector<std::vector<uint8_t>> buffers(5, std::vector<uint8_t>(64, 0xCC));
        const std::vector<uint8_t> other = Bytes(10, 64);
        uint32_t keys[5];
        for (unsigned i = 0; i < 5; ++i) {
            if (c.type == NOTIFY_FILE_WRITE)
                keys[i] = FileWrite(file, other.data(), i * 64, 64, FILE_IO_NOTIFY, i);
            else if (c.type == NOTIFY_FILE_READ)
                keys[i] = FileRead(file, buffers[i].data(), i * 64, 64, FILE_IO_NOTIFY, i);
            else
                keys[i] = FileFlush(file, 1, IO_FILE_DONT_TRUNCATE, i);
        }
        // All five must finish before the checks, as the buffers, the records and the disk-full
        // count are still changing until then.
        for (uint32_t key : keys)
            ASSERT_EQ(FileWaitRequest(file, key, HANDOFF_MS), 1);
        for (unsigned i = 0; i < 5; ++i) {
            const Seen seen = SeenFor(keys[i]);
            EXPECT_EQ(seen.count, 1u);
            EXPECT_EQ(seen.code, c.type);
            // Index 2 is the third request queued. This relies on the requests of one file
            // reaching the hook in queue order.
            EXPECT_EQ(seen.view.result, i == 2 ? c.result : FILE_SUCCESS)
                << "type " << c.type << " error " << c.windowsError << " request " << i;
        }
        if (c.type == NOTIFY_FILE_READ) {
            EXPECT_TRUE(buffers[2] == std::vector<uint8_t>(64, 0)) << "a failed read delivers zeros";
            EXPECT_TRUE(buffers[3] == std::vector<uint8_t>(data.begin() + 192, data.begin() + 256));
        }
        if (c.type == NOTIFY_FILE_WRITE) {
            // The failed write stored nothing; the others did.
            std::vector<uint8_t> back(64);
            ExeSetTestHooks(&NO_FAILURE_HOOKS);
            // Offset 128 is chunk 2, whose write failed, so the old data must remain; offset 192
            // is chunk 3, which must hold the new bytes.
            FileRead(file, back.data(), 128, 64, FILE_IO_IMMEDIATE, 0);
            EXPECT_TRUE(back == std::vector<uint8_t>(data.begin() + 128, data.begin() + 192));
            FileRead(file, back.data(), 192, 64, FILE_IO_IMMEDIATE, 0);
            EXPECT_TRUE(back == other);
        }
        // A full disk has its own hook besides the request's result, called once for the one
        // failure and not for other errors.
        EXPECT_EQ(s_diskFullCalls.load(), c.windowsError == ERROR_DISK_FULL ? 1 : 0);
    }
    FileClose(file, IO_FILE_DONT_TRUNCATE);
}

// ---------------------------------------------------------------------------
// Flush and close set the length; the marker notifies with its parameter.

TEST_F(ExeFileTest, FlushCloseAndMarker) {
    uint32_t error = 99;
    ExeFile* file = Open(m_dir.At(L"length"), FILE_OPEN_FLAG_WRITE, &error);
    ASSERT_TRUE(file);
    const std::vector<uint8_t> data = Bytes(11, 50);
    // Queued without the notify flag and its key dropped; data must live until the write has run,
    // which the waits below ensure.
    FileWrite(file, data.data(), 0, 50, 0, 0);
    // Cuts the 50 bytes just written to 20; the flush is queued behind the write and so acts on
    // its result.
    const uint32_t flush = FileFlush(file, 1, 20, 77);
    const uint32_t marker = FileQueueNotify(file, 1, 88);
    ASSERT_EQ(FileWaitRequest(file, marker, HANDOFF_MS), 1);
    ASSERT_EQ(FileWaitRequest(file, flush, HANDOFF_MS), 1);
    EXPECT_EQ(SeenFor(flush).code, NOTIFY_FILE_FLUSH);
    EXPECT_EQ(SeenFor(flush).view.result, FILE_SUCCESS);
    EXPECT_EQ(SeenFor(flush).view.size, 20u);
    EXPECT_EQ(SeenFor(flush).view.param, 77u);
    EXPECT_EQ(SeenFor(marker).code, NOTIFY_FILE_MARKER);
    EXPECT_EQ(SeenFor(marker).view.param, 88u);
    EXPECT_EQ(SeenFor(marker).view.key, marker);
    EXPECT_EQ(DiskFileSize(m_dir.At(L"length")), 20u);

    // Without the notify flag nothing is reported.
    const uint32_t silent = FileQueueNotify(file, 0, 0);
    // Waiting works without a notification. It also makes the zero count meaningful, since the
    // request is known to have finished.
    ASSERT_EQ(FileWaitRequest(file, silent, HANDOFF_MS), 1);
    EXPECT_EQ(SeenFor(silent).count, 0u);

    // The length given at close applies after the flush's, so 20 bytes become 7.
    FileClose(file, 7);
    EXPECT_TRUE(ReadDiskFile(m_dir.At(L"length")) == std::vector<uint8_t>(data.begin(), data.begin() + 7));
}

// ---------------------------------------------------------------------------
// Waiting, closing with requests still queued, and the key wrap. A transfer
// hook holds the first two transfers, one per worker, until the test lets
// them go; both workers are then busy and later requests stay pending. (A
// second request of a held file would make a worker wait for the file lock
// with the worker lock held, by design, so each held transfer is of its own
// file.)

Event* s_gate;
Event* s_bothEntered;
// Transfers still to be held. It goes on falling below zero afterwards, which lets all later ones
// pass.
std::atomic<int> s_toHold;
std::atomic<int> s_held;

// Transfer hook: fetch_sub returns the value before the decrement, so starting from 2 the first
// two calls see 2 and 1 and block, and the third sees 0 and passes. The second to arrive signals
// that both workers are occupied.
uint32_t HoldTwo(uint32_t, uint64_t, uint32_t) {
    if (s_toHold.fetch_sub(1) > 0) {
        if (++s_held == 2)
            s_bothEntered->Set();
        s_gate->Wait();
    }
    return NO_ERROR;
}

TEST_F(ExeFileTest, WaitAndCloseWithRequestsQueued) {
    // These live on the test's stack while the hook reaches them through globals, so no held
    // transfer may outlast the test body.
    Event gate, bothEntered;
    s_gate = &gate;
    s_bothEntered = &bothEntered;
    // Set before the hooks are installed, so the first transfer already finds the right count.
    s_toHold = 2;
    s_held = 0;
    // Static because TearDown removes the hooks after this function has returned; a local table
    // would be gone by then.
    static const ExeTestHooks hooks = {nullptr, nullptr, HoldTwo, nullptr};
    ExeSetTestHooks(&hooks);

    const std::wstring path = m_dir.At(L"queued");
    uint32_t error = 99;
    ExeFile* file = Open(path, FILE_OPEN_FLAG_WRITE, &error);
    ExeFile* other = Open(m_dir.At(L"other"), FILE_OPEN_FLAG_WRITE, &error);
    ASSERT_TRUE(file && other);
    const std::vector<uint8_t> data = Bytes(12, 40);
    const uint32_t first = FileWrite(file, data.data(), 0, 20, FILE_IO_NOTIFY, 1);
    const uint32_t otherKey = FileWrite(other, data.data(), 0, 20, FILE_IO_NOTIFY, 3);
    // Without this wait a worker might still be free, and the second request could run instead of
    // staying pending.
    ASSERT_TRUE(bothEntered.Wait());
    const uint32_t second = FileWrite(file, data.data() + 20, 20, 20, FILE_IO_NOTIFY, 2);

    EXPECT_EQ(FileWaitRequest(file, 0, 0), 1) << "key 0 was never queued";
    EXPECT_EQ(FileWaitRequest(file, first, 0), 0) << "running";
    EXPECT_EQ(FileWaitRequest(file, second, 0), 0) << "pending";
    EXPECT_EQ(FileWaitRequest(file, second, 1), 0) << "a timed-out wait";

    FileClose(file, IO_FILE_DONT_TRUNCATE);
    FileClose(other, IO_FILE_DONT_TRUNCATE);
    // The requests keep the file open, unshared: an open of the path waits
    // for them and for the close instead of failing with a sharing violation.
    ExeFile* again = nullptr;
    uint32_t againError = 99;
    std::atomic<bool> opened{false};
    // The open blocks until the gate is set, so it needs its own thread; on the test thread it
    // would never reach gate.Set().
    std::thread opener([&] {
        again = Open(path, FILE_OPEN_FLAG_WRITE, &againError);
        opened = true;
    });
    // Gives the opener time to get into the open, so that the check below sees a waiting call and
    // not just a thread that has yet to start.
    Sleep(100);
    EXPECT_FALSE(opened.load()) << "the open must wait while the closing file is held";

    gate.Set();
    // By key alone, since both files have been closed and their pointers must not be passed on.
    EXPECT_EQ(FileWaitRequest(nullptr, second, INFINITE), 1);
    EXPECT_EQ(FileWaitRequest(nullptr, otherKey, INFINITE), 1);
    EXPECT_EQ(FileWaitRequest(nullptr, first, INFINITE), 1);
    // Must come before again and againError are read: they are plain variables written by the
    // opener.
    opener.join();
    for (uint32_t key : {first, second, otherKey}) {
        EXPECT_EQ(SeenFor(key).count, 1u) << "notifications of a closed file still arrive";
        EXPECT_EQ(SeenFor(key).view.result, FILE_SUCCESS);
    }
    ASSERT_TRUE(again);
    EXPECT_EQ(againError, FILE_SUCCESS);
    FileClose(again, IO_FILE_DONT_TRUNCATE);
    // Restarting the workers shows that a key from before the restart still counts as finished,
    // not as unknown or pending.
    IExeGetApi()->destroy(INFINITE);
    ExeApiInitialize();
    EXPECT_EQ(FileWaitRequest(nullptr, first, 0), 1) << "finished long ago";
    EXPECT_TRUE(ReadDiskFile(path) == data);
}

// A file closed from its own last notification is reopened at once by
// another thread: the open must not meet the handle that the finishing
// request still holds.
namespace {
// The file whose notification closes it. The reopened file uses RecordNotify, so it is not closed
// this way.
ExeFile* s_closeInNotify = nullptr;
int CloseInNotify(ExeFile* file, uint32_t, FileNotifyView*, uint32_t*) {
    if (file == s_closeInNotify)
        FileClose(file, IO_FILE_DONT_TRUNCATE);
    return 0;
}
}  // namespace

TEST_F(ExeFileTest, ReopenRightAfterCloseInNotification) {
    const std::wstring path = m_dir.At(L"reopen");
    const std::vector<uint8_t> data = Bytes(5, 64);
    // The outcome depends on whether the reopen arrives before the worker drops its handle, so
    // many rounds give that overlap a chance to occur.
    for (int round = 0; round < 50; ++round) {
        uint32_t error = 99;
        ExeFile* file = FileOpen(path.c_str(), CloseInNotify, &error, FILE_OPEN_FLAG_WRITE, 0, 0,
                                 nullptr, nullptr);
        ASSERT_TRUE(file);
        // Set before the write is queued, because the notification may run before FileWrite even
        // returns.
        s_closeInNotify = file;
        const uint32_t key = FileWrite(file, data.data(), 0, (uint32_t)data.size(), FILE_IO_NOTIFY, 0);
        ASSERT_EQ(FileWaitRequest(nullptr, key, INFINITE), 1);
        // The notification has run (and closed the file); the worker may
        // not have dropped the handle yet.
        ExeFile* again = Open(path, FILE_OPEN_FLAG_WRITE, &error);
        ASSERT_TRUE(again) << "round " << round << ": error " << error;
        FileClose(again, IO_FILE_DONT_TRUNCATE);
    }
    s_closeInNotify = nullptr;
}

TEST_F(ExeFileTest, KeyAfterAllOnesIsOne) {
    uint32_t error = 99;
    ExeFile* file = Open(m_dir.At(L"wrap"), FILE_OPEN_FLAG_WRITE, &error);
    ASSERT_TRUE(file);
    // The counter holds the last key given out. The next is 0xFFFFFFFF, and the one after skips 0
    // and gives 1, because 0 already stands for a request that was never queued.
    IExeSetKeyCounter(0xFFFFFFFE);
    EXPECT_EQ(FileQueueNotify(file, 1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(FileQueueNotify(file, 1, 0), 1u);
    FileClose(file, IO_FILE_DONT_TRUNCATE);
}

TEST_F(ExeFileTest, LastWriteTimeRoundTrips) {
    uint32_t error = 99;
    const std::wstring path = m_dir.At(L"time");
    ExeFile* file = Open(path, FILE_OPEN_FLAG_WRITE, &error);
    ASSERT_TRUE(file);
    const uint64_t when = 0x01D0000012345670ull;  // a time in 2014, in 100 ns units
    IExeGetApi()->fileSetTime(file, when);
    FileClose(file, IO_FILE_DONT_TRUNCATE);
    uint64_t read = 0;
    // Reopened for a fresh look at the stored time, which shows that it reached the disk and that
    // closing did not replace it.
    file = FileOpen(path.c_str(), RecordNotify, &error, 0, 0, 0, nullptr, &read);
    ASSERT_TRUE(file);
    EXPECT_EQ(read, when);
    FileClose(file, IO_FILE_DONT_TRUNCATE);
}

// Needs no fixture, as the mapping runs without workers. The codes are written as numbers to pin
// their values, so renumbering the constants would fail here.
TEST(ExeFileError, MapsWindowsErrors) {
    const struct {
        DWORD windowsError;
        uint32_t code;
    } cases[] = {
        {NO_ERROR, 0},
        {ERROR_FILE_NOT_FOUND, 2},
        {ERROR_PATH_NOT_FOUND, 3},
        {ERROR_BAD_NETPATH, 3},
        {ERROR_BAD_NET_NAME, 3},
        {ERROR_INVALID_NAME, 3},
        {ERROR_NETWORK_UNREACHABLE, 3},
        {ERROR_HOST_UNREACHABLE, 3},
        {ERROR_CANT_ACCESS_DOMAIN_INFO, 3},
        {ERROR_ACCESS_DENIED, 4},
        {ERROR_FILE_EXISTS, 4},
        {ERROR_ALREADY_EXISTS, 4},
        {ERROR_SHARING_VIOLATION, 5},
        {ERROR_LOCK_VIOLATION, 3},  // any other
    };
    for (const auto& c : cases)
        EXPECT_EQ(IExeFileErrorFrom(c.windowsError), c.code) << c.windowsError;
}

}  // namespace
