// The content download's calls of the item client for the native sanitizer
// build, which has no file client: requests are counted and deferred calls
// run at once, as the download does while it is idle.
#include "game/download/dnapi.h"

int32_t DownloadRequestFiles(uint32_t count, const uint32_t* fileIds, uint32_t flags) {
    (void)fileIds;
    (void)flags;
    return count ? 1 : 0;
}

uint32_t DownloadDeferCall(DownloadDeferFn fn, bool whenIdle) {
    (void)whenIdle;
    return fn();
}

void DownloadDeferCancel(DownloadDeferFn fn) {
    (void)fn;
}
