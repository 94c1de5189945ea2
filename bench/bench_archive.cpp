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
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/os/osclock.h"
#include "base/os/exe.h"
#include "base/os/osfile.h"
#include "base/os/ospath.h"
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
    const Clock::time_point read = Clock::now();
    uint64_t checksum = 0;
    for (uint32_t id = 1; id <= FILES; ++id) {
        uint32_t index, size, extraBytes, crc;
        ArchiveMgrGetStreamInfo(mgr, id, 0, &index, &size, &extraBytes);
        ArchiveMgrReadStream(mgr, index, buffer.data(), &crc);
        checksum += buffer[0] + crc;
    }
    const double readSeconds = Seconds(read);
    BenchKeep(checksum);
    BenchReport("read back", totalBytes / readSeconds / 1e6, "MB/s");

    // The same bytes copied from one ordinary buffer, in the same pieces.
    std::vector<uint8_t> plain(totalBytes);
    const Clock::time_point copy = Clock::now();
    uint64_t offset = 0;
    for (uint32_t id = 1; id <= FILES; ++id) {
        std::memcpy(buffer.data(), plain.data() + offset, FileSize(id));
        offset += FileSize(id);
        BenchKeep(buffer[0]);
    }
    BenchReport("plain copy of the same bytes", totalBytes / Seconds(copy) / 1e6, "MB/s");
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

}  // namespace

BENCH(archive_disk) {
    ExeApiInitialize();
    wchar_t temp[PATH_CHARS];
    PathGetTempDir(temp, PATH_CHARS);
    const std::wstring folder = std::wstring(temp) + L"vh_bench_archive_" + std::to_wstring(TimeGetMs());
    const std::wstring archivePath = folder + L"\\data.dat";
    const std::wstring plainPath = folder + L"\\plain.bin";
    if (PathCreateDirectory(folder.c_str(), 0)) {
        BenchReport("temporary folder could not be created", 0, "");
        return;
    }

    uint32_t error = 0;
    HArchive archive = ArchiveOpen(archivePath.c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    if (!archive) {
        BenchReport("archive could not be created, error", error, "");
        PathDeleteDirectory(folder.c_str(), 0);
        return;
    }
    WaitArchiveIdle(archive);
    ArchiveSetAutoFlush(archive, false);

    std::vector<uint8_t> data;
    uint64_t totalBytes = 0;
    uint32_t refused = 0;
    const Clock::time_point start = Clock::now();
    for (uint32_t id = 1; id <= DISK_FILES; ++id) {
        DiskFileContent(id, &data);
        HFile file = ArchiveOpenFile(archive, id, 0, FILE_OPEN_WRITE);
        if (!file || !FileHandleWrite(file, data.data(), (unsigned)data.size()))
            ++refused;
        if (file)
            HandleClose(file);
        totalBytes += data.size();
        if (id % COMMIT_EVERY == 0) {
            const bool timed = id == 1000 || id == 10000 || id == 100000;
            if (timed)
                WaitArchiveIdle(archive);  // the batch's own writes are not the commit
            // Switching auto-flush on commits the batch; switching it off
            // again at once leaves the started commit running.
            const Clock::time_point commit = Clock::now();
            ArchiveSetAutoFlush(archive, true);
            ArchiveSetAutoFlush(archive, false);
            if (timed) {
                WaitArchiveIdle(archive);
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
    WaitArchiveIdle(archive);
    const double addSeconds = Seconds(start);
    BenchReport("add files to disk archive, commit every 1k", DISK_FILES / addSeconds, "files/s");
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
    BenchReport("read back from disk archive", readBytes / readSeconds / 1e6, "MB/s");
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
            BenchKeep(p);
            FileHandleUnlock(file, p);
            HandleClose(file);
            const double seconds = Seconds(plainRead);
            if (bytes == totalBytes)
                BenchReport("plain read of one file, same bytes", totalBytes / seconds / 1e6, "MB/s");
            else
                BenchReport("plain file read short, bytes", bytes, "");
        } else {
            BenchReport("plain file could not be opened, error", error, "");
        }
    } else {
        BenchReport("plain file could not be written", 0, "");
    }

    CloseArchiveAndSettle(archive);
    DeleteSoon(archivePath);
    DeleteSoon(plainPath);
    if (!PathDeleteDirectory(folder.c_str(), 0))
        BenchReport("temporary folder left behind", 0, "");
}
