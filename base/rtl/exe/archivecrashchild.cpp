// Writes and commits rounds of archive files until it is killed; the crash
// test (exearchive_test.cpp) kills it at random moments and checks that the
// archive still opens and holds exactly one committed round.
//
//   archivecrashchild <archive path>
//
// Continues from the round the archive holds; writes "ready" and a line
// feed to its standard output once the archive is open. Exit codes: 2 bad arguments,
// 3 the archive did not open, 4 a write was refused.
#include <cstdio>
#include <cstring>

#include "base/rtl/exe/archivecrashchild.h"
#include "base/rtl/file.h"
#include "base/os/exe.h"
#include "base/os/osstr.h"

namespace {

uint32_t CurrentRound(HArchive archive) {
    HFile file = ArchiveOpenFile(archive, 1, 0, FILE_OPEN_READ);
    if (!file)
        return 0;
    unsigned bytes = 0;
    const uint8_t* data = static_cast<const uint8_t*>(FileHandleLock(file, &bytes));
    uint32_t round = 0;
    if (bytes == 8)
        round = (uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 | (uint32_t)data[3] << 24;
    FileHandleUnlock(file, data);
    HandleClose(file);
    return round;
}

bool Store(HArchive archive, uint32_t fileId, uint32_t stream, const std::vector<uint8_t>& data) {
    HFile file = ArchiveOpenFile(archive, fileId, stream, FILE_OPEN_WRITE);
    if (!file)
        return false;
    const bool ok = FileHandleWrite(file, data.data(), (unsigned)data.size());
    HandleClose(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    wchar_t path[300];
    StrToWide(path, argv[1], 300);
    uint32_t error = 0;
    HArchive archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    if (!archive) {
        std::fprintf(stderr, "archive open failed: %u\n", error);
        return 3;
    }
    // Tells the test that the kills may begin.
    std::printf("ready\n");
    std::fflush(stdout);
    for (uint32_t round = CurrentRound(archive) + 1;; ++round) {
        ArchiveSetAutoFlush(archive, false);
        const uint32_t count = ArchiveCrashFileCount(round);
        for (uint32_t fileId = count; fileId >= 1; --fileId) {
            for (uint32_t stream = 0; stream < 2; ++stream) {
                if (ArchiveCrashHasStream(fileId, stream) &&
                    !Store(archive, fileId, stream, ArchiveCrashContent(round, fileId, stream)))
                    return 4;
            }
        }
        for (uint32_t fileId = count + 1; fileId <= ARCHIVE_CRASH_MAX_FILE_ID; ++fileId)
            ArchiveDeleteFile(archive, fileId);
        ArchiveSetAutoFlush(archive, true);
        // The workers complete the commit under the file-table lock; a
        // writer that never pauses could keep it from them.
        ThreadSleep(1);
    }
}
