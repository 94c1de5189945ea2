// The client shell's start-up and shut-down as far as the program has them:
// the program's folder, the retained log and the watchdog. There is no event
// context to run yet, so start-up asks for shutdown once it is done and the
// run loop returns at once.
#include "game/main/maincli.h"

#include "base/os/err.h"
#include "base/os/exe.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"

namespace {

// A reader that never reads: from its creation on, every message is kept for
// the crash log.
LogQueue* s_logQueue;

}  // namespace

void MainCliStartup() {
    PathSetCurrentToProgramDir();
    ErrSetReportSender({MainCliSendReport, MainCliThreadFinished, MainCliThreadKill});
    ErrEnableThreadDump();
    s_logQueue = LogQueueCreate(0);
    ThreadEnableWatchdog(THREAD_WATCHDOG_KEY_CHORD, 0);
    ExeRequestShutdown();
}

void MainCliShutdown() {
    if (s_logQueue) {
        LogQueueDestroy(s_logQueue);
        s_logQueue = nullptr;
    }
}
