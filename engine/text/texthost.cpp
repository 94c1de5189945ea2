// The string cache's file access in the native build (tools/sanitize), whose
// host file layer keeps files in memory: a file is loaded once it is open,
// and no path names an archive file, so no download is ever asked for.
#include "base/rtl/file.h"
#include "engine/text/text_int.h"

namespace {

void* Open(const wchar_t* path) {
    return HandleToRec(FileHandleOpen(path, FILE_OPEN_READ));
}

HFile FileOf(void* file) {
    return HandleFromRec<HFile>(static_cast<HandleRec*>(file));
}

bool IsLoaded(void*) {
    return true;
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

uint32_t FileId(const wchar_t*) {
    return 0;
}

}  // namespace

const TextTestHooks g_textFileAccess = {Open, IsLoaded, Lock, Unlock, Close, FileId};
