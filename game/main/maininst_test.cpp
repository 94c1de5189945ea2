/*
 * Drives MainInstCheck through hooks that give scripted answers and record each call, so the
 * registry, the disk and the install dialog stay out of it. A test fills s_answers, opens a log
 * capture, runs the check, then compares the result, the installed flag and the recorded calls in
 * order. The answers, the hooks and the flag are global state, so they are set back between runs.
 */
#include "game/main/maininst.h"

#include <string>

#include "base/rtl/log.h"
#include "game/download/download.h"
#include "game/main/maincli_int.h"
#include "game/main/maincli_test.h"
#include "game/param/param_int.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

using namespace vhmain;

namespace {

// Differs from RUNNING in its folder, so the comparison of the two paths fails and the check goes
// on to look for an archive.
constexpr wchar_t INSTALLED[] = L"C:\\Program Files\\Varnholt\\Vh.exe";
constexpr wchar_t RUNNING[] = L"C:\\Games\\Varnholt\\Vh.exe";
// The recorded probe for the archive: the folder of the running program, not of the recorded
// install, joined with the short name and ".dat".
constexpr wchar_t BESIDE[] = L"FileExists(C:\\Games\\Varnholt\\Vh.dat)";

class MainInstTest : public ::testing::Test {
protected:
    void SetUp() override {
        IParamReset();
        IMainCliReset();
        // The answers outlive a test, so one that sets only some of them would otherwise inherit
        // the rest from the test before.
        s_answers = Answers();
        MainCliSetTestHooks(&RECORDING_HOOKS);
    }
    void TearDown() override {
        MainCliSetTestHooks(nullptr);
        IParamReset();
        IMainCliReset();
    }
};

TEST_F(MainInstTest, TheInstallCheckDecides) {
    const struct {
        const char* name;
        const wchar_t* options;
        std::wstring installPath;
        std::wstring running;
        // Kept apart from installedFileExists because the check asks FileExists about two paths:
        // the archive first, and the installed program only after the dialog chose to run it.
        bool archiveBeside;
        bool installedFileExists;
        bool elevated;
        // Cases that end before the dialog carry a 1 here that is not read; their call lists stop
        // short of DownloadInstallChoice.
        uint32_t splash;
        bool runStarts;
        int result;
        uint32_t installed;
        // The full list in order, so a call left out counts too: the uninstall case has an archive
        // beside it but lists no probe for it, as "-uninstall" skips that step.
        Trace calls;
    } cases[] = {
        {"no recorded install", L"", L"", RUNNING, false, true, true, 1, true, 1, 0,
         {L"InGetInstallPath()"}},
        {"a relative recorded path counts as none", L"", L"Vh.exe", RUNNING, false, true, true, 1,
         true, 1, 0, {L"InGetInstallPath()"}},
        {"not an .exe", L"", INSTALLED, L"C:\\Games\\Varnholt\\Vh.tmp", false, true, true, 1, true,
         1, 0, {L"InGetInstallPath()", L"ProgramFile()"}},
        {"the installed program itself", L"", L"C:\\GAMES\\VARNHOLT\\VH.EXE", RUNNING, false, true,
         true, 1, true, 1, 1, {L"InGetInstallPath()", L"ProgramFile()"}},
        {"an archive beside", L"", INSTALLED, RUNNING, true, true, true, 1, true, 1, 1,
         {L"InGetInstallPath()", L"ProgramFile()", BESIDE}},
        {"no administrator rights", L"", INSTALLED, RUNNING, false, true, false, 1, true, 0, 0,
         {L"InGetInstallPath()", L"ProgramFile()", BESIDE, L"InCheckElevation()"}},
        {"answer 0: the installed copy starts", L"", INSTALLED, RUNNING, false, true, true,
         DN_SPLASH_RUN_INSTALLED, true, 0, 0,
         {L"InGetInstallPath()", L"ProgramFile()", BESIDE, L"InCheckElevation()",
          L"DownloadInstallChoice(C:\\Program Files\\Varnholt\\Vh.exe, 0, 0)",
          L"FileExists(C:\\Program Files\\Varnholt\\Vh.exe)",
          L"RunProgram(C:\\Program Files\\Varnholt\\Vh.exe)"}},
        {"answer 0: the installed copy is missing", L"", INSTALLED, RUNNING, false, false, true,
         DN_SPLASH_RUN_INSTALLED, true, 1, 0,
         {L"InGetInstallPath()", L"ProgramFile()", BESIDE, L"InCheckElevation()",
          L"DownloadInstallChoice(C:\\Program Files\\Varnholt\\Vh.exe, 0, 0)",
          L"FileExists(C:\\Program Files\\Varnholt\\Vh.exe)"}},
        {"answer 0: the installed copy fails to start", L"", INSTALLED, RUNNING, false, true, true,
         DN_SPLASH_RUN_INSTALLED, false, 1, 0,
         {L"InGetInstallPath()", L"ProgramFile()", BESIDE, L"InCheckElevation()",
          L"DownloadInstallChoice(C:\\Program Files\\Varnholt\\Vh.exe, 0, 0)",
          L"FileExists(C:\\Program Files\\Varnholt\\Vh.exe)",
          L"RunProgram(C:\\Program Files\\Varnholt\\Vh.exe)"}},
        {"answer 1: this copy", L"", INSTALLED, RUNNING, false, true, true, DN_SPLASH_RUN_THIS,
         true, 1, 0,
         {L"InGetInstallPath()", L"ProgramFile()", BESIDE, L"InCheckElevation()",
          L"DownloadInstallChoice(C:\\Program Files\\Varnholt\\Vh.exe, 0, 0)"}},
        {"answer 2: uninstall", L"", INSTALLED, RUNNING, false, true, true, DN_SPLASH_UNINSTALL,
         true, 0, 0,
         {L"InGetInstallPath()", L"ProgramFile()", BESIDE, L"InCheckElevation()",
          L"DownloadInstallChoice(C:\\Program Files\\Varnholt\\Vh.exe, 0, 0)", L"InUninstall()"}},
        {"answer 3: cancel", L"", INSTALLED, RUNNING, false, true, true, DN_SPLASH_CANCEL, true, 0,
         0,
         {L"InGetInstallPath()", L"ProgramFile()", BESIDE, L"InCheckElevation()",
          L"DownloadInstallChoice(C:\\Program Files\\Varnholt\\Vh.exe, 0, 0)"}},
        {"uninstall asks even the installed program", L"-uninstall", RUNNING, RUNNING, true, true,
         true, DN_SPLASH_CANCEL, true, 0, 0,
         {L"InGetInstallPath()", L"ProgramFile()", L"InCheckElevation()",
          L"DownloadInstallChoice(C:\\Games\\Varnholt\\Vh.exe, 1, 0)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IParamReset();
        // Must also clear the installed flag: the case without administrator rights returns before
        // writing it, and would still read 1 from the archive case ahead of it. The hooks from
        // SetUp have to survive this call.
        IMainCliReset();
        // Comes after IParamReset, which would otherwise wipe the options just parsed.
        IParamParseText(c.options);
        s_answers.installPath = c.installPath;
        s_answers.runningProgram = c.running;
        s_answers.archiveBeside = c.archiveBeside;
        s_answers.installedFileExists = c.installedFileExists;
        s_answers.elevated = c.elevated;
        s_answers.splash = c.splash;
        s_answers.runStarts = c.runStarts;
        // Opened anew for each case, so the calls of earlier cases are not counted.
        vhtest::LogCapture capture;
        // The 0 passed here is the last argument in the expected DownloadInstallChoice lines; the
        // one before it is the uninstall flag.
        EXPECT_EQ(MainInstCheck(0), c.result);
        EXPECT_EQ(MainInstIsInstalled(), c.installed);
        EXPECT_EQ(Lines(Calls(capture)), Lines(c.calls));
    }
}

TEST_F(MainInstTest, OutsideInputIsLoggedAndAnUnknownAnswerIsAFault) {
    {
        vhtest::LogCapture capture;
        // Not empty, because an empty path gives the same result 1 but logs no warning.
        s_answers.installPath = L"relative\\Vh.exe";
        EXPECT_EQ(MainInstCheck(0), 1);
        EXPECT_EQ(capture.Count(LOG_WARNING, L"Install check: the recorded install path is not valid"),
                  1u);
    }
    // A full path is needed again: with the relative one the check returns 1 before it reaches the
    // dialog.
    s_answers.installPath = INSTALLED;
    // Matches none of the four answers the switch handles, so the default branch reports the
    // assertion.
    s_answers.splash = 7;
    EXPECT_ASSERTS(MainInstCheck(0), "No valid case for switch variable 'inst'");
}

}  // namespace
