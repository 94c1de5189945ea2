// The disc fill: the install discs' archives copied into the local archive.
// A set is described by "CDROM.ini" one folder above the install source:
// [CDROM] Disc = number, count; Bytes = this disc's, the set's; Chapter.
// Disc 1's archive is the source folder's "Vh.dat", disc i's "Vh<i>.dat".
#include <string>

#include "base/os/ininstall.h"
#include "base/os/osapp.h"
#include "base/os/osclock.h"
#include "base/rtl/exe/exearchive.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "base/services/profile.h"
#include "base/services/url.h"
#include "game/alert/alert.h"
#include "game/alert/alertctl.h"
#include "game/download/dnarchive.h"
#include "game/download/dnwindow.h"

namespace {

bool RealAskDisc(const char* text) {
    return AlertConfirm(text, URL_ID_NONE);
}

const DownloadDiscHooks DN_DISC_REAL_HOOKS = {InGetCdPath, RealAskDisc, InSetChapter, TimeGetMs};
const DownloadDiscHooks* s_dnDiscHooks = &DN_DISC_REAL_HOOKS;

// Reads the disc's description; false when "CDROM.ini" cannot be read.
bool ReadDiscInfo(const wchar_t* source, DownloadDiscInfo* info) {
    wchar_t path[PATH_CHARS];
    PathCombine(path, source, L"..\\CDROM.ini", PATH_CHARS);
    const HProfile profile = ProfileCreate();
    const bool read = ProfileAddFile(profile, path);
    if (read) {
        info->disc = ProfileGetUnsigned(profile, L"CDROM", L"Disc", 1, 0);
        info->discCount = ProfileGetUnsigned(profile, L"CDROM", L"Disc", 1, 1);
        info->bytes = ProfileGetUnsigned(profile, L"CDROM", L"Bytes", 1, 0);
        info->setBytes = ProfileGetUnsigned(profile, L"CDROM", L"Bytes", 1, 1);
        info->chapter = ProfileGetInt(profile, L"CDROM", L"Chapter", 0, 0);
    }
    HandleClose(profile);
    return read;
}

HArchive OpenDiscArchive(const wchar_t* source, uint32_t disc) {
    wchar_t name[PATH_CHARS], path[PATH_CHARS];
    if (disc == 1)
        StrPrintf(name, PATH_CHARS, L"%s.dat", ProgramGetShortName());
    else
        StrPrintf(name, PATH_CHARS, L"%s%u.dat", ProgramGetShortName(), disc);
    PathCombine(path, source, name, PATH_CHARS);
    uint32_t error = 0;
    const HArchive archive = ArchiveOpen(path, FILE_OPEN_READ, &error);
    if (!archive)
        LogMsg(LOG_WARNING, L"Unable to open the disc archive %s (error %u)", path, error);
    return archive;
}

struct CopyProgress {
    const DownloadDiscSet* set;
    uint32_t discBytes;
    uint32_t lastShown;
    bool shown;
};

// At most every 500 ms: the bar, drawn, and the window's messages; a window
// the player closed stops the copy.
int OnCopyProgress(void* object, uint64_t done, uint64_t total) {
    CopyProgress* p = static_cast<CopyProgress*>(object);
    const uint32_t now = s_dnDiscHooks->now();
    if (p->shown && now - p->lastShown < DOWNLOAD_DISC_PROGRESS_MS)
        return 1;
    p->shown = true;
    p->lastShown = now;
    const uint32_t percent = DownloadDiscPercent(done, total, p->discBytes, *p->set);
    return DownloadWindowSetBar(percent * ALERT_PROGRESS_FULL / 100) ? 1 : 0;
}

// Copies the disc's files; false when cancelled.
bool CopyDisc(HArchive disc, HArchive local, uint32_t discBytes, const DownloadDiscSet& set) {
    CFileRecord* src = FileHandleGetExeFile(disc);
    CFileRecord* dst = FileHandleGetExeFile(local);
    TArray<FileListEntry> files;
    ExeArchiveGetFileList(src, &files);
    if (!files.Count())
        return true;
    CopyProgress progress = {&set, discBytes, 0, false};
    bool canceled = false;
    ExeArchiveCopyFiles(src, dst, &files, OnCopyProgress, &progress, &canceled);
    return !canceled;
}

// Asks for the disc; false when the player closed the question.
bool AskForDisc(uint32_t disc) {
    char text[64];
    StrPrintfA(text, sizeof(text), "Please insert disc %u.", disc);
    return s_dnDiscHooks->askDisc(text);
}

}  // namespace

void DownloadDiscSetTestHooks(const DownloadDiscHooks* hooks) {
    s_dnDiscHooks = hooks ? hooks : &DN_DISC_REAL_HOOKS;
}

bool DownloadFillFromDiscs() {
    wchar_t source[PATH_CHARS] = {};
    s_dnDiscHooks->sourceFolder(source, PATH_CHARS);
    if (!source[0])
        return true;
    const HArchive local = DownloadArchiveGetHandle();
    if (!local) {
        LogMsgA(LOG_WARNING, "The install discs cannot be copied: the data archive is not open");
        return false;
    }
    DownloadWindowOpen(DOWNLOAD_WINDOW_INSTALL);
    DownloadDiscSet set = {};
    bool cancelled = false;
    for (uint32_t disc = 1;; ++disc) {
        // The right disc, readable: asked for until it is there.
        DownloadDiscInfo info = {};
        HArchive archive = nullptr;
        while (!(ReadDiscInfo(source, &info) && DownloadDiscAccept(disc, info, &set) &&
                 (archive = OpenDiscArchive(source, disc)) != nullptr)) {
            if (!AskForDisc(disc)) {
                cancelled = true;
                break;
            }
        }
        if (cancelled)
            break;
        LogMsgA(LOG_VERBOSE, "Copying install disc %u of %u", disc, set.discCount);
        cancelled = !CopyDisc(archive, local, info.bytes, set);
        HandleClose(archive);
        if (cancelled)
            break;
        if (disc >= set.discCount) {
            s_dnDiscHooks->setChapter(set.chapter);
            break;
        }
        set.bytesBefore += info.bytes;
    }
    DownloadWindowClose();
    if (cancelled)
        LogMsgA(LOG_WARNING, "The install from discs was cancelled; the data archive keeps what was copied");
    return !cancelled;
}
