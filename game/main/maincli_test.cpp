#include "game/main/maincli.h"

#include <windows.h>

#include <string>

#include "base/os/osapp.h"
#include "base/os/exe.h"
#include "base/os/win32/osinput_int.h"
#include "base/os/win32/oswin.h"
#include "base/rtl/path.h"
#include "base/services/url.h"
#include "game/param/param_int.h"
#include "testsupport/vh_test.h"

namespace {

// The address of a row that depends on the language.
std::wstring ProductPage() {
    wchar_t address[URL_CHARS];
    UrlGet(4, URL_CHARS, address);
    return address;
}

class MainCliStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        IParamReset();
        UrlResetLanguageForTest();
        AppResetDataDirForTest();
        // A German user: the start-up must take the language from the system.
        OsInputForceLocaleForTest(-1, 3);
        UrlSetLanguage(3);
        m_german = ProductPage();
        UrlResetLanguageForTest();
        SetCurrentDirectoryW(L"C:\\");
    }
    void TearDown() override {
        OsInputForceLocaleForTest(-1, -1);
        IParamReset();
    }
    std::wstring m_german;
};

// Every start-up ends the run loop for now: the run call returns at once
// and the shut-down follows, as in the main function.
void RunAndShutDown() {
    ExeRun();
    MainCliShutdown();
}

TEST_F(MainCliStartupTest, SetsUpThePathsTheLanguageAndTheDataFolder) {
    IParamParseText(L"-windowed");  // the command line as the player gave it
    MainCliStartup();
    EXPECT_EQ(ProductPage(), m_german);

    wchar_t program[PATH_CHARS], current[PATH_CHARS], data[PATH_CHARS];
    PathGetProgramDirectory(program, PATH_CHARS);
    ASSERT_TRUE(GetCurrentDirectoryW(PATH_CHARS, current));
    AppGetDataDir(PATH_CHARS, data);
    // The current folder has no trailing separator; the program's has.
    EXPECT_EQ(std::wstring(current) + L"\\", std::wstring(program));
    EXPECT_EQ(std::wstring(data), std::wstring(program));
    RunAndShutDown();
}

TEST_F(MainCliStartupTest, ExitEndsTheRunRightAfterTheCommandLine) {
    IParamParseText(L"-exit");
    MainCliStartup();
    EXPECT_EQ(ProductPage(), m_german);
    RunAndShutDown();
}

}  // namespace
