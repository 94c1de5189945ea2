// The archive calls of the file front end while this build has no archive
// manager: every archive open fails with FILE_ERROR_NOT_ARCHIVE, so no
// archive record exists and the stream calls can only be reached with a
// null archive, which is the callers' fault.
#include "base/rtl/exe/exearchive.h"

#include "base/os/err.h"
#include "base/rtl/exe/exefile.h"
#include "base/rtl/log.h"

CFileRecord* ExeArchiveOpen(const wchar_t* fullPath, uint32_t, uint32_t* error, ArchiveProgressProc) {
    ASSERT(fullPath);
    ASSERT(error);
    LogMsg(LOG_WARNING, L"Cannot open archive '%s': archives are not available yet", fullPath);
    *error = FILE_ERROR_NOT_ARCHIVE;
    return nullptr;
}

void ExeArchiveRelease(CFileRecord* archive) {
    ASSERT(archive);
    ExeFileRelease(archive);
}

bool ExeArchiveFindStream(CFileRecord* archive, uint32_t fileId, uint32_t) {
    ASSERT(archive);
    ASSERT(fileId);
    return false;
}

bool ExeArchiveStreamOpen(CFileRecord* archive, uint32_t fileId, uint32_t, uint32_t, uint32_t* opened) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(opened && !*opened);
    return false;
}

bool ExeArchiveStreamIsLoaded(CFileRecord* archive, uint32_t fileId, uint32_t) {
    ASSERT(archive);
    ASSERT(fileId);
    return true;
}

const void* ExeArchiveStreamLock(CFileRecord* archive, uint32_t fileId, uint32_t, uint32_t* bytes) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(bytes);
    *bytes = 0;
    return nullptr;
}

void ExeArchiveCloseStream(CFileRecord* archive, uint32_t fileId, uint32_t, uint32_t* opened) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(opened);
    *opened = 0;
}

bool ExeArchiveStreamWrite(CFileRecord* archive, uint32_t fileId, uint32_t, const void*, uint32_t, uint32_t,
                           uint32_t* opened) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(opened);
    return false;
}

bool ExeArchiveDeleteFile(CFileRecord* archive, uint32_t fileId) {
    ASSERT(archive);
    ASSERT(fileId);
    return false;
}

bool ExeArchiveGetIdRange(CFileRecord* archive, uint32_t fileId, uint32_t* lowestFileId,
                          uint32_t* highestFileId) {
    ASSERT(archive);
    ASSERT(fileId);
    ASSERT(lowestFileId);
    ASSERT(highestFileId);
    return false;
}

void ExeArchiveSetAutoFlush(CFileRecord* archive, bool) {
    ASSERT(archive);
}
