// The client shell's start-up and shut-down, in the order the client needs
// them, as far as the program has the services: the program's folder and the
// URL language, the retained log, the watchdog, the command line, and the
// data folder that the crash log and minidump go to.
//
// Still to come, each in its place below: the crash-report and installer
// texts, the network diagnostic, the install check, the auth-server
// override, the downloads, the preferences and the start record, and last
// the interactive event context. Until the context exists there is nothing
// to run, so start-up ends the run loop once it is done; the loop's threads
// still start and end as in a full run.
#include "game/main/maincli.h"

#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/os/osinput.h"
#include "base/os/ospath.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/services/url.h"
#include "engine/event/event.h"
#include "game/param/param.h"

namespace {

// A reader that never reads: from its creation on, every message is kept for
// the crash log.
LogQueue* s_logQueue;

}  // namespace

void MainCliStartup() {
    PathSetCurrentToProgramDir();
    UrlSetLanguage(OsGetDefaultLanguage());
    ErrSetReportSender({MainCliSendReport, MainCliThreadFinished, MainCliThreadKill});
    ErrEnableThreadDump();
    s_logQueue = LogQueueCreate(0);
    ThreadEnableWatchdog(THREAD_WATCHDOG_KEY_CHORD, 0);
    ParamParseCommandLine();
    if (ParamGetFlag(PARAM_FLAG_EXIT)) {
        EventRequestExit();
        return;
    }

    // The data folder is the program's own, where the installed program
    // keeps its data archive; the user's documents folder takes its place
    // once the installer texts name the game's folder there.
    wchar_t dataDir[PATH_CHARS];
    PathGetProgramDirectory(dataDir, PATH_CHARS);
    AppSetDataDir(dataDir);

    EventRequestExit();
}

void MainCliShutdown() {
    if (s_logQueue) {
        LogQueueDestroy(s_logQueue);
        s_logQueue = nullptr;
    }
}
