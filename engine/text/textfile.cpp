// The string cache's file access: the file front end, where a path is an
// archive file id path or a disk path.
#include "base/rtl/file.h"
#include "engine/text/text_int.h"

namespace {

void* Open(const wchar_t* path) {
    return HandleToRec(FileHandleOpen(path, FILE_OPEN_READ));
}

HFile FileOf(void* file) {
    return HandleFromRec<HFile>(static_cast<HandleRec*>(file));
}

bool IsLoaded(void* file) {
    return FileHandleIsLoaded(FileOf(file));
}

const void* Lock(void* file, unsigned* bytes) {
    return FileHandleLock(FileOf(file), bytes);
}

void Unlock(void* file, const void* data) {
    FileHandleUnlock(FileOf(file), data);
}

void Close(void* file) {
    HandleClose(FileOf(file));
}

uint32_t FileId(const wchar_t* path) {
    return ExtractArchiveFileId(path, nullptr);
}

}  // namespace

const TextTestHooks g_textFileAccess = {Open, IsLoaded, Lock, Unlock, Close, FileId};
