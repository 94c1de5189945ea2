/*
 * Tests the file front end at three levels: the coding of id paths, which touches no file; real
 * files and archives in a temporary directory; and a fake of the exe file layer, where requests
 * can be held, completed or made to fail on demand. Tests on real files must drain the workers
 * before they look at the results of a closed handle. The assertion texts are compared as well, so
 * rewording an ASSERT in the front end breaks tests here. The default archive is shared by the
 * whole process, so a test that sets it also clears it.
 */
#include "base/rtl/file.h"

#include <windows.h>

#include <string>
#include <vector>

#include "base/os/exe.h"
#include "base/os/exefile.h"
#include "base/os/win32/exe/exe_int.h"
#include "base/rtl/log.h"
#include "testsupport/fakeexefile.h"
#include "testsupport/logcapture.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

// Builds a path from character numbers. In a string literal a hex escape would swallow any hex
// digits that follow it; here each number stands alone.
std::wstring IdPath(std::initializer_list<wchar_t> chars) {
    return std::wstring(chars);
}

// ---------------------------------------------------------------------------
// File id paths.

TEST(FileIdPath, EncodesAndDecodes) {
    // The rows sit on the edges of the coding: the first id, the last before the low character
    // rolls over, the first after it, and the highest id. For 0x12345678 the id less 1 is 0x1246 *
    // 0xFF00 + 0x9C77, which gives the characters 0x9D77 and 0x1346.
    struct Case {
        uint32_t fileId;
        uint32_t stream;
        std::wstring path;
    } cases[] = {
        {1, 0, IdPath({0x100, 0x100})},
        {0xFF00, 0, IdPath({0xFFFF, 0x100})},
        {0xFF01, 0, IdPath({0x100, 0x101})},
        {1, 5, IdPath({0x100, 0x100, 0x105})},
        {0x12345678, 255, IdPath({0x9D77, 0x1346, 0x1FF})},
        {0xFE010000, 1, IdPath({0xFFFF, 0xFFFF, 0x101})},
    };
    for (const Case& c : cases) {
        // Filled with a nonzero value, so a missing terminator makes the string comparison fail.
        wchar_t out[4] = {0x7777, 0x7777, 0x7777, 0x7777};
        if (c.stream) {
            FileIdStreamToPath(c.fileId, c.stream, out);
        } else {
            FileIdToPath(c.fileId, out);
            wchar_t viaStream[4];
            FileIdStreamToPath(c.fileId, 0, viaStream);
            EXPECT_EQ(std::wstring(viaStream), c.path) << "stream 0 has no third character";
        }
        EXPECT_EQ(std::wstring(out), c.path) << std::hex << c.fileId;
        // Preset to a value no row uses, which shows that the stream is written even when it is 0.
        uint32_t stream = 99;
        EXPECT_EQ(ExtractArchiveFileId(c.path.c_str(), &stream), c.fileId);
        EXPECT_EQ(stream, c.stream);
    }
}

TEST(FileIdPath, OtherStringsAreDiskPaths) {
    // Each path fails a different test of the decoder: too short, a character below 0x100 in one
    // of the first three places, or a fourth character.
    const std::wstring paths[] = {
        L"",
        L"ab",
        IdPath({0x100}),
        IdPath({0x100, L'a'}),
        IdPath({L'a', 0x100}),
        IdPath({0x100, 0x100, L'x'}),  // a third character below 0x100
        IdPath({0x100, 0x100, 0xFF}),
        IdPath({0x100, 0x100, 0x105, 0x100}),  // too long
        IdPath({0x100, 0x100, 0x105, L'a'}),
    };
    for (const std::wstring& path : paths) {
        uint32_t stream = 99;
        EXPECT_EQ(ExtractArchiveFileId(path.c_str(), &stream), 0u) << testing::PrintToString(path);
        // The stream is reset to 0 for a refused path too, so a caller cannot pick up a stale
        // number.
        EXPECT_EQ(stream, 0u);
    }
    EXPECT_EQ(ExtractArchiveFileId(L"C:\\file", nullptr), 0u);
}

// Ids and streams come from the servers: one that no id path can carry is
// refused with a log line, never an assertion.
TEST(FileIdPath, OutOfRangeIdsAreRefusedWithALogLine) {
    struct Case {
        uint32_t fileId;
        uint32_t stream;
    } cases[] = {
        {FILE_ID_MAX + 1, 0},
        {0xFFFFFFFF, 0},
        {1, 0x100},
        {5, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.fileId << " stream " << c.stream);
        // Made anew for each row, so the count below covers this row alone.
        vhtest::LogCapture log;
        wchar_t out[4] = {0x7777, 0x7777, 0x7777, 0x7777};
        // FileIdToPath takes no stream, so it can refuse only the rows whose id is too large.
        if (!c.stream) {
            EXPECT_FALSE(FileIdToPath(c.fileId, out));
            EXPECT_EQ(out[0], 0);
        }
        // Set again because the call above may have emptied it already.
        out[0] = 0x7777;
        EXPECT_FALSE(FileIdStreamToPath(c.fileId, c.stream, out));
        EXPECT_EQ(out[0], 0);
        // The log line begins with the name of the refusing call, and both names contain "FileId".
        // A bad id is refused by both calls and logs twice; a bad stream is tried with one call
        // and logs once.
        EXPECT_EQ(log.Count(LOG_WARNING, L"FileId"), c.stream ? 1u : 2u);
    }
}

// Unlike a value above the limit, id 0 and a null path are the caller's own mistakes and must stop
// the program.
TEST(FileIdPath, MisuseIsFatal) {
    wchar_t out[4];
    EXPECT_ASSERTS(FileIdToPath(0, out), "fileId");
    EXPECT_ASSERTS(FileIdStreamToPath(0, 1, out), "fileId");
    EXPECT_ASSERTS(ExtractArchiveFileId(nullptr, nullptr), "data");
}

// ---------------------------------------------------------------------------
// Archive misuse and files that hold no archive.

TEST(FileIdPath, ReferenceStringNamesIdsInHexAndKeepsDiskPaths) {
    struct Case {
        uint32_t fileId;
        const wchar_t* text;
    };
    // Short ids are padded to six digits, and longer ones grow: 1 gives 0x000001, while 0x1000000
    // needs seven digits and FILE_ID_MAX eight.
    const Case cases[] = {
        {206255, L"0x0325af"}, {1, L"0x000001"}, {0xFFFFFF, L"0xffffff"},
        {0x1000000, L"0x1000000"}, {FILE_ID_MAX, L"0xfe010000"},
    };
    for (const Case& c : cases) {
        wchar_t path[4];
        // Stream 2 is used to show that the stream leaves no trace in the text.
        ASSERT_TRUE(FileIdStreamToPath(c.fileId, 2, path));
        FileRef ref;
        FileRefInit(&ref, path);
        EXPECT_STREQ(ref.Str(), c.text) << c.fileId;
        // A copy names the same file.
        const FileRef copy = ref;
        // Str() picks its pointer at each call, so the copy answers from its own idText and does
        // not point into the original.
        EXPECT_STREQ(copy.Str(), c.text);
    }
    const wchar_t* disk = L"models\\Tree.mdl";
    FileRef ref;
    FileRefInit(&ref, disk);
    // Compares pointers, not text: a disk path is passed through and not copied.
    EXPECT_EQ(ref.Str(), disk);
    FileRefInit(&ref, L"");
    EXPECT_STREQ(ref.Str(), L"");
    EXPECT_ASSERTS(FileRefInit(&ref, nullptr), "data");
}

// Holds only while no default archive is set, so it depends on other tests clearing theirs.
TEST(FileArchive, IdPathsNeedADefaultArchive) {
    const std::wstring idPath = IdPath({0x100, 0x100});
    uint32_t error = 0;
    EXPECT_ASSERTS(FileHandleOpen(idPath.c_str(), FILE_OPEN_READ, &error), "archivePtr");
    EXPECT_ASSERTS(FileHandleOpenId(1, FILE_OPEN_READ, &error), "archivePtr");
    EXPECT_ASSERTS(ArchiveOpenFile(nullptr, 1, 0, FILE_OPEN_READ, &error), "archivePtr");
    EXPECT_ASSERTS(FileDeletePath(idPath.c_str(), &error), "archivePtr");
    EXPECT_ASSERTS(ArchiveFileExists(nullptr, 1, 0), "archivePtr");
    EXPECT_ASSERTS(ArchiveSetAutoFlush(nullptr, true), "archivePtr");
    uint32_t lowest = 7, highest = 7;
    EXPECT_ASSERTS(ArchiveGetIdRange(nullptr, 1, &lowest, &highest), "archivePtr");
    EXPECT_EQ(lowest + highest, 0u) << "both are written first";
    // The result pointers are asserted before the archive is looked up, so this message comes
    // first although the archive is missing as well.
    EXPECT_ASSERTS(ArchiveGetIdRange(nullptr, 1, nullptr, &highest), "lowestFileId");
    EXPECT_EQ(error, 0u) << "no error word is written for a fatal misuse";
}

TEST(FileArchive, OpenRefusesIdPathsAndReportsNoArchive) {
    vhtest::TempDir dir(L"vh_file_archive_test");
    const std::wstring idPath = IdPath({0x100, 0x100});
    EXPECT_ASSERTS(ArchiveOpen(nullptr, FILE_OPEN_READ), "path");
    EXPECT_ASSERTS(ArchiveOpen(idPath.c_str(), FILE_OPEN_READ), "!ExtractArchiveFileId(path, 0)");
    // A file that holds no archive, opened without leave to create one.
    const std::string junk(2000, 'x');
    HANDLE file = CreateFileW(dir.At(L"data.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, junk.data(), (DWORD)junk.size(), &written, nullptr);
    CloseHandle(file);
    vhtest::LogCapture log;
    uint32_t error = 0;
    // Opened for reading only, so the 2000 bytes of junk must be reported and not replaced by a
    // new archive.
    EXPECT_FALSE(ArchiveOpen(dir.At(L"data.dat").c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(error, FILE_ERROR_NOT_ARCHIVE);
    EXPECT_EQ(log.Count(LOG_WARNING, L"'"), 1u);
    error = 0;
    // The empty path fails when the full path is made, before any archive code runs, hence error 3
    // and not 6.
    EXPECT_FALSE(ArchiveOpen(L"", FILE_OPEN_READ, &error));
    EXPECT_EQ(error, (uint32_t)FILE_ERROR_BAD_PATH);
}

// ---------------------------------------------------------------------------
// Disk files through the file table and the exe API's workers.

class FileDiskTest : public testing::Test {
protected:
    // Runs before m_dir is destroyed, so no queued request still needs the directory when it goes.
    void TearDown() override { Drain(); }
    // Every queued request finished (a closed file's writes included).
    static void Drain() {
        // Shutting the exe API down with an unlimited wait is what finishes the queue; it is then
        // started again for whatever runs next.
        IExeGetApi()->destroy(INFINITE);
        ExeApiInitialize();
    }
    static std::vector<uint8_t> ReadAll(HFile file) {
        unsigned bytes = 0;
        const auto* data = static_cast<const uint8_t*>(FileHandleLock(file, &bytes));
        // Copied before the unlock, which frees the buffer.
        std::vector<uint8_t> copy(data, data + bytes);
        FileHandleUnlock(file, data);
        return copy;
    }
    // Writes through the system directly, so a test's input does not depend on the code under
    // test. A failed ASSERT_NE leaves only this helper; the calling test runs on.
    static void WriteDisk(const std::wstring& path, const std::vector<uint8_t>& bytes) {
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD done = 0;
        if (!bytes.empty())
            WriteFile(h, bytes.data(), (DWORD)bytes.size(), &done, nullptr);
        CloseHandle(h);
    }
    vhtest::TempDir m_dir{L"vh_file_test"};
};

TEST_F(FileDiskTest, WritesLandAndReadBack) {
    const std::wstring path = m_dir.At(L"round.bin");
    uint32_t error = 0;
    HFile writer = FileHandleOpen(path.c_str(), FILE_OPEN_WRITE | FILE_OPEN_RESIZE_SAFE, &error);
    ASSERT_TRUE(writer);
    std::vector<uint8_t> last;
    // The sizes shrink and grow in turn and end on the smallest, so anything left of the 70000
    // bytes would show in the read. The pattern also depends on the size: the last write holds 3,
    // 10 and 17.
    for (uint32_t size : {1000u, 50u, 70000u, 3u}) {
        last.assign(size, 0);
        for (uint32_t i = 0; i < size; ++i)
            last[i] = (uint8_t)(i * 7 + size);
        EXPECT_TRUE(FileHandleWrite(writer, last.data(), size));
    }
    // The handle is closed with writes possibly still queued; they must land all the same, and the
    // drain waits for them.
    HandleClose(writer);
    Drain();

    HFile reader = FileHandleOpen(path.c_str(), FILE_OPEN_READ, &error);
    ASSERT_TRUE(reader);
    EXPECT_EQ(ReadAll(reader), last);
    // The lock in ReadAll has waited for the load, so this cannot depend on timing.
    EXPECT_TRUE(FileHandleIsLoaded(reader));
    EXPECT_NE(FileHandleGetTime(reader), 0u);
    EXPECT_TRUE(FileHandleGetExeFile(reader));
    EXPECT_EQ(FileHandleGetIoError(reader), 0u);
    HandleClose(reader);
}

// The default archive can be cleared again; calls with ids out of range are
// refused (error 2, a log line) with a default archive in place.
TEST_F(FileDiskTest, DefaultArchiveClearsAndIdsOutOfRangeAreRefused) {
    uint32_t error = 0;
    HArchive archive = ArchiveOpen(m_dir.At(L"data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(archive);
    ArchiveSetDefault(archive);
    // Opening for writing only succeeds although the archive is new and does not hold id 3 yet.
    HFile stored = FileHandleOpenId(3, FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(FileHandleWrite(stored, "abc", 3));
    HandleClose(stored);
    {
        vhtest::LogCapture log;
        error = 0;
        EXPECT_FALSE(FileHandleOpenId(FILE_ID_MAX + 1, FILE_OPEN_READ, &error));
        EXPECT_EQ(error, (uint32_t)FILE_ERROR_NOT_FOUND);
        error = 0;
        // The low byte of 0x103 is a valid stream, so a stream cut to eight bits would not be
        // refused. The archive was opened for both flags, which keeps the flag assertion out of
        // the way.
        EXPECT_FALSE(ArchiveOpenFile(nullptr, 3, 0x103, FILE_OPEN_READ | FILE_OPEN_WRITE, &error));
        EXPECT_EQ(error, (uint32_t)FILE_ERROR_NOT_FOUND);
        EXPECT_FALSE(ArchiveFileExists(nullptr, 3, 0x100));
        EXPECT_FALSE(ArchiveDeleteFile(nullptr, 0xFFFFFFFF));
        uint32_t lowest = 7, highest = 7;
        EXPECT_FALSE(ArchiveGetIdRange(nullptr, 0xFFFFFFFF, &lowest, &highest));
        EXPECT_EQ(lowest + highest, 0u);
        // One line for each of the five refused calls above.
        EXPECT_EQ(log.Count(LOG_WARNING, L""), 5u);
        EXPECT_TRUE(ArchiveFileExists(nullptr, 3, 0)) << "the id in range is still there";
    }
    // Clearing the default does not close the archive: id calls become fatal again, while the
    // archive's own handle still finds the stored file.
    ArchiveSetDefault(nullptr);
    EXPECT_ASSERTS(FileHandleOpenId(3, FILE_OPEN_READ, &error), "archivePtr");
    EXPECT_TRUE(ArchiveFileExists(archive, 3, 0));
    HandleClose(archive);
}

// A write that is queued is not yet written: waiting for it gives its result.
TEST(FileFake, WaitWrittenGivesTheResultOfTheQueuedWrites) {
    vhtest::FakeExeFiles fake;
    const std::wstring path = L"C:\\data\\out.bin";
    uint32_t error = 0;
    HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_WRITE | FILE_OPEN_RESIZE_SAFE, &error);
    ASSERT_TRUE(file);
    EXPECT_TRUE(FileHandleWrite(file, "12345", 5));
    EXPECT_TRUE(FileHandleWrite(file, "1234567890", 10));
    // Waiting carries out both queued writes. The second replaces the first as a whole, so the
    // file holds ten bytes and not fifteen.
    EXPECT_EQ(FileHandleWaitWritten(file), 0u);
    EXPECT_EQ(fake.Pending(), 0u);
    EXPECT_EQ(fake.Contents(path), (std::vector<uint8_t>{'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'}));
    fake.FailNext(vhtest::FakeExeFiles::WRITE, FILE_ERROR_ACCESS);
    // True means only that the write was queued and no earlier one had failed; the failure set up
    // above appears at the wait.
    EXPECT_TRUE(FileHandleWrite(file, "abc", 3)) << "queued; nothing failed yet";
    EXPECT_EQ(FileHandleWaitWritten(file), (uint32_t)FILE_ERROR_ACCESS);
    HandleClose(file);
}

TEST_F(FileDiskTest, LockTextConvertsToUtf16WithTheMark) {
    // The count includes the mark. Four ANSI bytes give 5 because a mark is added, six bytes of
    // UTF-16 give 3 because the mark is already in the file, and an empty file still gives 1.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::wstring text;  // from the mark to the terminator
        unsigned chars;
    } cases[] = {
        {"ansi", {'H', 'i', ' ', 'x'}, L"\xFEFFHi x", 5},
        {"utf-16", {0xFF, 0xFE, 'o', 0, 'k', 0}, L"\xFEFFok", 3},
        {"swapped", {0xFE, 0xFF, 0, 'o', 0, 'k'}, L"\xFEFFok", 3},
        {"empty", {}, L"\xFEFF", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's index picks the last letter, text_a to text_d, so each row has a file of its
        // own.
        const std::wstring path = m_dir.At(std::wstring(L"text_") + (wchar_t)('a' + (&c - cases)));
        WriteDisk(path, c.bytes);
        HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_READ);
        ASSERT_TRUE(file);
        unsigned chars = 0;
        wchar_t* text = FileHandleLockText(file, &chars);
        EXPECT_EQ(std::wstring(text), c.text);
        EXPECT_EQ(chars, c.chars);
        // The text pointer is released, as it is the only one the caller was given.
        FileHandleUnlock(file, text);
        HandleClose(file);
    }
}

TEST_F(FileDiskTest, ErrorsOfOpenAndDelete) {
    const std::wstring path = m_dir.At(L"shared.txt");
    WriteDisk(path, {'a', 'b'});
    uint32_t error = 0;
    EXPECT_FALSE(FileHandleOpen(m_dir.At(L"missing").c_str(), FILE_OPEN_READ, &error));
    EXPECT_EQ(error, (uint32_t)FILE_ERROR_NOT_FOUND);
    error = 0;
    EXPECT_FALSE(FileHandleOpen(L"", FILE_OPEN_READ, &error));
    EXPECT_EQ(error, (uint32_t)FILE_ERROR_BAD_PATH);

    // This open handle is what makes the write open and the delete below fail with error 5.
    HFile reader = FileHandleOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_READ_ONLY, &error);
    ASSERT_TRUE(reader);
    error = 0;
    EXPECT_FALSE(FileHandleOpen(path.c_str(), FILE_OPEN_WRITE, &error));
    EXPECT_EQ(error, (uint32_t)FILE_ERROR_IN_USE);
    error = 0;
    EXPECT_FALSE(FileDeletePath(path.c_str(), &error));
    EXPECT_EQ(error, (uint32_t)FILE_ERROR_IN_USE);
    EXPECT_EQ(GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES, true) << "the file stays";
    // A second reader is let in, and shares the record of the first.
    HFile second = FileHandleOpen(path.c_str(), FILE_OPEN_READ, &error);
    EXPECT_EQ(FileHandleGetExeFile(second), FileHandleGetExeFile(reader)) << "one record per path";
    EXPECT_EQ(ReadAll(second), (std::vector<uint8_t>{'a', 'b'}));
    HandleClose(second);
    HandleClose(reader);
    // The delete is refused while the file is open, so both handles must be closed and the workers
    // finished first.
    Drain();

    EXPECT_TRUE(FileDeletePath(path.c_str(), &error));
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    error = 0;
    EXPECT_FALSE(FileDeletePath(path.c_str(), &error));
    // Deleting a missing file gives error 4, whereas opening one gives 2.
    EXPECT_EQ(error, (uint32_t)FILE_ERROR_ACCESS);
    EXPECT_ASSERTS(FileDeletePath(nullptr, &error), "path");
}

TEST_F(FileDiskTest, WrongFlagsAreFatal) {
    const std::wstring path = m_dir.At(L"flags");
    uint32_t error = 0;
    // Opening for writing creates the file, which the reader further down relies on.
    HFile writer = FileHandleOpen(path.c_str(), FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(writer);
    unsigned bytes = 0;
    EXPECT_ASSERTS(FileHandleLock(writer, &bytes), "m_flags & FILE_OPEN_READ");
    EXPECT_ASSERTS(FileHandleIsLoaded(writer), "m_flags & FILE_OPEN_READ");
    // A null buffer is fatal even for a length of 0.
    EXPECT_ASSERTS(FileHandleWrite(writer, nullptr, 0), "buffer");
    HandleClose(writer);
    HFile reader = FileHandleOpen(path.c_str(), FILE_OPEN_READ, &error);
    ASSERT_TRUE(reader);
    // This assertion has no text of its own, so the whole expression is compared, with the
    // filePtr-> that the lock's message leaves out.
    EXPECT_ASSERTS(FileHandleWrite(reader, "x", 1), "filePtr->m_flags & FILE_OPEN_WRITE");
    EXPECT_ASSERTS(FileHandleLock(reader, nullptr), "bytes");
    EXPECT_ASSERTS(FileHandleLock(nullptr, &bytes), "filePtr");
    HandleClose(reader);
    EXPECT_ASSERTS(FileHandleOpen(nullptr, FILE_OPEN_READ), "path");
}

// A failed write is not taken as done: the handle reports it.
TEST(FileFake, FailedWriteIsReportedOnTheNextWriteAndByQuery) {
    vhtest::FakeExeFiles fake;
    const std::wstring path = L"C:\\data\\prefs.ini";
    fake.SetFile(path, {'o', 'l', 'd'});
    uint32_t error = 0;
    HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    ASSERT_TRUE(file);
    // Completes the load that opening for reading has started, so that only writes remain to be
    // followed.
    fake.CompleteAll();
    fake.FailNext(vhtest::FakeExeFiles::WRITE, FILE_ERROR_ACCESS);
    EXPECT_TRUE(FileHandleWrite(file, "new", 3));
    fake.CompleteAll();
    // Asking does not clear the error: the next write still returns false because of it.
    EXPECT_EQ(FileHandleGetIoError(file), (uint32_t)FILE_ERROR_ACCESS);
    EXPECT_FALSE(FileHandleWrite(file, "newer", 5));
    HandleClose(file);
    fake.CompleteAll();
    // The write that returned false was queued nevertheless, and its contents are the ones that
    // end up in the file.
    EXPECT_EQ(fake.Contents(path), (std::vector<uint8_t>{'n', 'e', 'w', 'e', 'r'}));
}

TEST(FileFake, FailedReadLocksToNothing) {
    vhtest::FakeExeFiles fake;
    const std::wstring path = L"C:\\data\\broken.txt";
    fake.SetFile(path, {'t', 'e', 'x', 't'});
    // Must be set before the open, because opening for reading starts the load at once.
    fake.FailNext(vhtest::FakeExeFiles::READ, FILE_ERROR_BAD_PATH);
    HFile file = FileHandleOpen(path.c_str(), FILE_OPEN_READ);
    ASSERT_TRUE(file);
    // Preset to a wrong value, so the 1 below must come from the call.
    unsigned chars = 9;
    wchar_t* text = FileHandleLockText(file, &chars);
    // The failed read locks to 0 bytes, and the conversion turns those into a lone mark, just as
    // for an empty file. Only the error query tells the two apart.
    EXPECT_EQ(std::wstring(text), L"\xFEFF");
    EXPECT_EQ(chars, 1u);
    EXPECT_EQ(FileHandleGetIoError(file), (uint32_t)FILE_ERROR_BAD_PATH);
    // The lock counted in spite of the failed read; without this the object would be destroyed
    // with a lock outstanding, which is asserted against.
    FileHandleUnlock(file, text);
    HandleClose(file);
}

}  // namespace
