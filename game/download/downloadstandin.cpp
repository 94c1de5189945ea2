// The content download before it exists: the data archive beside the
// program is opened (or created) for writing and a second running instance
// is refused, but nothing is downloaded, and the install dialog runs this
// copy. Every call is logged ("Stand-in: ...").
#include "base/os/osapp.h"
#include "base/os/ospath.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "game/download/download.h"
#include "game/download/downloadstandin.h"

#include <set>

namespace {

HArchive s_archive;
std::set<uint32_t> s_present, s_absent;
DownloadStandInRequest s_lastRequest;
uint32_t s_requestCount;

}  // namespace

void DownloadEnable(uint32_t on) {
    LogMsgA(LOG_VERBOSE, "Stand-in: DownloadEnable(%u)", on);
}

uint32_t DownloadSetupArchive() {
    LogMsgA(LOG_VERBOSE, "Stand-in: DownloadSetupArchive()");
    wchar_t program[PATH_CHARS];
    PathGetProgramFileName(program, PATH_CHARS);
    char instance[PATH_CHARS];
    StrToUtf8(instance, PathGetFileName(program), sizeof(instance));
    int busy = 0;
    if (OsCheckSingleInstance(instance, &busy) != 0) {
        LogMsgA(LOG_WARNING, "Another instance of %s is running", instance);
        return 0;
    }
    if (s_archive)
        return 1;
    wchar_t folder[PATH_CHARS], name[PATH_CHARS], path[PATH_CHARS];
    PathGetProgramDirectory(folder, PATH_CHARS);
    StrPrintf(name, PATH_CHARS, L"%s.dat", ProgramGetShortName());
    PathCombine(path, folder, name, PATH_CHARS);
    uint32_t error = 0;
    s_archive = ArchiveOpen(path, FILE_OPEN_READ | FILE_OPEN_WRITE, &error);
    if (!s_archive) {
        LogMsg(LOG_SEVERE, L"Unable to open the data archive %s (error %u)", path, error);
        return 0;
    }
    ArchiveSetDefault(s_archive);
    return 1;
}

uint32_t DownloadStart(uint32_t notInstalled, uint32_t image, uint32_t updateOrRepair,
                       uint32_t reserved, uint32_t fqdn) {
    LogMsgA(LOG_VERBOSE, "Stand-in: DownloadStart(%u, %u, %u, %u, %u)", notInstalled, image,
            updateOrRepair, reserved, fqdn);
    return 1;
}

void DownloadResume() {
    LogMsgA(LOG_VERBOSE, "Stand-in: DownloadResume()");
}

void DownloadShutdown() {
    LogMsgA(LOG_VERBOSE, "Stand-in: DownloadShutdown()");
    if (s_archive) {
        ArchiveSetDefault(nullptr);
        HandleClose(s_archive);
        s_archive = nullptr;
    }
}

uint32_t DnSplashRun(const wchar_t* installPath, uint32_t uninstall, uint32_t flags) {
    LogMsg(LOG_VERBOSE, L"Stand-in: DnSplashRun(%s, %u, %u)", installPath, uninstall, flags);
    return DN_SPLASH_RUN_THIS;
}

void DownloadRequestFiles(uint32_t count, const uint32_t* fileIds, uint32_t flags) {
    ++s_requestCount;
    s_lastRequest.fileIds.assign(fileIds, fileIds + count);
    s_lastRequest.flags = flags;
    LogMsgA(LOG_VERBOSE, "Stand-in: DownloadRequestFiles(%u, %u, %#x)", count,
            count && fileIds ? fileIds[0] : 0, flags);
}

// Every tick: not logged.
void DownloadTick() {}

void DnStatSetAllowed(uint32_t on) {
    LogMsgA(LOG_VERBOSE, "Stand-in: DnStatSetAllowed(%u)", on);
}

// Asked every second by waiting screens: not logged.
bool DownloadIsFilePresent(uint32_t fileId) {
    if (s_present.count(fileId))
        return true;
    if (s_absent.count(fileId) || !s_archive)
        return false;
    return ArchiveFileExists(s_archive, fileId, 0);
}

int DnStatProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: DnStatProc(create)");
    return FrameDefProc(hdr, param, out);
}

void DownloadStandInReset() {
    s_present.clear();
    s_absent.clear();
    s_lastRequest = DownloadStandInRequest{};
    s_requestCount = 0;
}

void DownloadStandInSetPresent(uint32_t fileId, bool present) {
    (present ? s_present : s_absent).insert(fileId);
    (present ? s_absent : s_present).erase(fileId);
}

uint32_t DownloadStandInRequestCount() {
    return s_requestCount;
}

const DownloadStandInRequest& DownloadStandInLastRequest() {
    return s_lastRequest;
}

void DownloadSetMode(uint32_t mode) {
    LogMsgA(LOG_VERBOSE, "Stand-in: DownloadSetMode(%u)", mode);
}

void DownloadCancelAll() {
    LogMsgA(LOG_VERBOSE, "Stand-in: DownloadCancelAll()");
}

void DownloadRequestBackgroundFiles() {
    LogMsgA(LOG_VERBOSE, "Stand-in: DownloadRequestBackgroundFiles()");
}
