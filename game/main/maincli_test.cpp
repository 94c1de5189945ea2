#include "game/main/maincli.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/os/win32/osinput_int.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/prop.h"
#include "base/os/oswindow.h"
#include "base/os/ospath.h"
#include "base/rtl/str.h"
#include "base/services/dnsname.h"
#include "base/services/hostdefaults.h"
#include "base/services/url.h"
#include "engine/event/event_int.h"
#include "engine/gr/dx9/ddiexec.h"
#include "engine/gr/grdev_int.h"
#include "engine/map/map.h"
#include "engine/model/mdl_int.h"
#include "engine/model/mdlinst.h"
#include "engine/sound/snd.h"
#include "engine/sound/snd_int.h"
#include "game/alert/alert.h"
#include "game/const/const_int.h"
#include "game/download/download.h"
#include "game/download/dnsign.h"
#include "game/download/dnstart.h"
#include "game/ui/game/gmhudstat.h"
#include "game/friend/friendcli.h"
#include "game/gadget/cli/gadgetcli.h"
#include "game/main/maincli_int.h"
#include "game/main/maininst.h"
#include "game/mission/missiontransfer.h"
#include "game/param/param.h"
#include "game/param/param_int.h"
#include "game/pref/prapi.h"
#include "game/main/maincli_test.h"
#include "net/msg/msgchannel.h"
#include "game/main/mainscript_test.h"
#include "game/ui/account/actdlglogin_int.h"
#include "game/ui/uilanguage.h"

// The login field's account domains (game/ui/account/actdlglogin.h, whose
// frame types meet <windows.h>'s names in this file).
const wchar_t* ActCtlLoginGetSuffix(uint32_t territory);
bool ActCtlLoginSetSuffix(uint32_t territory, const wchar_t* suffix);
#include "testsupport/fakedownload.h"
#include "testsupport/logcapture.h"
#include "testsupport/recddi.h"
#include "testsupport/recsnddev.h"
#include "testsupport/vh_test.h"

namespace vhmain {

Answers s_answers;
std::mutex s_frameRatesLock;
std::vector<uint32_t> s_frameRates;

const wchar_t USER_DATA[] = L"C:\\users\\player\\Documents\\Varnholt";

void Hook(const wchar_t* format, ...) {
    wchar_t text[LOG_MAX_CHARS] = L"Hook: ";
    va_list args;
    va_start(args, format);
    StrPrintfV(text + 6, LOG_MAX_CHARS - 6, format, args);
    va_end(args);
    LogMsg(LOG_VERBOSE, L"%s", text);
}

// The install's settings the start-up reads (none unless a test puts some).
std::map<std::wstring, std::wstring> s_settings;

const MainCliTestHooks RECORDING_HOOKS = {
    [](const char* const texts[IN_STR_COUNT], const OsGuid&) {
        Hook(L"InInitialize(%S)", texts[IN_STR_GAME_NAME]);
    },
    [](wchar_t* path, unsigned chars) {
        Hook(L"InGetUserDataPath()");
        wcsncpy(path, USER_DATA, chars);
    },
    [](const wchar_t* path) { Hook(L"AppSetDataDir(%s)", path); },
    [](unsigned chars, wchar_t* path) {
        Hook(L"InGetInstallPath()");
        wcsncpy(path, s_answers.installPath.c_str(), chars);
        return !s_answers.installPath.empty();
    },
    [](wchar_t* path, unsigned chars) {
        Hook(L"ProgramFile()");
        wcsncpy(path, s_answers.runningProgram.c_str(), chars);
    },
    [](const wchar_t* path) {
        Hook(L"FileExists(%s)", path);
        return wcsstr(path, L".dat") ? s_answers.archiveBeside : s_answers.installedFileExists;
    },
    []() {
        Hook(L"InCheckElevation()");
        return s_answers.elevated;
    },
    [](const wchar_t* installPath, uint32_t uninstall, uint32_t flags) {
        Hook(L"DownloadInstallChoice(%s, %u, %u)", installPath, uninstall, flags);
        return s_answers.splash;
    },
    [](const wchar_t* path) {
        Hook(L"RunProgram(%s)", path);
        return s_answers.runStarts;
    },
    []() { Hook(L"InUninstall()"); },
    []() {
        Hook(L"InGetTerritory()");
        return s_answers.territory;
    },
    [](uint32_t territory) { Hook(L"InSetTerritory(%u)", territory); },
    []() { Hook(L"OsLaunchMediaCenter()"); },
    [](const wchar_t*) { Hook(L"InRunElevatedWith()"); },
    []() {
        Hook(L"ModifiersDown()");
        return false;
    },
    [](const wchar_t* logPath) {
        Hook(L"DiagRun(%s)", logPath);
        return 0;
    },
    // Every tick asks: kept, not logged.
    [](uint32_t fps) {
        std::lock_guard<std::mutex> lock(s_frameRatesLock);
        s_frameRates.push_back(fps);
    },
    // The installation's settings: none unless a test names some.
    [](const wchar_t* value, unsigned chars, wchar_t* dest) {
        Hook(L"InGetSetting(%s)", value);
        const auto found = s_settings.find(value);
        wcsncpy(dest, found == s_settings.end() ? L"" : found->second.c_str(), chars);
        dest[chars - 1] = 0;
        return found != s_settings.end();
    },
    // The composite data file is not in the test archive.
    []() { Hook(L"CompositeLoadData()"); },
};

// The sound: the kit's place holds a recording device, and every call of
// the sound front joins the trace, but for the activity switch, which
// follows the window's focus and is counted apart.
vhtest::CRecordingSndDevice s_soundDevice;
std::atomic<uint32_t> s_appActiveCalls;
const SndTestHooks SOUND_HOOKS = {
    &s_soundDevice,
    nullptr,
    nullptr,
    nullptr,
    [](const wchar_t* text) {
        if (wcsncmp(text, L"SndSetAppActive(", 16) == 0)
            ++s_appActiveCalls;
        else
            Hook(L"%s", text);
    },
    nullptr,
    nullptr,
};

// The download's platform calls: the archive beside the program opens for
// real; the rest is recorded (another program of the build may run beside
// this one, so the single-instance check is not asked).
std::wstring FileName(const wchar_t* path) {
    const wchar_t* name = wcsrchr(path, L'\\');
    return name ? name + 1 : path;
}
const DownloadArchiveHooks ARCHIVE_HOOKS = {
    []() {
        Hook(L"OsPatchFinish()");
        return true;
    },
    [](const char* name, int* busy) {
        Hook(L"OsCheckSingleInstance(%S)", name);
        *busy = 0;
        return 0;
    },
    [](const wchar_t* path, uint32_t flags, uint32_t* error, ArchiveProgressProc progress) {
        Hook(L"ArchiveOpen(%s)", FileName(path).c_str());
        return ArchiveOpen(path, flags, error, progress);
    },
    []() {
        Hook(L"InCheckElevation()");
        return s_answers.elevated;
    },
    [](const wchar_t* path) {
        Hook(L"OsFileGrantUsers(%s)", FileName(path).c_str());
        return true;
    },
    [](uint32_t) {},
    [](const char* text) { Hook(L"AlertShow(%S, 0)", text); },
};

// The file client: its calls join the trace, but for the download modes and
// the map manifests, which follow the game frame's ticks (their number
// before the player's click depends on the clock).
vhtest::FakeDownloadClient s_download;
void RecordDownload(const std::wstring& call) {
    if (call.rfind(L"FcSetMode(", 0) == 0 && call != L"FcSetMode(0x1)")
        return;
    if (call.rfind(L"FcRequestFiles(", 0) == 0 && s_download.requests.back().ids.size() > 8) {
        // The start-up manifest (4,711 ids) is the download step's.
        const vhtest::FakeDownloadRequest& r = s_download.requests.back();
        if (r.ids.size() == 4711 && (r.options & 3) == 2)
            Hook(L"FcRequestFiles(start-up manifest; %#x)", r.options);
        return;
    }
    Hook(L"%s", call.c_str());
}

// The download step: the file servers' answers; every request is done by
// the step's next pass; its platform calls join the trace.
const DownloadStartHooks STEP_HOOKS = {
    [] {
        s_answers.keyAtStep = DownloadHasProgramKey();
        return s_answers.servers;
    },
    [](uint32_t* id) {
        *id = s_answers.announcedProgram;
        return 3u;
    },
    [] {
        Hook(L"FcRequestProgramFile()");
        return s_download.nextSequence++;
    },
    [](uint32_t) {
        for (const auto& r : s_download.requests)
            s_download.status[r.sequence] = 3;
        for (uint32_t sequence = 100; sequence < s_download.nextSequence; ++sequence)
            s_download.status[sequence] = 3;
    },
    [] {
        Hook(L"InCheckElevation()");
        return s_answers.elevated;
    },
    [](const wchar_t* path) {
        Hook(L"ProbeWrite(%s)", path);
        return 0u;
    },
    [] {
        Hook(L"DownloadFillFromDiscs()");
        return true;
    },
    [](uint32_t fileId, std::vector<uint8_t>*) {
        Hook(L"ReadProgramFile(%u)", fileId);
        return false;
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](bool) { return OsWindowPumpPending(); },
    nullptr,
    nullptr,
};

const AlertTestHooks ALERT_HOOKS = {
    [](const char* text, uint32_t urlId) { Hook(L"AlertShow(%S, %u)", text, urlId); },
    [](const char* text, const char* question, uint32_t urlId) {
        Hook(L"AlertAsk(%S, %S, %u)", text, question, urlId);
        return s_answers.alertYes;
    },
    nullptr,
    nullptr,
};

// Every embedded text asks the code page's class once: the trace shows each
// text's place; the start-up asks in English.
const ConstTestHooks CONST_HOOKS = {
    nullptr,
    []() {
        Hook(L"EmbeddedText()");
        return 1;
    },
    []() { return 0; },
    nullptr,
    nullptr,
};

const UiLanguageTestHooks LANGUAGE_HOOKS = {
    []() {
        Hook(L"InGetTerritory()");
        return s_answers.territory;
    },
    nullptr,
    nullptr,
};

std::wstring Lines(const Trace& trace) {
    std::wstring text;
    for (const std::wstring& call : trace)
        text += call + L"\n";
    return text;
}

Trace Calls(const vhtest::LogCapture& capture) {
    Trace calls;
    for (const auto& line : capture.Lines()) {
        for (const wchar_t* prefix : {L"Stand-in: ", L"Hook: "}) {
            if (line.second.rfind(prefix, 0) == 0)
                calls.push_back(line.second.substr(wcslen(prefix)));
        }
        // The network client's own lines for an auth-server override, its
        // start and its end, the agents' clear, the composites' end; the
        // markup bullet's setting and release; the model effects file's load;
        // the agent views hidden.
        for (const wchar_t* own : {L"Download step (", L"AuthSrv (", L"GcApiInit(", L"GcApiShutdown(", L"AgentClear(",
                                   L"CompositeShutdown(",
                                   L"CtlTextMlSetBulletImage(", L"ModelEffectsInitialize(",
                                   L"ModelImpostorConfigure(", L"ModelImpostorFlush(", L"AvPushHidden("}) {
            if (line.second.rfind(own, 0) == 0)
                calls.push_back(line.second);
        }
    }
    return calls;
}

}  // namespace vhmain

using namespace vhmain;

namespace {

struct MainCliSeedCase {
    uint64_t fileTime;
    uint32_t first;
    uint32_t second;
};
#include "game/main/maincli_seed_vectors.inc"

// Both seed words of the clock against tools/refs/gen_hash_vectors.py.
TEST(MainCliSeed, SeedWordsFromTheReference) {
    for (const MainCliSeedCase& c : MAIN_CLI_SEED_CASES) {
        uint32_t first = 0, second = 0;
        IMainCliSeedWords(c.fileTime, &first, &second);
        EXPECT_EQ(first, c.first) << std::hex << c.fileTime;
        EXPECT_EQ(second, c.second) << std::hex << c.fileTime;
    }
}

Trace Concat(std::initializer_list<Trace> parts) {
    Trace all;
    for (const Trace& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The embedded texts first to first + count - 1 (the trace shows how many).
Trace Texts(uint32_t, uint32_t count) {
    return Trace(count, L"EmbeddedText()");
}

// The calls between two calls of a trace (both left out); empty when either
// is missing.
Trace Between(const Trace& trace, const std::wstring& from, const std::wstring& to) {
    auto begin = std::find(trace.begin(), trace.end(), from);
    auto end = std::find(begin, trace.end(), to);
    if (begin == trace.end() || end == trace.end())
        return {L"<missing " + from + L" or " + to + L">"};
    return Trace(begin + 1, end);
}

const Trace START_TEXTS = Concat({Texts(42, 10)});
const Trace INSTALLER = Concat({Texts(27, 15), {L"InInitialize(Varnholt)", L"InGetSetting(NetworkDomain)",
                                                L"InGetSetting(PlatformDomain)", L"InGetSetting(AccountSuffixKR)",
                                                L"InGetSetting(AccountSuffixTW)", L"InGetSetting(AccountSuffixJP)",
                                                L"InGetSetting(AccountSuffixCN1)", L"InGetSetting(AccountSuffixCN2)",
                                                L"InGetSetting(ProgramKey)",
                                                L"InGetUserDataPath()",
                                                std::wstring(L"AppSetDataDir(") + USER_DATA + L")"}});
// The local archive beside the program, this program's only.
const Trace ARCHIVE_AND_PREFS = {L"OsPatchFinish()", L"OsCheckSingleInstance(Varnholt)", L"ArchiveOpen(Vh.dat)",
                                 L"OsFileGrantUsers(Vh.dat)", L"ModifiersDown()"};
// The UI's start up to its languages (the installation's territory), then
// its text files, settings and art; the end of the UI.
const Trace UI_LANGUAGES = {L"InGetTerritory()"};
const Trace UI_WINDOW = {L"SndSetWindow(none)"};
const Trace UI_SETTINGS = {
    L"GmCamSetFov(75.00)", L"GmCamSetRotationSpeed(1.00)", L"AvShadowSetLevel(1)",
    L"SndSetMasterVolume(1.00)", L"SndSetTypeVolume(3, 0.75)", L"SndSetTypeVolume(0, 0.75)",
    L"SndSetTypeVolume(1, 0.75)", L"SndSetTypeVolume(4, 0.75)", L"SndSetTypeVolume(2, 0.75)",
    L"SndSetQuality(2)", L"SndSetForceStereo(0)", L"SndSetHardware3d(0)", L"SndSetEax(0)",
    L"SndSetGlobalFocus(0)", L"ModelImpostorConfigure()",
    // The effects file is not in the test's archive: its table stays empty.
    L"ModelEffectsInitialize() failed on file '0x0325af'"};
// The UI's last step that shows in a trace.
const std::wstring UI_STARTED = L"CtlTextMlSetBulletImage(192402, 16 x 16)";
Trace UiStart(const Trace& afterWindow = {}) {
    Trace all = UI_LANGUAGES;
    all.insert(all.end(), UI_WINDOW.begin(), UI_WINDOW.end());
    all.insert(all.end(), afterWindow.begin(), afterWindow.end());
    all.insert(all.end(), UI_SETTINGS.begin(), UI_SETTINGS.end());
    return all;
}
// The game's top frame starts the friend and mission clients and opens the
// pre-game scene on its login screen (the friend list leaves no line: the
// runs check it is started).
const Trace GAME_START = {L"SndStopAll(500)",
                          // The login screen's dialogs ask for their art.
                          L"FcRequestFiles(468071; 1)", L"FcRequestFiles(410514; 1)",
                          L"FcRequestFiles(414278; 1)", L"FcRequestFiles(451805; 1)",
                          L"FcRequestFiles(494953; 1)", L"FcRequestFiles(479165; 1)",
                          L"FcRequestFiles(495780; 1)", L"FcRequestFiles(433999; 1)",
                          L"FcRequestFiles(134812; 2)", L"SndPlay(96693, 65)"};
// The frames go last: the game's top frame releases the world and stops
// the clients (the root frame's end of the chat has its own test).
const Trace UI_END = {L"CtlTextMlSetBulletImage(none)", L"SndSetWindow(none)", L"ModelImpostorFlush()"};
// The end of a UI whose start stopped before the frames.
const Trace UI_END_EARLY = {L"CtlTextMlSetBulletImage(none)", L"ModelImpostorFlush()"};
const Trace AFTER_UI = {L"AgentClear(1)", L"GcApiShutdown()", L"CompositeShutdown()",
                        L"SndShutdown()"};
const Trace QUIT = Concat({UI_END, AFTER_UI});

// The start-up's download step: the file client starts on the archive with
// the host-name flags (1: fully qualified names) in download mode 0.
Trace DownloadStep(const std::wstring& downloadStart, uint32_t hostFlags = 0) {
    return {downloadStart, L"FcStart(" + std::to_wstring(hostFlags) + L")", L"FcSetMode(0x1)"};
}

Trace CreateHandler(const std::wstring& downloadStart, const Trace& sound = {},
                    const Trace& beforeResume = {}) {
    return Concat({{L"InGetTerritory()"},
                   DownloadStep(downloadStart),
                   {L"CompositeLoadData()", L"GcApiInit(6112)"},
                   UiStart(),
                   {UI_STARTED},
                   sound,
                   {L"SndLoadCategories(175192)", L"SndLoadEnvironments(175191)", L"SndInit(0)"},
                   GAME_START,
                   beforeResume});
}

// The running test program's path with another extension.
std::wstring ProgramPath(const wchar_t* extension) {
    wchar_t program[PATH_CHARS], path[PATH_CHARS];
    PathGetProgramFileName(program, PATH_CHARS);
    PathSetExtension(path, program, extension, PATH_CHARS);
    return path;
}

class MainCliRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        IParamReset();
        IMainCliReset();
        s_answers = Answers();
        MainCliSetTestHooks(&RECORDING_HOOKS);
        AlertSetTestHooks(&ALERT_HOOKS);
        ISndReset();
        s_soundDevice.ClearCalls();
        SndSetTestHooks(&SOUND_HOOKS);
        UiLanguageSetTestHooks(&LANGUAGE_HOOKS);
        ConstSetTestHooks(&CONST_HOOKS);
        DownloadArchiveSetTestHooks(&ARCHIVE_HOOKS);
        DownloadStartSetTestHooks(&STEP_HOOKS);
        // The install's registry folder is a recorded call here: the login
        // dialog's registry territory is none.
        static const ActDlgLoginTestHooks loginHooks = {nullptr, []() { return (int32_t)-1; }};
        ActDlgLoginSetTestHooks(&loginHooks);
        SetCurrentDirectoryW(L"C:\\");
    }
    void TearDown() override {
        ActDlgLoginSetTestHooks(nullptr);
        DownloadStartSetTestHooks(nullptr);
        DownloadArchiveSetTestHooks(nullptr);
        ConstSetTestHooks(nullptr);
        UiLanguageSetTestHooks(nullptr);
        SndSetTestHooks(nullptr);
        ISndReset();
        AlertSetTestHooks(nullptr);
        MainCliSetTestHooks(nullptr);
        IParamReset();
        IMainCliReset();
    }

    // A whole run as the main function makes it: start-up, the run loop
    // (once the first frame is drawn, the player clicks BtnExit), shut-down.
    // afterStartup runs on the main thread between the start-up and the run.
    // ready, when given, replaces the script's wait for the first frame.
    static Trace Run(const wchar_t* commandLine, void (*afterStartup)() = nullptr,
                     ScriptReady ready = nullptr) {
        IParamReset();
        IMainCliReset();
        IUiLanguageReset();
        // The last run's end left the event loop ending.
        IEventResetScheduler();
        IParamParseText(commandLine);
        s_download = vhtest::FakeDownloadClient();
        s_download.running = false;  // the start-up step starts it
        s_download.onCall = RecordDownload;
        s_download.Install();
        // The device: the recorder answers every record with success and
        // tells the device its adapter when it is made; without it, the
        // null back end makes none.
        IGrDeviceResetInterface();
        vhtest::CRecordingDdi rec;
        DdiExecuteProc d3d = nullptr, null = nullptr;
        if (!s_answers.device) {
            d3d = IGrDeviceSetEntry(GR_INTERFACE_DIRECT3D, NullDdiExecute);
            null = IGrDeviceSetEntry(GR_INTERFACE_NULL, NullDdiExecute);
        }
        rec.hook = [](const vhtest::RecDdiCall& call, uint32_t& result) {
            const auto types = vhtest::CRecordingDdi::Types(call.bytes);
            if (types.size() == 1 && types[0] == DDI_CMD_MODE_INFO) {
                // The display offers 1024 x 768 and 800 x 600 at 60 Hz.
                const auto info = DdiCmdRead<DdiCmdModeInfo>(call.bytes.data());
                const uint32_t sizes[2][2] = {{1024, 768}, {800, 600}};
                if (info.mode >= 2) {
                    result = DDI_ERR_NOT_SUPPORTED;
                    return;
                }
                *info.width = sizes[info.mode][0];
                *info.height = sizes[info.mode][1];
                *info.colorBits = 24;
                *info.refreshRate = 60;
                return;
            }
            if (types.empty() || types[0] != DDI_CMD_CREATE_DEVICE)
                return;
            for (uint32_t mode = 0; mode < GR_MODES; ++mode) {
                IGrDeviceSetModeMetric(call.device, mode, 17, s_answers.deviceId, 0);
                IGrDeviceSetModeMetric(call.device, mode, 18, s_answers.vendorId, 0);
            }
        };
        vhtest::LogCapture capture;
        ScriptExitInstall(ready ? ready : +[](uint32_t) { return true; }, [](const ScriptScene&) {});
        MainCliStartup();
        if (afterStartup)
            afterStartup();
        EXPECT_NE(IMainCliGetLogQueue(), nullptr);
        ExeRun();
        MainCliShutdown();
        s_download.Uninstall();
        ScriptExitRemove();
        EXPECT_EQ(IMainCliGetLogQueue(), nullptr);
        if (!s_answers.device) {
            IGrDeviceSetEntry(GR_INTERFACE_DIRECT3D, d3d);
            IGrDeviceSetEntry(GR_INTERFACE_NULL, null);
        }
        IGrDeviceResetInterface();
        return Calls(capture);
    }
};

TEST_F(MainCliRunTest, ANormalRunInOrder) {
    static bool friendListStarted;
    friendListStarted = false;
    const Trace trace = Run(L"-windowed -password=secret -email=a@b.test", nullptr,
                            [](uint32_t) {
                                friendListStarted = FriendListIsStarted();
                                return true;
                            });
    // The game's top frame started the friend list; its end stopped it.
    EXPECT_TRUE(friendListStarted);
    EXPECT_FALSE(FriendListIsStarted());
    EXPECT_EQ(FriendGetStatus(), (uint32_t)FRIEND_STATUS_NONE);
    EXPECT_EQ(Lines(trace),
              Lines(Concat({START_TEXTS, INSTALLER, {L"InGetInstallPath()"}, ARCHIVE_AND_PREFS,
                            CreateHandler(L"Download step (install mode 1, image 0, update 0, fqdn 0)"), QUIT,
                            {L"FcStop()", L"InRunElevatedWith()"}})));
    // The run ended on the player's click on BtnExit.
    EXPECT_TRUE(ScriptExitClicked());
    // The sound ran on the kit's device (hardware 3-D is off) from its start
    // to its end.
    const std::vector<std::string> device = s_soundDevice.Ops();
    ASSERT_GE(device.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(device.begin(), device.begin() + 2),
              (std::vector<std::string>{"SetForceStereo", "Init"}));
    EXPECT_GT(s_soundDevice.Count("Update"), 0u);
    EXPECT_EQ(device.back(), "Shutdown");

    // The start-up made the program's folder current.
    wchar_t program[PATH_CHARS], current[PATH_CHARS];
    PathGetProgramDirectory(program, PATH_CHARS);
    ASSERT_TRUE(GetCurrentDirectoryW(PATH_CHARS, current));
    EXPECT_EQ(std::wstring(current) + L"\\", std::wstring(program));
}

TEST_F(MainCliRunTest, EarlyEndsUndoOnlyWhatWasDone) {
    // exit: nothing after the command line; the shut-down honours mce.
    EXPECT_EQ(Lines(Run(L"-exit -mce")),
              Lines(Concat({START_TEXTS, {L"OsLaunchMediaCenter()", L"InRunElevatedWith()"}})));
    // diag: the diagnostic alone, no install check, archive or preferences.
    EXPECT_EQ(Lines(Run(L"-diag")),
              Lines(Concat({START_TEXTS, INSTALLER,
                            {std::wstring(L"DiagRun(") + USER_DATA + L"\\NetworkDiag.log)",
                             L"InRunElevatedWith()"}})));
    // An install check that ends this instance: no downloads to stop.
    s_answers.installPath = L"C:\\Program Files\\Varnholt\\Vh.exe";
    s_answers.splash = DN_SPLASH_CANCEL;
    EXPECT_EQ(Lines(Run(L"")),
              Lines(Concat({START_TEXTS, INSTALLER,
                            {L"InGetInstallPath()", L"ProgramFile()",
                             L"FileExists(C:\\Games\\Varnholt\\Vh.dat)", L"InCheckElevation()",
                             L"DownloadInstallChoice(C:\\Program Files\\Varnholt\\Vh.exe, 0, 0)",
                             L"InRunElevatedWith()"}})));
}

TEST_F(MainCliRunTest, OptionsReachTheirCalls) {
    // The sound device: the first option given decides.
    const struct {
        const wchar_t* options;
        Trace sound;
    } sounds[] = {
        {L"", {}},
        {L"-nosound -mute", {L"SndSetDeviceKind(4)"}},
        {L"-mute -dsound", {L"SndSetDeviceKind(3)"}},
        {L"-dsound -sndfastbuf", {L"SndSetDeviceKind(2)"}},
        {L"-sndasio -sndwinmm", {L"SndSetParam(0x30027bea, 1)", L"SndSetDeviceKind(1)"}},
        {L"-sndwinmm", {L"SndSetParam(0x30311cd0, 1)", L"SndSetDeviceKind(1)"}},
        {L"-sndfastbuf", {L"SndSetParam(0x636fff0f, 1)"}},
    };
    for (const auto& c : sounds) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(Between(Run(c.options), UI_STARTED, L"SndLoadCategories(175192)"),
                  c.sound);
    }

    // The download step's switches; an installed copy.
    EXPECT_EQ(Between(Run(L"-image -fqdn"), L"InGetTerritory()", L"CompositeLoadData()"),
              DownloadStep(L"Download step (install mode 1, image 1, update 0, fqdn 1)", 1));
    EXPECT_EQ(Between(Run(L"-repair"), L"InGetTerritory()", L"CompositeLoadData()"),
              DownloadStep(L"Download step (install mode 1, image 0, update 1, fqdn 0)"));
    s_answers.installPath = s_answers.runningProgram;
    EXPECT_EQ(Between(Run(L"-update"), L"InGetTerritory()", L"CompositeLoadData()"),
              DownloadStep(L"Download step (install mode 0, image 0, update 1, fqdn 0)"));
    s_answers.installPath.clear();

    // The step itself against file servers: the start-up manifest at high
    // priority; the disc fill before it with update; with image the whole
    // manifest, and the run ends once it is stored.
    s_answers.servers = true;
    s_answers.installPath = s_answers.runningProgram;
    // (Each new window asks for its title, an embedded text.)
    const Trace step = {L"FcStart(0)", L"FcSetMode(0x1)"};
    const std::wstring window = L"EmbeddedText()";
    EXPECT_EQ(Between(Run(L""), L"InGetTerritory()", L"CompositeLoadData()"),
              Concat({{L"Download step (install mode 0, image 0, update 0, fqdn 0)"}, step,
                      {window, L"FcRequestFiles(start-up manifest; 0x2)"}}));
    EXPECT_EQ(Between(Run(L"-update"), L"InGetTerritory()", L"CompositeLoadData()"),
              Concat({{L"Download step (install mode 0, image 0, update 1, fqdn 0)"}, step,
                      {window, L"DownloadFillFromDiscs()", window,
                       L"FcRequestFiles(start-up manifest; 0x2)"}}));
    EXPECT_EQ(Between(Run(L"-image"), L"InGetTerritory()", L"FcStop()"),
              Concat({{L"Download step (install mode 0, image 1, update 0, fqdn 0)"}, step,
                      {window, L"FcRequestFiles(start-up manifest; 0x42)"},
                      // The quit releases only what was started.
                      {L"SndShutdown()"}}));
    // A newer program announced: the folder takes the update file, the
    // program file is fetched; one that is not there ends the run.
    // The player is told why before the run ends.
    s_answers.announcedProgram = 381361;
    EXPECT_EQ(Between(Run(L""), L"InGetTerritory()", L"FcStop()"),
              Concat({{L"Download step (install mode 0, image 0, update 0, fqdn 0)"}, step,
                      {L"ProbeWrite(" + ProgramPath(L".tmp") + L")", L"FcRequestProgramFile()", window,
                       L"ReadProgramFile(381361)", L"EmbeddedText()",
                       L"AlertShow(Unable To Update\n\nVarnholt cannot start: its servers offer a newer version "
                       L"(program file 381361), and it could not be installed because it is not in the data "
                       L"archive. Please try again in a few minutes, or reinstall Varnholt., 0)",
                       L"SndShutdown()"}}));
    s_answers = Answers();

    // The auth-server override comes before the downloads; lodfull raises the
    // model switches before the download resumes.
    EXPECT_EQ(Between(Run(L"-authsrv=192.0.2.1:6112"), L"InGetInstallPath()", L"OsPatchFinish()"),
              Trace{L"AuthSrv (192.0.2.1:6112)"});
    // The model system keeps its unused files, and after the run holds no
    // model and no file any more (its shut-down).
    const int32_t suspended = ModelGetImpostorSuspendCount(), fullDetail = ModelGetFullDetailCount();
    Run(L"");
    EXPECT_EQ(ModelGetKeepUnusedFiles(), 1);
    EXPECT_EQ(ModelGetLiveInstanceCount(), 0u);
    EXPECT_EQ(ModelFileGetUnusedCount(), 0u);
    EXPECT_EQ(ModelGetImpostorSuspendCount(), suspended);
    EXPECT_EQ(ModelGetFullDetailCount(), fullDetail);
    EXPECT_EQ(Between(Run(L"-lodfull"), L"SndPlay(96693, 65)", UI_END[0]), Trace{});
    EXPECT_EQ(ModelGetImpostorSuspendCount(), suspended + 1);
    EXPECT_EQ(ModelGetFullDetailCount(), fullDetail + 1);

    // A territory the client does not know is rewritten from the preference.
    for (int32_t territory : {-1, 7, 0, 6}) {
        s_answers.territory = territory;
        const bool bad = territory < 0 || territory > 6;
        EXPECT_EQ(Between(Run(L""), L"InGetTerritory()", L"Download step (install mode 1, image 0, update 0, fqdn 0)"),
                  bad ? Trace{L"InSetTerritory(0)"} : Trace{})
            << territory;
    }
}

TEST_F(MainCliRunTest, AnUnknownOptionIsLoggedAndTheRunGoesOn) {
    {
        vhtest::LogCapture capture;
        IParamReset();
        IParamParseText(L"-windowed -foo -nosound");
        EXPECT_EQ(capture.Count(LOG_WARNING, L"Command line: Invalid argument: "), 1u);
    }
    EXPECT_EQ(Between(Run(L"-windowed -foo -nosound"), UI_STARTED, L"SndLoadCategories(175192)"),
              Trace{});
}

TEST_F(MainCliRunTest, TheStartRecordTakesOptionsAndCutsThem) {
    // No archive here: the local preferences keep their defaults.
    IParamParseText((L"-prefresetlocal -email=\"a b@c.test\" -character=" + std::wstring(30, L'c') +
                     L" -password=" + std::wstring(300, L'p'))
                        .c_str());
    PrefLoad();
    MainCliStartInfo info;
    MainCliSetLoginInfo(&info);
    EXPECT_EQ(std::wstring(info.email), L"a b@c.test");
    EXPECT_EQ(std::wstring(info.characterName), std::wstring(19, L'c'));
    EXPECT_EQ(std::wstring(info.password), std::wstring(255, L'p'));
    EXPECT_EQ(info.safeStart, 0u);
    EXPECT_EQ(info.loginFlags, 0u);
}

// The active state, seen from the game thread once frames are drawn: the
// frame-rate cap asked for so far and what the sound was told, then the
// same after each activity event.
struct SndAppActiveRecord {
    bool active;  // what the sound front holds
    uint32_t calls;
};
struct ActivityStep {
    const wchar_t* event;
    std::vector<uint32_t> caps;  // the caps asked for since the last step
    SndAppActiveRecord sound;
};
std::vector<ActivityStep> s_steps;

void TakeStep(const wchar_t* event) {
    ActivityStep step = {event, {}, {SndIsAppActive(), s_appActiveCalls.load()}};
    {
        std::lock_guard<std::mutex> lock(s_frameRatesLock);
        step.caps.swap(s_frameRates);
    }
    s_steps.push_back(step);
}

bool ProbeActivity(uint32_t framesDrawn) {
    if (framesDrawn < 3)
        return false;
    TakeStep(L"none yet");
    EventContext* context = EventContextGet();
    for (uint32_t active : {1u, 0u}) {
        EventDispatch(context, EVENT_ACTIVATE, sizeof(active), &active, false, true);
        TakeStep(active ? L"activate 1" : L"activate 0");
        const uint32_t focus = active ? EVENT_SET_FOCUS : EVENT_KILL_FOCUS;
        EventDispatch(context, focus, 0, nullptr, false, true);
        TakeStep(active ? L"set focus" : L"kill focus");
        EventDispatch(context, focus, 0, nullptr, false, true);
        TakeStep(active ? L"set focus again" : L"kill focus again");
    }
    return true;
}

// 60 frames a second until the first activity event; application
// activation (event 0) counts only in full screen (mode 0), the focus
// events in every mode; the sound (active at the start) is told of each
// change once. (-mce
// starts the device in full screen whatever the Windowed preference says.)
TEST_F(MainCliRunTest, TheActiveStateCapsTheFrameRateAndTellsTheSound) {
    struct Expected {
        const wchar_t* event;
        uint32_t cap;  // the last cap asked for since the step before (99: none asked)
        SndAppActiveRecord sound;
    };
    const struct {
        const wchar_t* options;
        std::vector<Expected> steps;
    } cases[] = {
        {L"-mce", {{L"none yet", 60, {1, 0}},
               {L"activate 1", 0, {1, 1}},
               {L"set focus", 99, {1, 1}},
               {L"set focus again", 99, {1, 1}},
               {L"activate 0", 60, {0, 2}},
               {L"kill focus", 99, {0, 2}},
               {L"kill focus again", 99, {0, 2}}}},
        {L"-windowed", {{L"none yet", 60, {1, 0}},
                        {L"activate 1", 99, {1, 0}},
                        {L"set focus", 0, {1, 1}},
                        {L"set focus again", 99, {1, 1}},
                        {L"activate 0", 99, {1, 1}},
                        {L"kill focus", 60, {0, 2}},
                        {L"kill focus again", 99, {0, 2}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        s_steps.clear();
        s_frameRates.clear();
        ISndReset();
        s_appActiveCalls = 0;
        Run(c.options, nullptr, ProbeActivity);
        ASSERT_EQ(s_steps.size(), c.steps.size());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const ActivityStep& got = s_steps[i];
            const Expected& want = c.steps[i];
            SCOPED_TRACE(want.event);
            if (i == 0) {
                // Every tick before the first activity event asked for 60.
                ASSERT_FALSE(got.caps.empty());
                for (uint32_t cap : got.caps)
                    EXPECT_EQ(cap, 60u);
            } else if (want.cap == 99) {
                EXPECT_TRUE(got.caps.empty());
            } else {
                EXPECT_EQ(got.caps, std::vector<uint32_t>{want.cap});
            }
            EXPECT_EQ(got.sound.active, want.sound.active);
            EXPECT_EQ(got.sound.calls, want.sound.calls);
        }
    }
}

// The password of the -password option. The start-up's stack is dead once
// it returned, but what it held stays there until a deeper call overwrites
// it: the dead part of this thread's stack, below the caller's frame, is
// searched for the password's characters.
const wchar_t STACK_PASSWORD[] = L"Pw-7f3c91-stack";
bool s_passwordOnStack;
bool s_passwordInOption;

__attribute__((noinline)) bool PasswordBelow(const volatile uint8_t* top) {
    const NT_TIB* tib = (const NT_TIB*)NtCurrentTeb();
    const volatile uint8_t* low = (const volatile uint8_t*)tib->StackLimit;
    const uint8_t* pattern = (const uint8_t*)STACK_PASSWORD;
    const size_t bytes = wcslen(STACK_PASSWORD) * sizeof(wchar_t);
    for (const volatile uint8_t* p = low; p + bytes <= top; ++p) {
        size_t i = 0;
        while (i < bytes && p[i] == pattern[i])
            ++i;
        if (i == bytes)
            return true;
    }
    return false;
}

__attribute__((noinline)) void LookForThePassword() {
    volatile uint8_t mark = 0;
    // This call's own frame lies above mark; the start-up's dead frame lay
    // where this one and those below it are.
    s_passwordOnStack = PasswordBelow(&mark);
    s_passwordInOption = ParamGetString(PARAM_STRING_PASSWORD)[0] != 0;
}

// The password reaches the start record, which the context copies; then
// neither the start-up's stack nor the option keeps it.
TEST_F(MainCliRunTest, ThePasswordIsNotKept) {
    s_passwordOnStack = s_passwordInOption = true;
    Run((std::wstring(L"-password=") + STACK_PASSWORD).c_str(), LookForThePassword);
    EXPECT_FALSE(s_passwordOnStack);
    EXPECT_FALSE(s_passwordInOption);
    // The start record itself takes it (its copy goes with the login).
    IParamReset();
    IParamParseText((std::wstring(L"-prefresetlocal -password=") + STACK_PASSWORD).c_str());
    PrefLoad();
    MainCliStartInfo info;
    MainCliSetLoginInfo(&info);
    EXPECT_EQ(std::wstring(info.password), STACK_PASSWORD);
}

// The start-up names the login field's account domains from the settings.
TEST_F(MainCliRunTest, TheStartUpTakesTheAccountDomainsFromTheSettings) {
    const std::wstring kept = ActCtlLoginGetSuffix(1);
    s_settings[L"AccountSuffixKR"] = L"@kr.realm.test";
    Run(L"-windowed");
    s_settings.clear();
    EXPECT_STREQ(ActCtlLoginGetSuffix(1), L"@kr.realm.test");
    ActCtlLoginSetSuffix(1, kept.c_str());
}

// Whether a block of the process heap, in use or free, holds text: where
// the platform layer's allocations live (the parser's copies of the command
// line, the event queue's blocks).
bool ProcessHeapHolds(const wchar_t* text) {
    const size_t bytes = wcslen(text) * sizeof(wchar_t);
    const HANDLE heap = GetProcessHeap();
    bool found = false;
    HeapLock(heap);
    PROCESS_HEAP_ENTRY entry = {};
    while (!found && HeapWalk(heap, &entry)) {
        if (!entry.lpData || (entry.wFlags & PROCESS_HEAP_REGION) || (entry.wFlags & PROCESS_HEAP_UNCOMMITTED_RANGE))
            continue;
        const auto* data = (const uint8_t*)entry.lpData;
        for (size_t i = 0; !found && i + bytes <= entry.cbData; ++i)
            found = !std::memcmp(data + i, text, bytes);
    }
    HeapUnlock(heap);
    return found;
}

// A whole run given a password: once it has ended, no block of the heap,
// freed or not, holds it. The password is long, so that a freed block's own
// bookkeeping at its start cannot hide what lies behind it; the search is for
// its second half.
TEST_F(MainCliRunTest, NoHeapBlockKeepsThePassword) {
    static const wchar_t COMMAND_LINE[] =
        L"-windowed -password=Pw-3e51a7c0-4b92d8f6-long-heap-secret-9d0c2b17 -email=a@b.test";
    static const wchar_t TAIL[] = L"long-heap-secret-9d0c2b17";
    ASSERT_FALSE(ProcessHeapHolds(TAIL));
    Run(COMMAND_LINE);
    EXPECT_FALSE(ProcessHeapHolds(TAIL));
}

}  // namespace

namespace {

// The UI's start ends the run with its alert when the device cannot run; the
// end then undoes only what the start did, and nothing after the UI starts.
TEST_F(MainCliRunTest, AUiThatCannotStartEndsTheRun) {
    const Trace head = Concat({START_TEXTS, INSTALLER, {L"InGetInstallPath()"}, ARCHIVE_AND_PREFS,
                               {L"InGetTerritory()"}, DownloadStep(L"Download step (install mode 1, image 0, update 0, fqdn 0)"),
                               {L"CompositeLoadData()", L"GcApiInit(6112)"}});
    const Trace tail =
        Concat({UI_END_EARLY, AFTER_UI, {L"FcStop()", L"InRunElevatedWith()"}});
    const std::wstring noDevice =
        L"AlertShow(Varnholt could not start the graphics device in any display mode., 1)";
    const std::wstring warning =
        L"AlertAsk(Your graphics adapter may not run Varnholt well. Do you want to go on?, "
        L"Do you want to continue?, 2)";
    // Text 57.
    const Trace asked = {L"EmbeddedText()", warning};

    // The null back end makes no device: text 59, and the run ends.
    s_answers.device = false;
    EXPECT_EQ(Lines(Run(L"-windowed")),
              Lines(Concat({head, {L"EmbeddedText()", noDevice}, tail})));

    // An adapter that is always warned about: declining ends the run,
    // agreeing goes on with the UI's start.
    s_answers.device = true;
    s_answers.deviceId = 0x20;
    s_answers.alertYes = false;
    EXPECT_EQ(Lines(Run(L"")), Lines(Concat({head, asked, tail})));
    s_answers.alertYes = true;
    DnStatEnable(false);
    const Trace agreed = Run(L"");
    EXPECT_TRUE(DnStatIsEnabled());
    EXPECT_EQ(Between(agreed, warning, UI_STARTED), UiStart());
    EXPECT_EQ(Between(agreed, UI_STARTED, L"FcStop()"),
              Concat({{L"SndLoadCategories(175192)", L"SndLoadEnvironments(175191)",
                       L"SndInit(0)"},
                      GAME_START,
                      QUIT}));

    // A weak device of a known vendor is warned about once, like one of an
    // unknown vendor; a good one is not.
    s_answers.deviceId = 0x4C59;
    s_answers.vendorId = 0x1002;
    EXPECT_NE(std::find(agreed.begin(), agreed.end(), warning), agreed.end());
    const Trace weak = Run(L"");
    EXPECT_NE(std::find(weak.begin(), weak.end(), warning), weak.end());
    s_answers.deviceId = 0x4C5B;
    const Trace good = Run(L"");
    EXPECT_EQ(std::find(good.begin(), good.end(), warning), good.end());
}

TEST_F(MainCliRunTest, UiOptionsReachTheStart) {
    // noui hides the UI and the agent views before the settings.
    EXPECT_EQ(Between(Run(L"-noui"), L"GcApiInit(6112)", UI_STARTED),
              UiStart({L"AvPushHidden(): the agent views hidden"}));

    // The UI's start hands the map settings of the preferences (reflections
    // 0, texture quality 1) to the map.
    MapSetPref(MAP_PREF_REFLECTIONS, 2);
    MapSetPref(MAP_PREF_TERRAIN_QUALITY, 3);
    Run(L"");
    EXPECT_EQ(MapGetPref(MAP_PREF_REFLECTIONS), 0);
    EXPECT_EQ(MapGetPref(MAP_PREF_TERRAIN_QUALITY), 1);
}

// Leaving a map: the character reset the shell hands to the mission client
// also forgets the gadget table of the map.
TEST(MainCliMissionModules, TheCharacterResetForgetsTheGadgetTable) {
    PropContext* previous = PropContextGet();
    PropContext* context = PropContextCreate(PROP_CREATE_INTERACTIVE);
    PropContextSet(context);
    unsigned count = 0;
    const MsgRecvRow* rows = GadgetCliGetRecvRows(&count);
    ASSERT_GT(count, 1u);
    ASSERT_EQ(rows[1].cmds[0], 263u);
    uint32_t words[2] = {263, 9};  // gadget 9 marked without views
    ASSERT_EQ(rows[1].dispatch(words, nullptr), 1);
    EXPECT_EQ(GadgetCliGetRowCount(), 10u);
    IMainCliMissionModules()->charReset();
    EXPECT_EQ(GadgetCliGetRowCount(), 0u);
    PropContextDestroy(context);
    PropContextSet(previous);
}

namespace maincli_key {
#include "game/download/dnsign_vectors.inc"
}  // namespace maincli_key

// The key that checks program files: the install's "ProgramKey" setting
// (the test key's modulus in hex), set before the download step runs;
// without it (or with a bad one) the build's own, if it was given one.
TEST_F(MainCliRunTest, TheProgramKeySettingIsSetBeforeTheDownloadStep) {
    std::wstring hex;
    for (uint8_t byte : maincli_key::TEST_MODULUS) {
        wchar_t digits[3];
        swprintf(digits, 3, L"%02x", byte);
        hex += digits;
    }
    // A build configured with VH_PROGRAM_KEY_FILE (as tools/run.sh makes
    // one) has its own key where the setting gives none.
    const bool built = DownloadGetBuiltProgramKey() != nullptr;
    const struct {
        const char* name;
        std::wstring setting;
        bool key;
    } cases[] = {
        {"none", L"", false},
        {"the test key", hex, true},
        {"the test key on lines", hex.substr(0, 256) + L"\r\n" + hex.substr(256) + L"\r\n", true},
        {"cut short", hex.substr(2), false},
        {"an even modulus", hex.substr(0, 511) + L"2", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s_answers = Answers();
        s_settings.clear();
        if (!c.setting.empty())
            s_settings[L"ProgramKey"] = c.setting;
        s_answers.servers = true;
        s_answers.installPath = s_answers.runningProgram;
        s_answers.archiveBeside = true;
        s_answers.keyAtStep = !(c.key || built);
        vhtest::LogCapture log;
        Run(L"");
        EXPECT_EQ(s_answers.keyAtStep, c.key || built);
        // (Run's own capture is nested in this one, which sees each line
        // twice.)
        const unsigned accepted =
            log.Count(LOG_DIAGNOSTIC, L"Program files are checked with the key of the setting ProgramKey");
        const unsigned refused = log.Count(LOG_WARNING, L"The setting ProgramKey is not a 2048-bit key");
        EXPECT_EQ(accepted != 0, c.key);
        EXPECT_EQ(refused != 0, !c.key && !c.setting.empty());
    }
    s_answers = Answers();
    s_settings.clear();
    DownloadSetProgramKey(nullptr);
}

// The base domains of the server names come from the install's settings;
// a value that is no host name leaves the default and is logged.

TEST(MainCliDomains, SettingsNameTheServers) {
    MainCliTestHooks hooks = {};
    hooks.getSetting = [](const wchar_t* value, unsigned chars, wchar_t* dest) {
        const auto found = s_settings.find(value);
        wcsncpy(dest, found == s_settings.end() ? L"" : found->second.c_str(), chars);
        dest[chars - 1] = 0;
        return found != s_settings.end();
    };
    MainCliSetTestHooks(&hooks);
    const std::wstring tooLong = std::wstring(300, L'a');
    const struct {
        const wchar_t* network;  // null: no such setting
        const wchar_t* platform;
        const wchar_t* networkName;
        const wchar_t* platformName;
        unsigned refused;
    } cases[] = {
        {nullptr, nullptr, L"File1.net.varnholt.invalid", L"Auth1.platform.varnholt.invalid", 0},
        {L"realm.test", nullptr, L"File1.realm.test", L"Auth1.platform.varnholt.invalid", 0},
        {L"realm.test", L"platform.realm.test", L"File1.realm.test", L"Auth1.platform.realm.test", 0},
        {L"", L"", L"File1.net.varnholt.invalid", L"Auth1.platform.varnholt.invalid", 0},
        {L"realm..test", L"evil.test/x", L"File1.net.varnholt.invalid", L"Auth1.platform.varnholt.invalid", 2},
        {L"r\u00e9alm.test", tooLong.c_str(), L"File1.net.varnholt.invalid", L"Auth1.platform.varnholt.invalid", 2},
        {L"127.0.0.1 File1.x", nullptr, L"File1.net.varnholt.invalid", L"Auth1.platform.varnholt.invalid", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.networkName);
        s_settings.clear();
        if (c.network)
            s_settings[L"NetworkDomain"] = c.network;
        if (c.platform)
            s_settings[L"PlatformDomain"] = c.platform;
        DnsNameSetBase(DNS_BASE_NETWORK, hostdefaults::DNS_BASE_NETWORK);
        DnsNameSetBase(DNS_BASE_PLATFORM, hostdefaults::DNS_BASE_PLATFORM);
        vhtest::LogCapture capture;
        IMainCliSetDomains();
        wchar_t name[300];
        DnsNameBuild(DNS_BASE_NETWORK, L"File", 1, 1, 300, name, 0);
        EXPECT_EQ(std::wstring(name), c.networkName);
        DnsNameBuild(DNS_BASE_PLATFORM, L"Auth", 1, 1, 300, name, 0);
        EXPECT_EQ(std::wstring(name), c.platformName);
        EXPECT_EQ(capture.Count(LOG_WARNING, L"The setting "), c.refused);
    }
    DnsNameSetBase(DNS_BASE_NETWORK, hostdefaults::DNS_BASE_NETWORK);
    DnsNameSetBase(DNS_BASE_PLATFORM, hostdefaults::DNS_BASE_PLATFORM);
    s_settings.clear();
    MainCliSetTestHooks(nullptr);
}

// The login field's account domains come from the same settings, by
// territory; one that no account name could end in leaves the default and
// is logged.
TEST(MainCliDomains, SettingsNameTheAccountDomains) {
    MainCliSetTestHooks(&RECORDING_HOOKS);
    const uint32_t territories[] = {1, 3, 4, 5, 6};
    std::wstring defaults[5];
    for (unsigned i = 0; i < 5; ++i)
        defaults[i] = ActCtlLoginGetSuffix(territories[i]);
    const struct {
        const wchar_t* setting;
        const wchar_t* value;
        uint32_t territory;
        bool taken;
    } cases[] = {
        {L"AccountSuffixKR", L"@kr.realm.test", 1, true},   {L"AccountSuffixTW", L"@tw.realm.test", 3, true},
        {L"AccountSuffixJP", L"@jp.realm.test", 4, true},   {L"AccountSuffixCN1", L"@cn1.realm.test", 5, true},
        {L"AccountSuffixCN2", L"@cn2.realm.test", 6, true}, {L"AccountSuffixKR", L"kr.realm.test", 1, false},
        {L"AccountSuffixJP", L"@jp realm.test", 4, false},  {L"AccountSuffixTW", L"@", 3, false},
        {L"AccountSuffixCN1", L"@x@cn1.test", 5, false},    {L"AccountSuffixKR", L"", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::wstring(c.setting) + L"=" + c.value);
        for (unsigned i = 0; i < 5; ++i)
            ASSERT_TRUE(ActCtlLoginSetSuffix(territories[i], defaults[i].c_str()));
        s_settings.clear();
        s_settings[c.setting] = c.value;
        vhtest::LogCapture capture;
        IMainCliSetDomains();
        for (unsigned i = 0; i < 5; ++i) {
            const bool changed = c.taken && territories[i] == c.territory;
            EXPECT_EQ(std::wstring(ActCtlLoginGetSuffix(territories[i])), changed ? c.value : defaults[i])
                << territories[i];
        }
        // An empty setting is no setting.
        EXPECT_EQ(capture.Count(LOG_WARNING, L"The setting "), !c.taken && c.value[0] ? 1u : 0u);
    }
    for (unsigned i = 0; i < 5; ++i)
        ActCtlLoginSetSuffix(territories[i], defaults[i].c_str());
    s_settings.clear();
    MainCliSetTestHooks(nullptr);
}

}  // namespace
