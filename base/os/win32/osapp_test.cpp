/*
 * Exercises the process-wide application services against the real system: the command line, the
 * forced Windows 9x answer, identity, data folder and single-instance check. Hooks, identity and
 * data folder are shared by the whole process, so a value set in one test lasts into the next
 * unless it is put back. The single-instance tests use real named mutexes and windows. There a
 * second thread plays the other instance, because a mutex belongs to a thread and its owner could
 * simply take it again.
 */
#include "base/os/osapp.h"

#include <string>
#include <thread>
#include <windows.h>

#include "base/os/ospath.h"
#include "base/os/win32/oswin.h"
#include "base/rtl/str.h"
#include "testsupport/tempdir.h"
#include "testsupport/vh_test.h"

namespace {

TEST(App, CommandLineIsTheProcessOne) {
    const wchar_t* line = OsGetCommandLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::wstring(line), std::wstring(GetCommandLineW()));
    EXPECT_NE(StrStrI(line, L"base_os_win32_tests"), nullptr);
}

TEST(App, Win9xIsChosenOnceAndCanBeForcedByTests) {
    EXPECT_FALSE(OsIsWin9x());  // Wine reports an NT system
    // Only the pointer is stored, so the hooks must outlive the calls that read them.
    static const OsTestHooks WIN9X = {true};
    static const OsTestHooks WIDE = {false};
    OsSetTestHooks(&WIN9X);
    EXPECT_TRUE(OsIsWin9x());
    OsSetTestHooks(&WIDE);
    EXPECT_FALSE(OsIsWin9x());
    // Forced to true just before the hooks go, so the false that follows can only come from the
    // system's own answer.
    OsSetTestHooks(&WIN9X);
    OsSetTestHooks(nullptr);
    EXPECT_FALSE(OsIsWin9x());
}

TEST(App, IdentityNameIsCut) {
    std::string longName(300, 'n');
    AppSetIdentity(longName.c_str(), 7);
    EXPECT_EQ(AppGetFlags(), 7u);
    // The name buffer has 256 chars: 255 of the 300 letters fit beside the terminator.
    EXPECT_EQ(std::string(AppGetName()), std::string(255, 'n'));
    AppSetIdentity("Varnholt", 1);
    EXPECT_EQ(AppGetFlags(), 1u);
    EXPECT_STREQ(AppGetName(), "Varnholt");
}

TEST(App, DataFolderIsSetOnceAndCreated) {
    vhtest::TempDir root(L"vh_app_test");
    std::wstring data = root.At(L"data\\");

    // AppSetDataDir does nothing while a folder is set, so an earlier one has to be cleared first.
    AppResetDataDirForTest();
    AppSetDataDir(data.c_str());
    wchar_t dir[PATH_CHARS];
    AppGetDataDir(PATH_CHARS, dir);
    EXPECT_EQ(std::wstring(dir), data);
    DWORD attributes = GetFileAttributesW(data.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));

    AppSetDataDir(L"C:\\elsewhere\\");  // ignored: one is set
    AppGetDataDir(PATH_CHARS, dir);
    EXPECT_EQ(std::wstring(dir), data);
    wchar_t small[5];
    AppGetDataDir(5, small);
    // Five characters hold four of the path and the terminator.
    EXPECT_EQ(std::wstring(small), data.substr(0, 4));

    // Unset, the program's folder becomes the data folder.
    AppResetDataDirForTest();
    AppGetDataDir(PATH_CHARS, dir);
    wchar_t program[PATH_CHARS];
    PathGetProgramFileName(program, PATH_CHARS);
    *const_cast<wchar_t*>(PathGetFileName(program)) = 0;
    EXPECT_EQ(std::wstring(dir), std::wstring(program));
    EXPECT_EQ(dir[StrLen(dir) - 1], L'\\');

    AppResetDataDirForTest();
}

// An instance window as the single-instance check looks for it.
class InstanceWindow {
public:
    explicit InstanceWindow(const wchar_t* title) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"BrennickInstanceProbe";
        RegisterClassW(&windowClass);
        // Without WS_VISIBLE the window stays hidden. EnumWindows lists it all the same, and the
        // check then skips ShowWindow.
        m_window = CreateWindowW(L"BrennickInstanceProbe", title, WS_POPUP, 0, 0, 10, 10, nullptr,
                                 nullptr, windowClass.hInstance, nullptr);
    }
    ~InstanceWindow() { DestroyWindow(m_window); }
    HWND Get() const { return m_window; }

private:
    HWND m_window;
};

// A check that returns 0 leaves its mutex handle open, so a name used twice would meet the earlier
// mutex.
std::string UniqueName(const char* base) {
    return std::string(base) + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount());
}

TEST(SingleInstance, FirstInstanceKeepsTheMutex) {
    std::string name = UniqueName("VhFirst");
    int busy = -1;
    EXPECT_EQ(OsCheckSingleInstance(name.c_str(), &busy), 0);
    EXPECT_EQ(busy, 0);
    HANDLE probe = OpenMutexA(SYNCHRONIZE, FALSE, ("ZQ-Mutex-Window-" + name).c_str());
    EXPECT_NE(probe, nullptr);
    CloseHandle(probe);
}

TEST(SingleInstance, RunningInstanceWithAWindowIsShown) {
    std::string name = UniqueName("VhShown");
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    int ownerResult = -1;
    // The other instance: a thread that takes the mutex and holds it.
    std::thread owner([&] {
        int busy;
        ownerResult = OsCheckSingleInstance(name.c_str(), &busy);
        SetEvent(ready);
        WaitForSingleObject(finish, INFINITE);
    });
    // The owner must have the mutex before this thread checks, or the two would swap roles.
    WaitForSingleObject(ready, INFINITE);
    EXPECT_EQ(ownerResult, 0);

    std::wstring title(name.begin(), name.end());
    {
        // Made on this thread, not the owner's: reading the title sends a message to the window's
        // thread, and the owner is blocked in its wait.
        InstanceWindow window(title.c_str());
        ASSERT_NE(window.Get(), nullptr);
        int busy = -1;
        EXPECT_EQ(OsCheckSingleInstance(name.c_str(), &busy), 1);
        EXPECT_EQ(busy, 0);
    }

    // The owner ends without releasing: the mutex is abandoned, and the next
    // check becomes the only instance.
    SetEvent(finish);
    owner.join();
    int busy = -1;
    // The owner's open handle keeps the mutex in existence, so this check finds it already there,
    // sees no window and gets WAIT_ABANDONED from its first wait.
    EXPECT_EQ(OsCheckSingleInstance(name.c_str(), &busy), 0);
    EXPECT_EQ(busy, 0);
    CloseHandle(ready);
    CloseHandle(finish);
}

TEST(SingleInstance, WindowOfAnotherNameIsNotTaken) {
    std::string name = UniqueName("VhOther");
    InstanceWindow window(L"Some other title");
    int busy = -1;
    EXPECT_EQ(OsCheckSingleInstance(name.c_str(), &busy), 0);
    EXPECT_EQ(busy, 0);
}

}  // namespace
