// The archive manager over the memory-backed owner of the tests: adding
// 100,000 small files with a commit every 1,000, the latency of one commit
// as the directory grows, and reading every file back beside a plain copy of
// the same bytes from one buffer. Disk I/O is not included: the owner keeps
// the file in memory and completes its requests at once, so the figures are
// the manager's own work plus the copies any owner makes.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/rtl/exe/exearchivemgr.h"
#include "bench/bench.h"
#include "testsupport/memarchivefile.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr uint32_t kFiles = 100000;
constexpr uint32_t kCommitEvery = 1000;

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
    for (uint32_t id = 1; id <= kFiles; ++id) {
        data[0] = (uint8_t)id;
        ArchiveMgrWriteStream(mgr, id, 0, data.data(), FileSize(id), 0);
        totalBytes += FileSize(id);
        if (id % kCommitEvery == 0) {
            // Switching auto-flush (off again) commits what is pending.
            const Clock::time_point commit = Clock::now();
            ArchiveMgrSetAutoFlush(mgr, false);
            file.CompleteAll();
            const double seconds = Seconds(commit);
            if (id == 1000)
                BenchReport("commit at 1k entries", seconds * 1e3, "ms");
            else if (id == 10000)
                BenchReport("commit at 10k entries", seconds * 1e3, "ms");
            else if (id == kFiles)
                BenchReport("commit at 100k entries", seconds * 1e3, "ms");
        }
    }
    BenchReport("add files, commit every 1k", kFiles / Seconds(start), "files/s");

    std::vector<uint8_t> buffer(512);
    const Clock::time_point read = Clock::now();
    uint64_t checksum = 0;
    for (uint32_t id = 1; id <= kFiles; ++id) {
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
    for (uint32_t id = 1; id <= kFiles; ++id) {
        std::memcpy(buffer.data(), plain.data() + offset, FileSize(id));
        offset += FileSize(id);
        BenchKeep(buffer[0]);
    }
    BenchReport("plain copy of the same bytes", totalBytes / Seconds(copy) / 1e6, "MB/s");
    ArchiveMgrClose(mgr);
}
