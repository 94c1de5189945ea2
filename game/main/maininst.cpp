// The install check: the running program, the install recorded in the
// registry, the data archive beside the program and the install dialog.
#include "game/main/maininst.h"

#include "base/os/oserr.h"
#include "base/os/ininstall.h"
#include "base/os/ospath.h"
#include "base/os/ospatch.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "game/download/download.h"
#include "game/main/maincli_int.h"
#include "game/param/param.h"

namespace {

uint32_t s_installed;

// The recorded install path, or empty. A value that is not a usable full
// path is outside input: logged and taken as none.
void GetInstallPath(wchar_t* path) {
    const MainCliTestHooks& hooks = IMainCliHooks();
    path[0] = 0;
    const bool found = hooks.getInstallPath ? hooks.getInstallPath(PATH_CHARS, path)
                                            : InGetInstallPath(PATH_CHARS, path);
    if (!found || PathIsRelative(path)) {
        if (path[0])
            LogMsgA(LOG_WARNING, "Install check: the recorded install path is not valid; ignored");
        path[0] = 0;
    }
}

void GetRunningProgram(wchar_t* path) {
    const MainCliTestHooks& hooks = IMainCliHooks();
    if (hooks.getRunningProgram)
        hooks.getRunningProgram(path, PATH_CHARS);
    else
        PathGetProgramFileName(path, PATH_CHARS);
}

bool FileExists(const wchar_t* path) {
    const MainCliTestHooks& hooks = IMainCliHooks();
    return hooks.fileExists ? hooks.fileExists(path) : PathIsFile(path);
}

}  // namespace

int MainInstCheck(uint32_t flags) {
    const MainCliTestHooks& hooks = IMainCliHooks();
    wchar_t installPath[PATH_CHARS];
    GetInstallPath(installPath);
    if (!installPath[0])
        return 1;
    wchar_t running[PATH_CHARS];
    GetRunningProgram(running);
    if (StrCmpI(PathGetExtension(running), L".exe") != 0)
        return 1;

    const uint32_t uninstall = ParamGetFlag(PARAM_FLAG_UNINSTALL);
    if (!uninstall) {
        if (StrCmpI(running, installPath) == 0) {
            s_installed = 1;
            return 1;
        }
        // A copy with its own data archive beside it is an install of its own.
        wchar_t folder[PATH_CHARS], name[PATH_CHARS], archive[PATH_CHARS];
        PathGetDirectory(folder, running, PATH_CHARS);
        StrPrintf(name, PATH_CHARS, L"%s.dat", ProgramGetShortName());
        PathCombine(archive, folder, name, PATH_CHARS);
        if (FileExists(archive)) {
            s_installed = 1;
            return 1;
        }
    }

    if (!(hooks.checkElevation ? hooks.checkElevation() : InCheckElevation()))
        return 0;
    const uint32_t choice = hooks.splashRun ? hooks.splashRun(installPath, uninstall, flags)
                                            : DownloadInstallChoice(installPath, uninstall, flags);
    switch (choice) {
    case DN_SPLASH_RUN_INSTALLED: {
        if (!FileExists(installPath))
            return 1;
        const bool started = hooks.runProgram ? hooks.runProgram(installPath)
                                              : OsPatchRun(installPath, false);
        if (started)
            return 0;
        // Better this copy than nothing at all.
        LogMsg(LOG_WARNING, L"Install check: unable to start %s; this copy runs", installPath);
        return 1;
    }
    case DN_SPLASH_RUN_THIS:
        s_installed = 0;
        return 1;
    case DN_SPLASH_UNINSTALL:
        if (hooks.uninstall)
            hooks.uninstall();
        else
            InUninstall();
        return 0;
    case DN_SPLASH_CANCEL:
        return 0;
    default:
        ErrReportAssertion("No valid case for switch variable 'inst'", __FILE__, __LINE__);
    }
}

uint32_t MainInstIsInstalled() {
    return s_installed;
}

void IMainInstReset() {
    s_installed = 0;
}
