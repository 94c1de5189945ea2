// Writes and commits rounds of archive files until it is killed; the crash
// test (exearchive_test.cpp) kills it at random moments and checks that the
// archive still opens and holds exactly one committed round.
//
//   archivecrashchild <archive path> [<perturbation seed>]
//
// The archive's folder is the data folder: a crash report goes to
// Brennick.log there. With a seed (not 0) the workers, the file table and the
// writer are perturbed: random yields and short sleeps at their lock and
// completion points (ExeSetTestHooks, ExeFileSetTestHooks), so that races
// between them show within a short run.
//
// Continues from the round the archive holds; writes "ready" and a line
// feed to its standard output once the archive is open. Exit codes: 2 bad arguments,
// 3 the archive did not open, 4 a write was refused.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/os/osapp.h"
#include "base/os/exe.h"
#include "base/os/osstr.h"
#include "base/rtl/exe/archivecrashchild.h"
#include "base/rtl/exe/filetable.h"
#include "base/rtl/file.h"
#include "base/rtl/path.h"

namespace {

// ---------------------------------------------------------------------------
// Perturbation. Each thread draws from its own generator, seeded from the
// command line's seed and the order in which threads first draw.

std::atomic<uint32_t> s_seed{0};
thread_local uint32_t t_random;

// 0..255.
uint32_t Draw() {
    if (!t_random)
        t_random = (s_seed.fetch_add(0x9E3779B9u) * 2654435761u) | 1;
    t_random ^= t_random << 13;
    t_random ^= t_random >> 17;
    t_random ^= t_random << 5;
    return t_random >> 24;
}

// Out of 256 draws, sleeps sleeps for a millisecond (longer on a loaded
// machine) and yields gives up the rest of the time slice.
void Pause(uint32_t sleeps, uint32_t yields) {
    const uint32_t pick = Draw();
    if (pick < sleeps)
        ThreadSleep(1);
    else if (pick < sleeps + yields)
        ThreadSleep(0);
}

// The workers stall around their transfers and completions, so that requests
// stay in flight while the writer goes on; the other points mostly yield.
void PerturbExe(uint32_t point) {
    switch (point) {
        case EXE_POINT_SERVE:
        case EXE_POINT_TRANSFER:
        case EXE_POINT_NOTIFY:
        case EXE_POINT_RAN:
            Pause(16, 48);
            break;
        default:
            Pause(2, 32);
            break;
    }
}

void PerturbFileTable(uint32_t point) {
    switch (point) {
        case FILE_POINT_NOTIFY:
            Pause(16, 48);
            break;
        case FILE_POINT_NOTIFIED:
            Pause(2, 48);
            break;
        default:
            // Taken and left many times per stored file: more than a rare
            // yield here would slow the writer more than it widens a window.
            Pause(0, 8);
            break;
    }
}

const ExeTestHooks s_exeHooks = {PerturbExe, nullptr, nullptr, nullptr};
const ExeFileTestHooks s_fileHooks = {PerturbFileTable};
bool s_perturbed;

void PerturbWriter() {
    if (s_perturbed)
        Pause(1, 16);
}

// ---------------------------------------------------------------------------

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
    PerturbWriter();
    HandleClose(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3)
        return 2;
    wchar_t path[300];
    StrToWide(path, argv[1], 300);
    wchar_t folder[300];
    PathGetDirectory(folder, path, 300);
    AppSetDataDir(folder);
    if (argc == 3) {
        s_seed = (uint32_t)std::strtoul(argv[2], nullptr, 10);
        s_perturbed = s_seed != 0;
    }
    if (s_perturbed) {
        ExeSetTestHooks(&s_exeHooks);
        ExeFileSetTestHooks(&s_fileHooks);
    }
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
        for (uint32_t fileId = count + 1; fileId <= ARCHIVE_CRASH_MAX_FILE_ID; ++fileId) {
            ArchiveDeleteFile(archive, fileId);
            PerturbWriter();
        }
        ArchiveSetAutoFlush(archive, true);
    }
}
