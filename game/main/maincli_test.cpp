#include "game/main/maincli.h"

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/exe.h"
#include "base/os/win32/osinput_int.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "base/services/url.h"
#include "engine/event/event_int.h"
#include "game/download/download.h"
#include "game/main/maincli_int.h"
#include "game/main/maininst.h"
#include "game/param/param_int.h"
#include "game/pref/prapi.h"
#include "game/main/maincli_test.h"
#include "testsupport/logcapture.h"
#include "testsupport/vh_test.h"

namespace vhmain {

Answers s_answers;

const wchar_t USER_DATA[] = L"C:\\users\\player\\Documents\\Varnholt";

void Hook(const wchar_t* format, ...) {
    wchar_t text[LOG_MAX_CHARS] = L"Hook: ";
    va_list args;
    va_start(args, format);
    StrPrintfV(text + 6, LOG_MAX_CHARS - 6, format, args);
    va_end(args);
    LogMsg(LOG_VERBOSE, L"%s", text);
}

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
        Hook(L"DnSplashRun(%s, %u, %u)", installPath, uninstall, flags);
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
        // start and its end.
        for (const wchar_t* own : {L"AuthSrv (", L"GcApiInit(", L"GcApiShutdown("}) {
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

// Both seed words of the clock against tools/gen_hash_vectors.py.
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

Trace Texts(uint32_t first, uint32_t count) {
    Trace texts;
    for (uint32_t id = first; id < first + count; ++id)
        texts.push_back(L"ConstTxtEmbGetText(" + std::to_wstring(id) + L")");
    return texts;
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
const Trace INSTALLER = Concat({Texts(27, 15), {L"InInitialize(Varnholt)", L"InGetUserDataPath()",
                                                std::wstring(L"AppSetDataDir(") + USER_DATA + L")"}});
const Trace ARCHIVE_AND_PREFS = {L"DownloadEnable(1)", L"DownloadSetupArchive()", L"ModifiersDown()"};
const Trace QUIT = {L"UiShutdown()",     L"AgentClear(1)",
                    L"GcApiShutdown()",     L"CompositeShutdown()", L"ModelShutdown()",
                    L"SndShutdown()"};

Trace CreateHandler(const std::wstring& downloadStart, const Trace& sound = {},
                    const Trace& beforeResume = {}) {
    return Concat({{L"ConstTextGetEncryptedBits()", L"ModelSetQuality(1)", L"InGetTerritory()",
                    downloadStart, L"CompositeLoadData()", L"GcApiInit(6112)",
                    L"UiInitialize(log)"},
                   sound,
                   {L"SndLoadTypeSettings(175192)", L"SndLoadReverbSettings(175191)", L"SndInit(0)",
                    L"UiCreateRoot()"},
                   beforeResume,
                   {L"DownloadResume()"}});
}

class MainCliRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        IParamReset();
        IMainCliReset();
        s_answers = Answers();
        MainCliSetTestHooks(&RECORDING_HOOKS);
        SetCurrentDirectoryW(L"C:\\");
    }
    void TearDown() override {
        MainCliSetTestHooks(nullptr);
        IParamReset();
        IMainCliReset();
    }

    // A whole run as the main function makes it: start-up, the run loop (the
    // UI stand-in posts the quit event), shut-down.
    static Trace Run(const wchar_t* commandLine) {
        IParamReset();
        IMainCliReset();
        // The last run's end left the event loop ending.
        IEventResetScheduler();
        IParamParseText(commandLine);
        vhtest::LogCapture capture;
        MainCliStartup();
        EXPECT_NE(IMainCliGetLogQueue(), nullptr);
        ExeRun();
        MainCliShutdown();
        EXPECT_EQ(IMainCliGetLogQueue(), nullptr);
        return Calls(capture);
    }
};

TEST_F(MainCliRunTest, ANormalRunInOrder) {
    const Trace trace = Run(L"-windowed -password=secret -email=a@b.test");
    EXPECT_EQ(Lines(trace),
              Lines(Concat({START_TEXTS, INSTALLER, {L"InGetInstallPath()"}, ARCHIVE_AND_PREFS,
                            CreateHandler(L"DownloadStart(1, 0, 0, 0, 0)"), QUIT,
                            {L"DownloadShutdown()", L"InRunElevatedWith()"}})));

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
                             L"DnSplashRun(C:\\Program Files\\Varnholt\\Vh.exe, 0, 0)",
                             L"InRunElevatedWith()"}})));
}

TEST_F(MainCliRunTest, OptionsReachTheirCalls) {
    // The sound device: the first option given decides.
    const struct {
        const wchar_t* options;
        Trace sound;
    } sounds[] = {
        {L"", {}},
        {L"-nosound -mute", {L"SndSetDeviceChoice(4)"}},
        {L"-mute -dsound", {L"SndSetDeviceChoice(3)"}},
        {L"-dsound -sndfastbuf", {L"SndSetDeviceChoice(2)"}},
        {L"-sndasio -sndwinmm", {L"SndSetParam(0x30027bea, 1)", L"SndSetDeviceChoice(1)"}},
        {L"-sndwinmm", {L"SndSetParam(0x30311cd0, 1)", L"SndSetDeviceChoice(1)"}},
        {L"-sndfastbuf", {L"SndSetParam(0x636fff0f, 1)"}},
    };
    for (const auto& c : sounds) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(Between(Run(c.options), L"UiInitialize(log)", L"SndLoadTypeSettings(175192)"),
                  c.sound);
    }

    // The download step's switches; an installed copy.
    EXPECT_EQ(Between(Run(L"-image -fqdn"), L"InGetTerritory()", L"CompositeLoadData()"),
              Trace{L"DownloadStart(1, 1, 0, 0, 1)"});
    EXPECT_EQ(Between(Run(L"-repair"), L"InGetTerritory()", L"CompositeLoadData()"),
              Trace{L"DownloadStart(1, 0, 1, 0, 0)"});
    s_answers.installPath = s_answers.runningProgram;
    EXPECT_EQ(Between(Run(L"-update"), L"InGetTerritory()", L"CompositeLoadData()"),
              Trace{L"DownloadStart(0, 0, 1, 0, 0)"});
    s_answers.installPath.clear();

    // The auth-server override comes before the downloads; lodfull raises the
    // model switches before the download resumes.
    EXPECT_EQ(Between(Run(L"-authsrv=192.0.2.1:6112"), L"InGetInstallPath()", L"DownloadEnable(1)"),
              Trace{L"AuthSrv (192.0.2.1:6112)"});
    EXPECT_EQ(Between(Run(L"-lodfull"), L"UiCreateRoot()", L"DownloadResume()"),
              (Trace{L"ModelSetVisibilityEnabled(1)", L"ModelSetUpdatesEnabled(1)"}));

    // A territory the client does not know is rewritten from the preference.
    for (int32_t territory : {-1, 7, 0, 6}) {
        s_answers.territory = territory;
        const bool bad = territory < 0 || territory > 6;
        EXPECT_EQ(Between(Run(L""), L"InGetTerritory()", L"DownloadStart(1, 0, 0, 0, 0)"),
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
    EXPECT_EQ(Between(Run(L"-windowed -foo -nosound"), L"UiInitialize(log)",
                      L"SndLoadTypeSettings(175192)"),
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

}  // namespace
