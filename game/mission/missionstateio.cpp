// Where the mission client's files live in the product: the default
// archive, the game clock's FILETIME and minutes, the program's build.
#include "base/rtl/file.h"
#include "base/rtl/path.h"
#include "base/rtl/time.h"
#include "game/composite/composite.h"
#include "game/download/dnapi.h"
#include "game/mission/missionmanifest.h"
#include "game/mission/missionstate.h"

namespace {

// Gives the mission client its file access and its download services as two constant tables of
// function pointers, each handed out by a getter. The file functions address the default archive
// by file id and report false when there is no archive. Reading copies the locked bytes into the
// caller's vector and then unlocks and closes the file, so the result does not depend on the open
// handle; on failure the vector is left empty.
bool DefaultRead(uint32_t fileId, std::vector<uint8_t>* out) {
    out->clear();
    if (!ArchiveHasDefault() || !ArchiveFileExists(nullptr, fileId, 0))
        return false;
    HFile file = FileHandleOpenId(fileId, FILE_OPEN_READ);
    if (!file)
        return false;
    unsigned bytes = 0;
    const void* data = FileHandleLock(file, &bytes);
    if (data) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        // The copy must come before the unlock, since the locked pointer is not to be used after
        // it.
        out->assign(p, p + bytes);
        FileHandleUnlock(file, data);
    }
    HandleClose(file);
    return data != nullptr;
}

bool DefaultWrite(uint32_t fileId, const void* data, uint32_t bytes) {
    if (!ArchiveHasDefault())
        return false;
    HFile file = FileHandleOpenId(fileId, FILE_OPEN_WRITE);
    if (!file)
        return false;
    const bool written = FileHandleWrite(file, data, bytes);
    HandleClose(file);
    return written;
}

// An absent file is passed over without a delete call.
void DefaultRemove(uint32_t fileId) {
    if (ArchiveHasDefault() && ArchiveFileExists(nullptr, fileId, 0))
        ArchiveDeleteFile(nullptr, fileId);
}

uint32_t DefaultBuild() {
    return ProgramGetBuild();
}

// Initialised by position, so the order must follow the members of MissionFileIo.
const MissionFileIo s_missionStateIoDefault = {
    DefaultRead, DefaultWrite, DefaultRemove, TimeGetCurrentFileTime, TimeGetMinutes, DefaultBuild,
};

}  // namespace

const MissionFileIo* IMissionDefaultFileIo() {
    return &s_missionStateIoDefault;
}

namespace {

uint32_t DeferCall(uint32_t (*fn)(), bool whenIdle) {
    return DownloadDeferCall(fn, whenIdle);
}
void DeferCancel(uint32_t (*fn)()) {
    DownloadDeferCancel(fn);
}

const MissionManifestServices s_manifest = {
    DownloadRequestFiles, DeferCall, DeferCancel, DownloadCancelAll, DownloadIsLoadingScreenTracked,
    CompositeGetManifestFiles, CompositeGetAllManifestFiles,
};

}  // namespace

const MissionManifestServices* IMissionDefaultManifestServices() {
    return &s_manifest;
}
