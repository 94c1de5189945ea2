// The archive writer: received files stored through it (decompression of
// whole files, checksum, store, link) beside plain archive writes of the
// same files in the same run, and the longest foreground pass, which runs on
// the game thread.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <cstring>
#include <vector>

#include "base/os/osclock.h"
#include "base/os/exe.h"
#include "base/os/ospath.h"
#include "base/rtl/crc.h"
#include "base/rtl/exe/exearchive.h"
#include "base/rtl/exe/filetable.h"
#include "base/rtl/file.h"
#include "base/rtl/path.h"
#include "bench/bench.h"
#include "net/filecli/fcarchive.h"
#include "net/filecli/fcarchive_int.h"

namespace {

using Clock = std::chrono::steady_clock;

// The three phases use separate id ranges, so none reads back what another stored: the writer
// takes 100000 to 103999, the plain writes 104000 to 107999, and the client context files start at
// 108000.
constexpr uint32_t FILES = 4000;
constexpr uint32_t FIRST_ID = 100000;

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sizes run from 1000 to 30999 bytes and depend on n alone, so a check can rebuild a file without
// keeping it. File 1 has 8919 bytes; file 4 has 1000 + 31676 % 30000 = 2676.
uint32_t FileSize(uint32_t n) { return 1000 + (n * 7919u) % 30000; }

void FileContent(uint32_t n, std::vector<uint8_t>* out) {
    static const char WORDS[] = "every received file is checked and stored ";
    out->resize(FileSize(n));
    // The phrase repeats without its terminating zero and starts n characters in, so neighbouring
    // files differ in content as well as size.
    for (size_t i = 0; i < out->size(); ++i)
        (*out)[i] = (uint8_t)WORDS[(i + n) % (sizeof(WORDS) - 1)];
}

// The checksum runs on from the content over the id's four bytes, lowest first, so it covers the
// id as well. Id 100000 adds the bytes A0 86 01 00.
uint32_t Checksum(const std::vector<uint8_t>& content, uint32_t fileId) {
    const uint8_t id[4] = {(uint8_t)fileId, (uint8_t)(fileId >> 8), (uint8_t)(fileId >> 16),
                           (uint8_t)(fileId >> 24)};
    return CrcCompute(CrcCompute(0, content.data(), content.size()), id, 4);
}

// Polls until the record has no operations counted, with no time limit. The inner scope releases
// the table lock before the sleep, so other threads can take it and finish their work.
void WaitIdle(CFileRecord* record) {
    for (;;) {
        {
            CFileTableLock lock;
            if (!record->m_ioCount)
                return;
        }
        ThreadSleep(0);
    }
}

// The callbacks ignore what they are told, so a file that fails to store shows up only when
// StoredRight reads it back.
void Failed(uint32_t, uint32_t) {}
unsigned Manifest(uint32_t, uint32_t, const void*) { return 0; }
void Fatal(uint32_t, uint32_t, unsigned) {}
void Done(bool) {}
const FcWriterCalls CALLS = {Failed, Manifest, Fatal, Done};

// Selects the phase: while it is set, Check reports the client context flag for every file,
// otherwise 0.
bool s_onClient;
uint32_t Check(uint32_t, const void*) { return s_onClient ? (uint32_t)FC_BLOAT_CLIENT_CONTEXT : 0u; }
const FcExpansion EXPANSION = {Check, nullptr, nullptr};

}  // namespace

// Whether `count` files from id `first` on read back as FileContent(n *
// step) made them (every 7th file).
bool StoredRight(HArchive archive, uint32_t first, uint32_t count, uint32_t step) {
    std::vector<uint8_t> data;
    for (uint32_t n = 0; n < count; n += 7) {
        FileContent(n * step, &data);
        HFile file = ArchiveOpenFile(archive, first + n, 0, FILE_OPEN_READ);
        if (!file)
            return false;
        unsigned bytes = 0;
        const void* p = FileHandleLock(file, &bytes);
        // A failed lock or a wrong length is caught before the bytes are compared. The result is
        // kept in a variable so that the file is unlocked and closed on a mismatch too.
        const bool same = p && bytes == data.size() && std::memcmp(p, data.data(), bytes) == 0;
        FileHandleUnlock(file, p);
        HandleClose(file);
        if (!same)
            return false;
    }
    return true;
}

BENCH(fcarchive) {
    ExeApiInitialize();
    wchar_t temp[PATH_CHARS];
    PathGetTempDir(temp, PATH_CHARS);
    const std::wstring folder =
        std::wstring(temp) + L"vh_bench_fcarchive_" + std::to_wstring(TimeGetMs());
    if (PathCreateDirectory(folder.c_str(), 0)) {
        BenchReport("temporary folder could not be created", 0, "");
        return;
    }
    HArchive archive = ArchiveOpen((folder + L"\\data.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE);
    if (!archive) {
        BenchReport("archive could not be created", 0, "");
        return;
    }
    CFileRecord* record = FileHandleGetExeFile(archive);
    std::vector<uint8_t> data;
    uint64_t bytes = 0;
    for (uint32_t n = 0; n < FILES; ++n)
        bytes += FileSize(n);

    // The archive's own writes of the same files.
    Clock::time_point start = Clock::now();
    // Making the content is inside the timed loop here and in the writer's loop below, so both
    // rates carry the same extra cost.
    for (uint32_t n = 0; n < FILES; ++n) {
        FileContent(n, &data);
        HFile file = ArchiveOpenFile(archive, FIRST_ID + FILES + n, 0, FILE_OPEN_WRITE);
        if (file) {
            FileHandleWrite(file, data.data(), (unsigned)data.size());
            HandleClose(file);
        }
    }
    // Operations may still be counted on the record after the last close, so the clock is read
    // only once they are done.
    WaitIdle(record);
    double seconds = Seconds(start);
    const bool written = StoredRight(archive, FIRST_ID + FILES, FILES, 1);
    BenchReport("archive writes (same files)", FILES / seconds, "files/s", written);
    BenchReport("archive writes (same files)", bytes / seconds / 1e6, "MB/s", written);

    // The same files received whole and stored by the writer's background
    // passes (run here one after another, as the timer would).
    static const FcWriterTestHooks hooks = {true};
    FcWriterSetTestHooks(&hooks);
    s_onClient = false;
    FcWriterStart(record, &CALLS, &EXPANSION, nullptr);
    start = Clock::now();
    for (uint32_t n = 0; n < FILES; ++n) {
        const uint32_t id = FIRST_ID + n;
        uint32_t delta = 0;
        bool pending = false;
        FcWriterQuery(1, id, id + 0x1000000, &delta, &pending);
        FileContent(n, &data);
        TArray<uint8_t> received(data.data(), (unsigned)data.size());
        FcWriterDeliver(id, 0, Checksum(data, id), (uint32_t)data.size(), (uint32_t)data.size(),
                        &received);
        // The loop runs passes until the timer function returns 255, so each file's background
        // work is over before the next is delivered.
        while (IFcWriterTimer() != 255) {
        }
    }
    WaitIdle(record);
    seconds = Seconds(start);
    const bool stored = StoredRight(archive, FIRST_ID, FILES, 1);
    BenchReport("stored through the writer", FILES / seconds, "files/s", stored);
    BenchReport("stored through the writer", bytes / seconds / 1e6, "MB/s", stored);

    // Files whose expansion runs on the client context: each foreground
    // pass stores one; the longest is what the game thread waits.
    s_onClient = true;
    int client = 0;
    // The address of a local int is passed as the context, so the variable must stay in scope
    // until the context is set back to null below.
    IFcWriterSetClientContext(reinterpret_cast<EventContext*>(&client));
    constexpr uint32_t CLIENT_FILES = 500;
    for (uint32_t n = 0; n < CLIENT_FILES; ++n) {
        const uint32_t id = FIRST_ID + 2 * FILES + n;
        uint32_t delta = 0;
        bool pending = false;
        FcWriterQuery(1, id, id + 0x1000000, &delta, &pending);
        // The content comes from n * 13, which is why the check below passes a step of 13.
        FileContent(n * 13, &data);
        TArray<uint8_t> received(data.data(), (unsigned)data.size());
        FcWriterDeliver(id, 0, Checksum(data, id), (uint32_t)data.size(), (uint32_t)data.size(),
                        &received);
    }
    // The background passes for all 500 files run out first, so the loop below times foreground
    // passes alone.
    while (IFcWriterTimer() != 255) {
    }
    double longest = 0, total = 0;
    unsigned passes = 0;
    for (;;) {
        const Clock::time_point pass = Clock::now();
        const bool finished = FcWriterForegroundPass();
        const double s = Seconds(pass);
        // The pass that returns false ends the loop before its time is counted, so it affects
        // neither the longest nor the mean.
        if (!finished)
            break;
        longest = std::max(longest, s);
        total += s;
        ++passes;
    }
    // One pass stored each file, as it was delivered.
    const bool passesRight = passes == CLIENT_FILES && StoredRight(archive, FIRST_ID + 2 * FILES, CLIENT_FILES, 13);
    BenchReport("foreground pass, longest", longest * 1e3, "ms", passesRight);
    BenchReport("foreground pass, mean", passes ? total / passes * 1e3 : 0, "ms", passesRight);
    IFcWriterSetClientContext(nullptr);
    FcWriterStop();
    FcWriterSetTestHooks(nullptr);
    // The record was obtained from the archive's handle, so its outstanding operations must finish
    // before that handle is closed.
    WaitIdle(record);
    HandleClose(archive);
}
