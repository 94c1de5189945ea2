// The archive manager over the memory-backed owner of the tests: adding
// 100,000 small files with a commit every 1,000, the latency of one commit
// as the directory grows, and reading every file back beside a plain copy of
// the same bytes from one buffer. Disk I/O is not included: the owner keeps
// the file in memory and completes its requests at once, so the figures are
// the manager's own work plus the copies any owner makes.
//
// archive_disk runs the real archive on disk through the file front end: an
// archive file in a temporary folder, the same kind of load (100 to 2,000
// bytes per file, every other one compressible), commits every 1,000 files,
// and reading every file back beside one ordinary file of the same total
// bytes read whole through the same front end. Both files were just written,
// so the reads are usually served from the system's file cache.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/compress/cmpapi.h"
#include "base/os/osclock.h"
#include "base/os/exe.h"
#include "base/os/osfile.h"
#include "base/os/ospath.h"
#include "base/os/osalloc.h"
#include "base/rtl/exe/exearchivemgr.h"
#include "base/rtl/exe/filetable.h"
#include "base/rtl/file.h"
#include "base/rtl/path.h"
#include "bench/bench.h"
#include "testsupport/memarchivefile.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr uint32_t FILES = 100000;
constexpr uint32_t COMMIT_EVERY = 1000;

uint32_t FileSize(uint32_t id) {
    return 64 + (id * 37) % 400;
}

}  // namespace

BENCH(archive) {
    vhtest::MemArchiveFile file;
    ArchiveMgr* mgr = vhtest::MemArchiveOpen(&file, true);
    file.CompleteAll();
    ArchiveMgrSetAutoFlush(mgr, false);

    std::vector<uint8_t> data(512);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = (uint8_t)(i * 131 + 7);

    uint64_t totalBytes = 0;
    const Clock::time_point start = Clock::now();
    for (uint32_t id = 1; id <= FILES; ++id) {
        data[0] = (uint8_t)id;
        ArchiveMgrWriteStream(mgr, id, 0, data.data(), FileSize(id), 0);
        totalBytes += FileSize(id);
        if (id % COMMIT_EVERY == 0) {
            // Switching auto-flush (off again) commits what is pending.
            const Clock::time_point commit = Clock::now();
            ArchiveMgrSetAutoFlush(mgr, false);
            file.CompleteAll();
            const double seconds = Seconds(commit);
            if (id == 1000)
                BenchReport("commit at 1k entries", seconds * 1e3, "ms");
            else if (id == 10000)
                BenchReport("commit at 10k entries", seconds * 1e3, "ms");
            else if (id == FILES)
                BenchReport("commit at 100k entries", seconds * 1e3, "ms");
        }
    }
    BenchReport("add files, commit every 1k", FILES / Seconds(start), "files/s");

    std::vector<uint8_t> buffer(512);
    std::vector<uint32_t> sizes(FILES + 1);
    std::vector<uint8_t> first(FILES + 1);
    const Clock::time_point read = Clock::now();
    uint64_t checksum = 0;
    for (uint32_t id = 1; id <= FILES; ++id) {
        uint32_t index, size, extraBytes, crc;
        ArchiveMgrGetStreamInfo(mgr, id, 0, &index, &size, &extraBytes);
        ArchiveMgrReadStream(mgr, index, buffer.data(), &crc);
        checksum += buffer[0] + crc;
        sizes[id] = size;
        first[id] = buffer[0];
    }
    const double readSeconds = Seconds(read);
    BenchKeep(checksum);
    // Each file read back at the size written, starting with its id's byte.
    bool readRight = true;
    for (uint32_t id = 1; id <= FILES; ++id)
        readRight &= sizes[id] == FileSize(id) && first[id] == (uint8_t)id;
    BenchReport("read back", totalBytes / readSeconds / 1e6, "MB/s", readRight);

    // The same bytes copied from one ordinary buffer, in the same pieces.
    std::vector<uint8_t> plain(totalBytes);
    const Clock::time_point copy = Clock::now();
    uint64_t offset = 0;
    for (uint32_t id = 1; id <= FILES; ++id) {
        std::memcpy(buffer.data(), plain.data() + offset, FileSize(id));
        offset += FileSize(id);
        BenchKeep(buffer[0]);
    }
    BenchReport("plain copy of the same bytes", totalBytes / Seconds(copy) / 1e6, "MB/s", offset == totalBytes);
    ArchiveMgrClose(mgr);
}

namespace {

constexpr uint32_t DISK_FILES = 100000;
// Reads started before the first of them is locked, so that the workers
// load files while the caller checks earlier ones.
constexpr uint32_t READ_BATCH = 64;

uint32_t DiskFileSize(uint32_t id) {
    return 100 + (id * 7919u) % 1901;  // 100 .. 2000
}

// Fills out with the content of file id: text-like (compressible) for odd
// ids, noise for even ones; the first four bytes are the id.
void DiskFileContent(uint32_t id, std::vector<uint8_t>* out) {
    static const char WORDS[] = "the archive keeps every stream of every file ";
    const uint32_t size = DiskFileSize(id);
    out->resize(size);
    uint32_t x = id * 2246822519u + 7;
    for (uint32_t i = 0; i < size; ++i) {
        if (id & 1) {
            (*out)[i] = (uint8_t)WORDS[(i + id) % (sizeof(WORDS) - 1)];
        } else {
            x = x * 1103515245u + 12345u;
            (*out)[i] = (uint8_t)(x >> 16);
        }
    }
    std::memcpy(out->data(), &id, sizeof(id));
}

// Waits until every request the archive issued has completed (a commit's
// requests are chained, so the count stays above zero until it ends).
void WaitArchiveIdle(HArchive archive) {
    CFileRecord* record = FileHandleGetExeFile(archive);
    for (;;) {
        {
            CFileTableLock lock;
            if (!record->m_ioCount)
                return;
        }
        ThreadSleep(0);
    }
}

// Closes the archive and waits until its record is gone, so the file can be
// deleted.
void CloseArchiveAndSettle(HArchive archive) {
    CFileRecord* record = FileHandleGetExeFile(archive);
    {
        CFileTableLock lock;
        record->IncRef();
    }
    HandleClose(archive);
    for (;;) {
        {
            CFileTableLock lock;
            if (!record->m_ioCount)
                break;
        }
        ThreadSleep(1);
    }
    ExeFileRelease(record);
}

// Deletes a file, retrying while the file table may still hold it.
void DeleteSoon(const std::wstring& path) {
    for (int attempt = 0; attempt < 200 && PathIsFile(path.c_str()); ++attempt) {
        if (PathDeleteFile(path.c_str()))
            return;
        ThreadSleep(10);
    }
}

// A new archive "data.dat" in a folder of its own (prefix and the clock's
// milliseconds) under the temporary folder, with the exe API started; false
// (reported) when the folder or the archive cannot be made.
bool CreateBenchArchive(const wchar_t* prefix, std::wstring* folder, std::wstring* archivePath,
                        HArchive* archive) {
    ExeApiInitialize();
    wchar_t temp[PATH_CHARS];
    PathGetTempDir(temp, PATH_CHARS);
    *folder = std::wstring(temp) + prefix + std::to_wstring(TimeGetMs());
    *archivePath = *folder + L"\\data.dat";
    if (PathCreateDirectory(folder->c_str(), 0)) {
        BenchReport("temporary folder could not be created", 0, "");
        return false;
    }
    uint32_t error = 0;
    *archive = ArchiveOpen(archivePath->c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    if (!*archive) {
        BenchReport("archive could not be created, error", error, "");
        PathDeleteDirectory(folder->c_str(), 0);
        return false;
    }
    return true;
}

}  // namespace

BENCH(archive_disk) {
    std::wstring folder, archivePath;
    HArchive archive = nullptr;
    if (!CreateBenchArchive(L"vh_bench_archive_", &folder, &archivePath, &archive))
        return;
    const std::wstring plainPath = folder + L"\\plain.bin";
    uint32_t error = 0;
    WaitArchiveIdle(archive);
    ArchiveSetAutoFlush(archive, false);

    std::vector<uint8_t> data;
    uint64_t totalBytes = 0;
    uint32_t refused = 0;
    // Where the time of the adds goes: the contents made by the bench, the
    // opens, the writes (compression and the hand-off to the workers), the
    // closes, the commits started, and the waits the timed commits add.
    double makeSeconds = 0, openSeconds = 0, writeSeconds = 0, closeSeconds = 0, commitSeconds = 0;
    double waitSeconds = 0;
    const Clock::time_point start = Clock::now();
    for (uint32_t id = 1; id <= DISK_FILES; ++id) {
        Clock::time_point t = Clock::now();
        DiskFileContent(id, &data);
        makeSeconds += Seconds(t);
        t = Clock::now();
        HFile file = ArchiveOpenFile(archive, id, 0, FILE_OPEN_WRITE);
        openSeconds += Seconds(t);
        t = Clock::now();
        if (!file || !FileHandleWrite(file, data.data(), (unsigned)data.size()))
            ++refused;
        writeSeconds += Seconds(t);
        t = Clock::now();
        if (file)
            HandleClose(file);
        closeSeconds += Seconds(t);
        totalBytes += data.size();
        if (id % COMMIT_EVERY == 0) {
            const bool timed = id == 1000 || id == 10000 || id == 100000;
            if (timed) {
                t = Clock::now();
                WaitArchiveIdle(archive);  // the batch's own writes are not the commit
                waitSeconds += Seconds(t);
            }
            // Switching auto-flush on commits the batch; switching it off
            // again at once leaves the started commit running.
            const Clock::time_point commit = Clock::now();
            ArchiveSetAutoFlush(archive, true);
            ArchiveSetAutoFlush(archive, false);
            commitSeconds += Seconds(commit);
            if (timed) {
                WaitArchiveIdle(archive);
                waitSeconds += Seconds(commit);
                const double ms = Seconds(commit) * 1e3;
                if (id == 1000)
                    BenchReport("commit at 1k entries (disk)", ms, "ms");
                else if (id == 10000)
                    BenchReport("commit at 10k entries (disk)", ms, "ms");
                else
                    BenchReport("commit at 100k entries (disk)", ms, "ms");
            }
        }
    }
    Clock::time_point t = Clock::now();
    WaitArchiveIdle(archive);
    waitSeconds += Seconds(t);
    const double addSeconds = Seconds(start);
    BenchReport("add files to disk archive, commit every 1k", DISK_FILES / addSeconds, "files/s", refused == 0);
    BenchReport("  time making the contents (bench)", makeSeconds / addSeconds * 100, "%");
    BenchReport("  time in opens", openSeconds / addSeconds * 100, "%");
    BenchReport("  time in writes (compression, hand-off)", writeSeconds / addSeconds * 100, "%");
    BenchReport("  time in closes", closeSeconds / addSeconds * 100, "%");
    BenchReport("  time starting commits", commitSeconds / addSeconds * 100, "%");
    BenchReport("  time waiting for the workers", waitSeconds / addSeconds * 100, "%");
    {
        // The compressor alone over the same contents.
        std::vector<uint8_t> out;
        const Clock::time_point c = Clock::now();
        for (uint32_t id = 1; id <= DISK_FILES; ++id) {
            DiskFileContent(id, &data);
            out.resize(data.size());
            uint32_t outBytes = (uint32_t)data.size();
            CmpCompress(out.data(), &outBytes, data.data(), (uint32_t)data.size(), nullptr, 0, 0);
            BenchKeep(outBytes);
        }
        BenchReport("  compressing the same contents alone", DISK_FILES / Seconds(c), "files/s");
    }
    if (refused)
        BenchReport("writes refused", refused, "files");

    // Read back: a batch of streams is opened (their reads start at once),
    // then each is locked, checked and closed.
    std::vector<HFile> files(READ_BATCH);
    uint32_t bad = 0;
    uint64_t readBytes = 0;
    const Clock::time_point read = Clock::now();
    for (uint32_t first = 1; first <= DISK_FILES; first += READ_BATCH) {
        const uint32_t count = first + READ_BATCH - 1 <= DISK_FILES ? READ_BATCH : DISK_FILES - first + 1;
        for (uint32_t i = 0; i < count; ++i)
            files[i] = ArchiveOpenFile(archive, first + i, 0, FILE_OPEN_READ);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t id = first + i;
            if (!files[i]) {
                ++bad;
                continue;
            }
            unsigned bytes = 0;
            const auto* p = static_cast<const uint8_t*>(FileHandleLock(files[i], &bytes));
            uint32_t stored = 0;
            if (bytes >= sizeof(stored))
                std::memcpy(&stored, p, sizeof(stored));
            if (bytes != DiskFileSize(id) || stored != id)
                ++bad;
            readBytes += bytes;
            FileHandleUnlock(files[i], p);
            HandleClose(files[i]);
        }
    }
    const double readSeconds = Seconds(read);
    BenchReport("read back from disk archive", readBytes / readSeconds / 1e6, "MB/s",
                bad == 0 && readBytes == totalBytes);
    if (bad)
        BenchReport("files missing or wrong on read back", bad, "files");

    // The same total bytes in one ordinary file, written beforehand and read
    // whole through the front end.
    std::vector<uint8_t> plain(totalBytes);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = (uint8_t)(i * 131 + 7);
    if (OsWriteWholeFile(plainPath.c_str(), plain.data(), (uint32_t)plain.size()) == 0) {
        const Clock::time_point plainRead = Clock::now();
        HFile file = FileHandleOpen(plainPath.c_str(), FILE_OPEN_READ | FILE_OPEN_READ_ONLY, &error);
        if (file) {
            unsigned bytes = 0;
            const void* p = FileHandleLock(file, &bytes);
            const double seconds = Seconds(plainRead);
            const bool same = p && bytes == totalBytes && std::memcmp(p, plain.data(), bytes) == 0;
            FileHandleUnlock(file, p);
            HandleClose(file);
            if (bytes == totalBytes)
                BenchReport("plain read of one file, same bytes", totalBytes / seconds / 1e6, "MB/s", same);
            else
                BenchReport("plain file read short, bytes", bytes, "");
        } else {
            BenchReport("plain file could not be opened, error", error, "");
        }
    } else {
        BenchReport("plain file could not be written", 0, "");
    }

    CloseArchiveAndSettle(archive);
    // Opening the archive of 100,000 files again (the file in the cache):
    // the first open and the best of five, since a shared machine makes
    // single figures vary.
    double firstMs = 0, bestMs = 0;
    for (int round = 0; round < 5; ++round) {
        const Clock::time_point open = Clock::now();
        archive = ArchiveOpen(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
        const double ms = Seconds(open) * 1e3;
        firstMs = round ? firstMs : ms;
        bestMs = round && bestMs < ms ? bestMs : ms;
        if (!archive)
            break;
        CloseArchiveAndSettle(archive);
    }
    BenchReport("open of the archive of 100k files", firstMs, "ms", archive != nullptr);
    BenchReport("  best of five opens", bestMs, "ms", archive != nullptr);
    DeleteSoon(archivePath);
    DeleteSoon(plainPath);
    if (!PathDeleteDirectory(folder.c_str(), 0))
        BenchReport("temporary folder left behind", 0, "");
}

namespace {

constexpr uint32_t READ_FILES = 10000;

uint32_t ReadFileSize(uint32_t id) {
    return 1024 + (id * 7919u) % (63 * 1024 + 1);  // 1 KiB .. 64 KiB
}

// Noise, so that every stream is stored as it is and the read path is
// compared with a plain read of the same bytes.
void ReadFileContent(uint32_t id, std::vector<uint8_t>* out) {
    out->resize(ReadFileSize(id));
    uint32_t x = id * 2246822519u + 7;
    for (uint8_t& b : *out) {
        x = x * 1103515245u + 12345u;
        b = (uint8_t)(x >> 16);
    }
    std::memcpy(out->data(), &id, sizeof(id));
}

struct ReadPhases {
    double open = 0, lock = 0, close = 0;
};

// Reads every file of the archive through the front end in batches (the
// reads of a batch start at its opens); returns the bytes read.
uint64_t ReadThrough(HArchive archive, uint32_t fileCount, ReadPhases* phases, uint32_t* bad) {
    std::vector<HFile> files(READ_BATCH);
    uint64_t readBytes = 0;
    for (uint32_t first = 1; first <= fileCount; first += READ_BATCH) {
        const uint32_t count = first + READ_BATCH - 1 <= fileCount ? READ_BATCH : fileCount - first + 1;
        Clock::time_point t = Clock::now();
        for (uint32_t i = 0; i < count; ++i)
            files[i] = ArchiveOpenFile(archive, first + i, 0, FILE_OPEN_READ);
        phases->open += Seconds(t);
        for (uint32_t i = 0; i < count; ++i) {
            if (!files[i]) {
                ++*bad;
                continue;
            }
            t = Clock::now();
            unsigned bytes = 0;
            const auto* p = static_cast<const uint8_t*>(FileHandleLock(files[i], &bytes));
            phases->lock += Seconds(t);
            uint32_t stored = 0;
            if (bytes >= sizeof(stored))
                std::memcpy(&stored, p, sizeof(stored));
            if (stored != first + i)
                ++*bad;
            readBytes += bytes;
            t = Clock::now();
            FileHandleUnlock(files[i], p);
            HandleClose(files[i]);
            phases->close += Seconds(t);
        }
    }
    return readBytes;
}

// The references read with ReadFile into one reused buffer, file by file:
// either every file's bytes in turn from one ordinary file holding them all,
// or each file on its own (the same contents as loose files: an open, a
// read and a close each). Both check each file's first word, as the
// archive's read does; the bytes read, 0 when something failed.
uint64_t ReadConcatenated(const std::wstring& path, uint32_t fileCount, std::vector<uint8_t>* buffer,
                          uint32_t* bad) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    uint64_t total = 0;
    for (uint32_t id = 1; id <= fileCount; ++id) {
        const DWORD size = ReadFileSize(id);
        DWORD got = 0;
        if (!ReadFile(file, buffer->data(), size, &got, nullptr) || got != size) {
            ++*bad;
            break;
        }
        uint32_t stored;
        std::memcpy(&stored, buffer->data(), sizeof(stored));
        *bad += stored != id;
        total += got;
    }
    CloseHandle(file);
    return total;
}

std::wstring LooseName(const std::wstring& folder, uint32_t id) {
    return folder + L"\\" + std::to_wstring(id) + L".bin";
}

uint64_t ReadLoose(const std::wstring& folder, uint32_t fileCount, std::vector<uint8_t>* buffer,
                   uint32_t* bad) {
    uint64_t total = 0;
    for (uint32_t id = 1; id <= fileCount; ++id) {
        HANDLE file = CreateFileW(LooseName(folder, id).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD got = 0;
        if (file == INVALID_HANDLE_VALUE ||
            !ReadFile(file, buffer->data(), (DWORD)buffer->size(), &got, nullptr) ||
            got != ReadFileSize(id)) {
            ++*bad;
        } else {
            uint32_t stored;
            std::memcpy(&stored, buffer->data(), sizeof(stored));
            *bad += stored != id;
            total += got;
        }
        if (file != INVALID_HANDLE_VALUE)
            CloseHandle(file);
    }
    return total;
}

}  // namespace

// 10,000 files of 1 to 64 KiB stored unchanged, read back through the front
// end beside one ordinary file of the same total bytes, both read once
// before (warm in the system's cache); where the time of the archive's read
// goes (opens, locks that wait for the reads, unlocks and closes); then the
// archive reopened.
BENCH(archive_read) {
    std::wstring folder, archivePath;
    HArchive archive = nullptr;
    if (!CreateBenchArchive(L"vh_bench_read_", &folder, &archivePath, &archive))
        return;
    const std::wstring plainPath = folder + L"\\plain.bin";
    uint32_t error = 0;
    WaitArchiveIdle(archive);
    ArchiveSetAutoFlush(archive, false);
    std::vector<uint8_t> data;
    uint64_t totalBytes = 0;
    const Clock::time_point add = Clock::now();
    for (uint32_t id = 1; id <= READ_FILES; ++id) {
        ReadFileContent(id, &data);
        HFile file = ArchiveOpenFile(archive, id, 0, FILE_OPEN_WRITE);
        if (file) {
            FileHandleWrite(file, data.data(), (unsigned)data.size());
            HandleClose(file);
        }
        totalBytes += data.size();
        if (id % COMMIT_EVERY == 0) {
            ArchiveSetAutoFlush(archive, true);
            ArchiveSetAutoFlush(archive, false);
        }
    }
    WaitArchiveIdle(archive);
    BenchReport("add 1-64 KiB files, commit every 1k", READ_FILES / Seconds(add), "files/s");

    // The same contents in one ordinary file and as loose files.
    std::vector<uint8_t> plain;
    plain.reserve(totalBytes);
    const std::wstring looseFolder = folder + L"\\loose";
    bool plainWritten = CreateDirectoryW(looseFolder.c_str(), nullptr) != 0;
    for (uint32_t id = 1; id <= READ_FILES; ++id) {
        ReadFileContent(id, &data);
        plain.insert(plain.end(), data.begin(), data.end());
        plainWritten = plainWritten && OsWriteWholeFile(LooseName(looseFolder, id).c_str(), data.data(),
                                                        (uint32_t)data.size()) == 0;
    }
    plainWritten = plainWritten &&
                   OsWriteWholeFile(plainPath.c_str(), plain.data(), (uint32_t)plain.size()) == 0;
    plain = std::vector<uint8_t>();

    ReadPhases phases;
    uint32_t bad = 0, plainBad = 0, looseBad = 0;
    uint64_t readBytes = 0, plainBytes = 0, looseBytes = 0;
    double readSeconds = 0;
    auto ours = [&] {
        phases = ReadPhases{};
        bad = 0;
        const Clock::time_point read = Clock::now();
        readBytes = ReadThrough(archive, READ_FILES, &phases, &bad);
        readSeconds = Seconds(read);
    };
    std::vector<uint8_t> buffer(64 * 1024);
    auto concatenated = [&] {
        plainBad = 0;
        plainBytes = ReadConcatenated(plainPath, READ_FILES, &buffer, &plainBad);
    };
    auto loose = [&] {
        looseBad = 0;
        looseBytes = ReadLoose(looseFolder, READ_FILES, &buffer, &looseBad);
    };
    const BenchUnit rate = BenchRate("MB/s", totalBytes / 1e6);
    if (plainWritten) {
        // Every side is read once before it is timed: all of it comes from
        // the system's cache.
        BenchCompare("read 10k files of 1-64 KiB through the front end",
                     "ReadFile of the same bytes, one file, reused buffer", rate, ours, concatenated,
                     [&] {
                         return !bad && !plainBad && readBytes == totalBytes && plainBytes == totalBytes;
                     },
                     0);
        BenchReport("  time in opens (reads start)", phases.open / readSeconds * 100, "%");
        BenchReport("  time in locks (waiting for reads)", phases.lock / readSeconds * 100, "%");
        BenchReport("  time in unlocks and closes", phases.close / readSeconds * 100, "%");
        BenchCompare("read 10k files of 1-64 KiB through the front end",
                     "the same contents as 10k loose files", rate, ours, loose,
                     [&] {
                         return !bad && !looseBad && readBytes == totalBytes && looseBytes == totalBytes;
                     },
                     0);
    } else {
        BenchReport("the reference files could not be written", 0, "");
    }
    for (uint32_t id = 1; id <= READ_FILES; ++id)
        DeleteFileW(LooseName(looseFolder, id).c_str());
    RemoveDirectoryW(looseFolder.c_str());

    // Reopen.
    CloseArchiveAndSettle(archive);
    const Clock::time_point open = Clock::now();
    archive = ArchiveOpen(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    BenchReport("open of the archive of 10k files", Seconds(open) * 1e3, "ms");
    if (!archive)
        BenchReport("archive could not be reopened, error", error, "");
    else
        CloseArchiveAndSettle(archive);
    DeleteSoon(archivePath);
    DeleteSoon(plainPath);
    if (!PathDeleteDirectory(folder.c_str(), 0))
        BenchReport("temporary folder left behind", 0, "");
}

namespace {

constexpr uint32_t EXPAND_STREAMS = 64;
constexpr uint32_t EXPAND_STREAM_BYTES = 1 << 20;
constexpr uint32_t EXPAND_BASE_ID = 1000;
constexpr int EXPAND_ROUNDS = 5;
// One thread, as many threads as the exe API has workers, and twice that.
constexpr unsigned EXPAND_THREADS[] = {1, 2, 4};

// Words picked at random: text that compresses about threefold, different
// in every stream; the first four bytes are the stream's number.
void ExpandContent(uint32_t stream, std::vector<uint8_t>* out) {
    static const char* const WORDS[] = {"the ", "archive ", "keeps ", "every ", "stream ", "of ", "file ",
                                        "and ", "its ", "names; ", "a ", "commit ", "writes ", "them, ",
                                        "reads ", "back ", "blocks ", "in ", "order. ", "Then "};
    out->clear();
    uint32_t x = stream * 2246822519u + 1;
    while (out->size() < EXPAND_STREAM_BYTES) {
        x = x * 1103515245u + 12345u;
        const char* word = WORDS[(x >> 16) % (sizeof(WORDS) / sizeof(WORDS[0]))];
        out->insert(out->end(), word, word + std::strlen(word));
    }
    out->resize(EXPAND_STREAM_BYTES);
    std::memcpy(out->data(), &stream, sizeof(stream));
}

struct ExpandJob {
    HArchive archive;                       // locks through the front end, or
    const std::vector<std::vector<uint8_t>>* packed;  // expands these alone
    uint32_t first, count;
    uint32_t bad;
    double open, lock, close;  // seconds in each step of LockStreams
};

// Opens, locks (the read, its check and the expansion) and closes streams,
// each opened before the one ahead of it is locked, so that its read runs
// on the exe workers while this thread expands.
uint32_t LockStreams(ThreadRecord* record) {
    auto* job = static_cast<ExpandJob*>(ThreadGetParam(record));
    const uint32_t end = job->first + job->count;
    Clock::time_point t = Clock::now();
    HFile next = ArchiveOpenFile(job->archive, EXPAND_BASE_ID + job->first, 0, FILE_OPEN_READ);
    job->open += Seconds(t);
    for (uint32_t s = job->first; s < end; ++s) {
        HFile file = next;
        t = Clock::now();
        next = s + 1 < end ? ArchiveOpenFile(job->archive, EXPAND_BASE_ID + s + 1, 0, FILE_OPEN_READ) : nullptr;
        job->open += Seconds(t);
        if (!file) {
            ++job->bad;
            continue;
        }
        t = Clock::now();
        unsigned bytes = 0;
        const auto* p = static_cast<const uint8_t*>(FileHandleLock(file, &bytes));
        job->lock += Seconds(t);
        uint32_t stored = 0;
        if (bytes == EXPAND_STREAM_BYTES)
            std::memcpy(&stored, p, sizeof(stored));
        if (bytes != EXPAND_STREAM_BYTES || stored != s)
            ++job->bad;
        t = Clock::now();
        FileHandleUnlock(file, p);
        HandleClose(file);
        job->close += Seconds(t);
    }
    return 0;
}

// The decompressor alone over the same stored bytes, into a buffer of its own.
uint32_t ExpandAlone(ThreadRecord* record) {
    auto* job = static_cast<ExpandJob*>(ThreadGetParam(record));
    std::vector<uint8_t> out(EXPAND_STREAM_BYTES);
    for (uint32_t s = job->first; s < job->first + job->count; ++s) {
        const std::vector<uint8_t>& packed = (*job->packed)[s];
        if (!CmpDecompress(out.data(), EXPAND_STREAM_BYTES, packed.data(), (uint32_t)packed.size(), nullptr, 0))
            ++job->bad;
    }
    return 0;
}

// The same into a new block for every stream, as a buffer made per lock is.
uint32_t ExpandAloneFresh(ThreadRecord* record) {
    auto* job = static_cast<ExpandJob*>(ThreadGetParam(record));
    for (uint32_t s = job->first; s < job->first + job->count; ++s) {
        const std::vector<uint8_t>& packed = (*job->packed)[s];
        auto* out = static_cast<uint8_t*>(MEM_ALLOC(EXPAND_STREAM_BYTES + 256, 0));
        if (!CmpDecompress(out, EXPAND_STREAM_BYTES, packed.data(), (uint32_t)packed.size(), nullptr, 0))
            ++job->bad;
        MemFree(out);
    }
    return 0;
}

// Runs body on threads that share the streams out; the rate in MB/s.
double RunExpandThreads(ThreadProc body, HArchive archive, const std::vector<std::vector<uint8_t>>* packed,
                        unsigned threads, uint32_t* bad, ExpandJob* sum = nullptr) {
    std::vector<ExpandJob> jobs(threads);
    std::vector<OsThread> running;
    const Clock::time_point start = Clock::now();
    for (unsigned t = 0; t < threads; ++t) {
        jobs[t] = {archive, packed, t * (EXPAND_STREAMS / threads), EXPAND_STREAMS / threads, 0, 0, 0, 0};
        running.push_back(ThreadCreate(body, &jobs[t], L"BenchExpand"));
    }
    for (OsThread thread : running)
        ThreadWaitAndClose(thread);
    const double seconds = Seconds(start);
    for (const ExpandJob& job : jobs) {
        *bad += job.bad;
        if (sum) {
            sum->open += job.open;
            sum->lock += job.lock;
            sum->close += job.close;
        }
    }
    return EXPAND_STREAMS * (double)EXPAND_STREAM_BYTES / seconds / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median of rates measured in rounds, with the slowest and fastest.
void ReportRounds(const char* what, const std::vector<double>& rates, const char* unit, bool checked) {
    const auto [low, high] = std::minmax_element(rates.begin(), rates.end());
    BenchReportRange(what, Median(rates), *low, *high, unit, checked);
}

}  // namespace

// Compressed streams locked (read, checked and expanded) through the front
// end by 1, 2 (the exe API's worker count) and 4 threads at once, beside the
// decompressor alone over the same stored bytes on as many threads: what
// the machine gives, so that a lock or a shared queue of the archive shows
// as the gap between the two. Rounds alternate the order of the thread
// counts; the medians are printed with their speed-up over one thread.
BENCH(archive_expand) {
    std::wstring folder, archivePath;
    HArchive archive = nullptr;
    if (!CreateBenchArchive(L"vh_bench_expand_", &folder, &archivePath, &archive))
        return;
    std::vector<uint8_t> text;
    std::vector<std::vector<uint8_t>> packed(EXPAND_STREAMS);
    uint64_t packedBytes = 0;
    for (uint32_t s = 0; s < EXPAND_STREAMS; ++s) {
        ExpandContent(s, &text);
        HFile file = ArchiveOpenFile(archive, EXPAND_BASE_ID + s, 0, FILE_OPEN_WRITE);
        if (file) {
            FileHandleWrite(file, text.data(), EXPAND_STREAM_BYTES);
            HandleClose(file);
        }
        packed[s].resize(EXPAND_STREAM_BYTES);
        uint32_t bytes = EXPAND_STREAM_BYTES;
        CmpCompress(packed[s].data(), &bytes, text.data(), EXPAND_STREAM_BYTES, nullptr, 0, 0);
        packed[s].resize(bytes);
        packedBytes += bytes;
    }
    ArchiveSetAutoFlush(archive, true);
    WaitArchiveIdle(archive);
    BenchReport("stored bytes per MiB of content", packedBytes / (double)EXPAND_STREAMS / 1024, "KiB");

    constexpr size_t COUNTS = sizeof(EXPAND_THREADS) / sizeof(EXPAND_THREADS[0]);
    std::vector<double> locked[COUNTS], alone[COUNTS], fresh[COUNTS];
    ExpandJob steps[COUNTS] = {};
    uint32_t bad = 0;
    RunExpandThreads(LockStreams, archive, &packed, 1, &bad);  // warm-up
    for (int round = 0; round < EXPAND_ROUNDS; ++round) {
        for (size_t n = 0; n < COUNTS; ++n) {
            const size_t i = round % 2 ? COUNTS - 1 - n : n;
            locked[i].push_back(RunExpandThreads(LockStreams, archive, &packed, EXPAND_THREADS[i], &bad, &steps[i]));
            alone[i].push_back(RunExpandThreads(ExpandAlone, nullptr, &packed, EXPAND_THREADS[i], &bad));
            fresh[i].push_back(RunExpandThreads(ExpandAloneFresh, nullptr, &packed, EXPAND_THREADS[i], &bad));
        }
    }
    const double lockedOne = Median(locked[0]), aloneOne = Median(alone[0]), freshOne = Median(fresh[0]);
    for (size_t i = 0; i < COUNTS; ++i) {
        char what[96];
        snprintf(what, sizeof(what), "locked through the archive, %u thread%s", EXPAND_THREADS[i],
                 EXPAND_THREADS[i] == 1 ? "" : "s");
        ReportRounds(what, locked[i], "MB/s", bad == 0);
        const double total = steps[i].open + steps[i].lock + steps[i].close;
        BenchReport("  time in opens (reads start)", steps[i].open / total * 100, "%");
        BenchReport("  time in locks (read, check, expand)", steps[i].lock / total * 100, "%");
        BenchReport("  time in unlocks and closes", steps[i].close / total * 100, "%");
        if (i) {
            snprintf(what, sizeof(what), "  speed-up over 1 thread");
            BenchReport(what, Median(locked[i]) / lockedOne, "x");
        }
        snprintf(what, sizeof(what), "decompressor alone, %u thread%s", EXPAND_THREADS[i],
                 EXPAND_THREADS[i] == 1 ? "" : "s");
        ReportRounds(what, alone[i], "MB/s", bad == 0);
        if (i) {
            snprintf(what, sizeof(what), "  speed-up over 1 thread");
            BenchReport(what, Median(alone[i]) / aloneOne, "x");
        }
        snprintf(what, sizeof(what), "decompressor, new block each, %u thread%s", EXPAND_THREADS[i],
                 EXPAND_THREADS[i] == 1 ? "" : "s");
        ReportRounds(what, fresh[i], "MB/s", bad == 0);
        if (i) {
            snprintf(what, sizeof(what), "  speed-up over 1 thread");
            BenchReport(what, Median(fresh[i]) / freshOne, "x");
        }
    }
    BenchReportChecked("streams missing or wrong", bad, "streams", bad == 0);
    CloseArchiveAndSettle(archive);
    DeleteSoon(archivePath);
    if (!PathDeleteDirectory(folder.c_str(), 0))
        BenchReport("temporary folder left behind", 0, "");
}
