// The start-up download step before it exists: play goes on at once, and
// no file client runs (no splash window, no program update, no start-up
// manifest; the download API drops requests until a client runs). The
// install dialog runs this copy, and the download-status display shows
// nothing. Every call is logged ("Stand-in: ...").
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "game/download/download.h"

uint32_t DownloadStart(uint32_t notInstalled, uint32_t image, uint32_t updateOrRepair,
                       uint32_t reserved, uint32_t fqdn) {
    LogMsgA(LOG_VERBOSE, "Stand-in: DownloadStart(%u, %u, %u, %u, %u)", notInstalled, image,
            updateOrRepair, reserved, fqdn);
    return 1;
}

void DownloadResume() {
    LogMsgA(LOG_VERBOSE, "Stand-in: DownloadResume()");
}

uint32_t DnSplashRun(const wchar_t* installPath, uint32_t uninstall, uint32_t flags) {
    LogMsg(LOG_VERBOSE, L"Stand-in: DnSplashRun(%s, %u, %u)", installPath, uninstall, flags);
    return DN_SPLASH_RUN_THIS;
}

void DnStatSetAllowed(uint32_t on) {
    LogMsgA(LOG_VERBOSE, "Stand-in: DnStatSetAllowed(%u)", on);
}

int DnStatProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CREATE)
        LogMsgA(LOG_VERBOSE, "Stand-in: DnStatProc(create)");
    return FrameDefProc(hdr, param, out);
}
