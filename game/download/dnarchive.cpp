/*
 * Holds the one handle to the local data archive and counts its users: the first
 * DownloadArchiveAcquire(true) opens it and the last DownloadArchiveRelease closes it.
 * DownloadSetupArchive guards the start, finishing a patch and checking for another running
 * instance before it acquires. Open retries, reports failure to the player and lets the archive
 * drive the repair window through RepairProgress. The system calls go through s_hooks, so tests
 * can replace them. The disc functions at the end are separate arithmetic and do not touch the
 * archive.
 */
#include "game/download/dnarchive.h"

#include <string>

#include "base/os/exe.h"
#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/ospatch.h"
#include "base/os/osstr.h"
#include "base/os/ossysinfo.h"
#include "base/os/ininstall.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "game/alert/alert.h"
#include "game/const/const.h"
#include "game/download/dnwindow.h"

namespace {

void RealSleep(uint32_t ms) {
    ThreadSleep(ms);
}

void RealShow(const char* text) {
    AlertShow(text, URL_ID_NONE);
}

HArchive RealOpen(const wchar_t* path, uint32_t flags, uint32_t* error,
                  ArchiveProgressProc progress) {
    return ArchiveOpen(path, flags, error, progress);
}

const DownloadArchiveHooks DN_ARCHIVE_REAL_HOOKS = {
    OsPatchFinish, OsCheckSingleInstance, RealOpen, InCheckElevation, OsFileGrantUsers,
    RealSleep, RealShow,
};

const DownloadArchiveHooks* s_hooks = &DN_ARCHIVE_REAL_HOOKS;
HArchive s_archive;
// Can be above zero with no archive open, after DownloadArchiveAcquire(false) or a failed open.
uint32_t s_archiveRefCount;

void ArchivePath(wchar_t* path, unsigned chars) {
    wchar_t folder[PATH_CHARS], name[PATH_CHARS];
    PathGetProgramDirectory(folder, PATH_CHARS);
    StrPrintf(name, PATH_CHARS, L"%s.dat", ProgramGetShortName());
    PathCombine(path, folder, name, chars);
}

// Called by the archive while it checks itself: the repair window opens on
// the first call with work left and closes once the work is done.
// A player who closes it cannot stop the repair: it stays closed until the
// next repair.
bool s_repairing;
void RepairProgress(uint32_t done, uint32_t total) {
    const uint32_t bar = DownloadRepairBarPos(done, total);
    LogMsgA(LOG_VERBOSE, "Repairing data archive... %u/4096", bar);
    if (done < total) {
        if (!s_repairing)
            DownloadWindowOpen(DOWNLOAD_WINDOW_REPAIR);
        s_repairing = true;
        DownloadWindowSetBar(bar);
        return;
    }
    // Shows the full bar before closing, but only if this repair had work left and opened the
    // window.
    if (s_repairing)
        DownloadWindowSetBar(bar);
    s_repairing = false;
    DownloadWindowClose();
}

bool Open() {
    wchar_t path[PATH_CHARS];
    ArchivePath(path, PATH_CHARS);
    for (unsigned attempt = 0; attempt < DOWNLOAD_OPEN_TRIES; ++attempt) {
        // Waits between tries, not before the first one.
        if (attempt)
            s_hooks->sleep(DOWNLOAD_OPEN_RETRY_MS);
        uint32_t error = 0;
        s_archive = s_hooks->open(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error, RepairProgress);
        if (s_archive)
            break;
        LogMsg(LOG_WARNING, L"Unable to open the data archive %s (error %u)", path, error);
        // Without administrator rights an elevated restart is arranged.
        if (attempt == 0 && !s_hooks->checkElevation())
            return false;
    }
    if (!s_archive) {
        // The text names the path where it says "%S" (the texts are in the
        // system's ANSI code page).
        char ansi[PATH_CHARS * 2];
        // The buffer has two bytes for each character, enough for a double-byte code page.
        StrToAnsi(ansi, path, sizeof(ansi));
        std::string message = ConstTxtEmbGetText(DOWNLOAD_TEXT_CANNOT_OPEN_ARCHIVE);
        const size_t at = message.find("%S");
        // Replaces the two characters of the mark as plain text; a message without the mark is
        // shown unchanged.
        if (at != std::string::npos)
            message.replace(at, 2, ansi);
        s_hooks->show(message.c_str());
        return false;
    }
    // Failing to widen the access list is only logged, because the archive is already open and
    // usable by this process.
    if (!s_hooks->grantUsers(path))
        LogMsg(LOG_WARNING, L"The data archive %s keeps its access list", path);
    ArchiveSetDefault(s_archive);
    return true;
}

}  // namespace

void DownloadArchiveSetTestHooks(const DownloadArchiveHooks* hooks) {
    s_hooks = hooks ? hooks : &DN_ARCHIVE_REAL_HOOKS;
}

bool DownloadSetupArchive() {
    ASSERT(PropIsDefault());
    if (!s_hooks->patchFinish()) {
        // Counts a reference without opening, so each way out of this function leaves one for the
        // caller to release.
        DownloadArchiveAcquire(false);
        return false;
    }
    int busy = 0;
    char name[256];
    StrToUtf8(name, ProgramGetName(), sizeof(name));
    if (s_hooks->singleInstance(name, &busy) != 0) {
        // Other failures of the check end the start without a message.
        if (busy)
            s_hooks->show(ConstTxtEmbGetText(DOWNLOAD_TEXT_ALREADY_RUNNING));
        DownloadArchiveAcquire(false);
        return false;
    }
    return DownloadArchiveAcquire(true);
}

bool DownloadArchiveAcquire(bool open) {
    // Counted before the open is tried, so a failed acquire needs its release as well.
    ++s_archiveRefCount;
    if (open && !s_archive)
        return Open();
    return s_archive != nullptr;
}

void DownloadArchiveRelease() {
    ASSERT(s_archiveRefCount);
    if (--s_archiveRefCount || !s_archive)
        return;
    // Tracking may have left auto-flush off; it is turned on again before the handle goes.
    ArchiveSetAutoFlush(s_archive, true);
    // Cleared before the close, so the default does not name a closed handle.
    ArchiveSetDefault(nullptr);
    HandleClose(s_archive);
    s_archive = nullptr;
}

void DownloadArchiveSetAutoFlush(bool value) {
    ASSERT(s_archive && s_archiveRefCount);
    ArchiveSetAutoFlush(s_archive, value);
}

HArchive DownloadArchiveGetHandle() {
    return s_archive;
}

bool DownloadIsFilePresent(uint32_t fileId) {
    return ArchiveHasDefault() && ArchiveFileExists(nullptr, fileId, 0);
}

uint32_t DownloadArchiveGetRefCount() {
    return s_archiveRefCount;
}

uint32_t DownloadRepairBarPos(uint32_t done, uint32_t total) {
    // No work at all counts as finished and also keeps the division below from a zero total.
    if (!total || done >= total)
        return DOWNLOAD_BAR_RANGE;
    // Multiplies in 64 bits, since done times the range can exceed 32 bits. One of four done gives
    // a quarter of the range, rounded down.
    return uint32_t((uint64_t)done * DOWNLOAD_BAR_RANGE / total);
}

bool DownloadDiscAccept(uint32_t index, const DownloadDiscInfo& info, DownloadDiscSet* set) {
    if (info.disc != index)
        return false;
    // Later discs are checked against the set stored here. Its bytesBefore starts at 0 and is not
    // advanced by this function, so the caller has to do that after each disc.
    if (index == 1) {
        // The first disc fixes the set; a set the copy's figures cannot use
        // (no bytes, a disc larger than the set, no discs) is refused.
        if (!info.setBytes || info.bytes > info.setBytes || !info.discCount)
            return false;
        *set = {info.discCount, info.setBytes, info.chapter, 0};
        return true;
    }
    // The size check that follows subtracts instead of adding, so it cannot overflow: with 1000
    // set bytes and 600 before, a disc of 400 fits and one of 401 does not.
    if (info.chapter != set->chapter || index > set->discCount)
        return false;
    // This disc's section must start inside the set.
    if (set->bytesBefore >= set->setBytes || info.bytes > set->setBytes - set->bytesBefore)
        return false;
    return true;
}

uint32_t DownloadDiscPercent(uint64_t copied, uint64_t copyTotal, uint32_t discBytes,
                             const DownloadDiscSet& set) {
    if (!set.setBytes)
        return 100;
    // A copy with nothing to do counts as complete.
    const float part = copyTotal ? float(copied) / float(copyTotal) : 1.0f;
    // Half of a 400-byte disc, after 600 of 1000 set bytes, gives (200 + 600) / 1000, so 80
    // percent. Fractions are cut off and the result stops at 100.
    const float percent = (part * float(discBytes) + float(set.bytesBefore)) / float(set.setBytes) * 100.0f;
    return percent >= 100.0f ? 100 : uint32_t(percent);
}
