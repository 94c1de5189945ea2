// The install texts, the registry folder and the module's test seams.
#include <windows.h>
#include <objbase.h>

#include "base/os/osapp.h"
#include "base/os/oserr.h"
#include "base/os/ospath.h"
#include "base/os/osstr.h"
#include "base/os/win32/install/install_int.h"
#include "base/rtl/mem.h"
#include "base/rtl/str.h"

// For true arrays only: on a pointer the division would give a wrong count without an error.
#define arrsize(a) (sizeof(a) / sizeof((a)[0]))

namespace {

constexpr unsigned TEXT_CHARS = 512;
constexpr unsigned REGISTRY_FOLDER_CHARS = 128;

char s_installStrings[IN_STR_COUNT][TEXT_CHARS];
wchar_t s_gameName[TEXT_CHARS];
GUID s_gameGuid;
// Doubles as the mark that InInitialize has run: empty means not yet. InInitialize asserts that it
// is empty, IInRegistryFolder that it is filled.
wchar_t s_registryFolder[REGISTRY_FOLDER_CHARS];

// Test seams.
const InTestHooks* s_testHooks;

}  // namespace

void InInitialize(const char* const texts[IN_STR_COUNT], const OsGuid& gameGuid) {
    ASSERT(texts);
    ASSERT(!s_registryFolder[0]);
    // A null text becomes an empty one, so InStrGet can return every entry as a terminated string.
    for (unsigned i = 0; i < IN_STR_COUNT; ++i)
        StrCopyA(s_installStrings[i], texts[i] ? texts[i] : "", TEXT_CHARS);
    // Must follow the loop, since the wide name is converted from the copied table entry and not
    // from the caller's texts.
    StrToWide(s_gameName, s_installStrings[IN_STR_GAME_NAME], arrsize(s_gameName));
    // The two GUID types are separate declarations and the value is copied byte by byte, so their
    // sizes must agree.
    static_assert(sizeof(s_gameGuid) == sizeof(gameGuid));
    MemCopy(&s_gameGuid, &gameGuid, sizeof(s_gameGuid));
    StrPrintf(s_registryFolder, arrsize(s_registryFolder), L"Software\\Brennick\\%s",
              ProgramGetName());
}

const char* InStrGet(unsigned index) {
    ASSERT(index < arrsize(s_installStrings));
    // Points into the module's table, so callers do not free it. InResetForTest blanks the text
    // behind a pointer that is still held.
    return s_installStrings[index];
}

void InStrGetWide(unsigned index, unsigned chars, wchar_t* dest) {
    StrToWide(dest, InStrGet(index), chars);
}

const wchar_t* IInStrGetLocalizedGameName() {
    return s_gameName;
}

void InStrSetDialogTexts(HWND dialog, unsigned count, const int ids[], const unsigned indexes[]) {
    for (unsigned i = 0; i < count; ++i) {
        wchar_t text[TEXT_CHARS];
        InStrGetWide(indexes[i], arrsize(text), text);
        // Id 0 stands for the dialog itself, whose window text is its caption. An id the dialog
        // does not have is skipped.
        HWND control = ids[i] ? GetDlgItem(dialog, ids[i]) : dialog;
        if (control)
            OsSetWindowText(control, text);
    }
}

const wchar_t* IInRegistryFolder() {
    ASSERT(s_registryFolder[0]);
    return s_registryFolder;
}

void IInGuidString(wchar_t* dst, unsigned chars) {
    ASSERT(chars);
    // The registry form takes 38 characters with braces and hyphens, plus the terminator, so 40 is
    // enough.
    wchar_t text[40];
    if (!StringFromGUID2(s_gameGuid, text, arrsize(text)))
        text[0] = 0;
    StrCopy(dst, text, chars);
}

const GUID& IInGameGuid() {
    return s_gameGuid;
}

void IInGetRunningProgram(wchar_t* dst, unsigned chars) {
    if (const wchar_t* running = IInGetTestHooks().runningProgram)
        StrCopy(dst, running, chars);
    else
        PathGetProgramFileName(dst, chars);
}

bool IInIsMediaCenter() {
    if (bool (*isMediaCenter)() = IInGetTestHooks().isMediaCenter)
        return isMediaCenter();
    return GetSystemMetrics(SM_MEDIACENTER) != 0;
}

void IInGetWindowsVersion(unsigned* major, unsigned* minor) {
    const InTestHooks& hooks = IInGetTestHooks();
    // The major number alone decides: a hook table that sets only windowsMinor still gets the
    // system's version.
    if (hooks.windowsMajor) {
        *major = hooks.windowsMajor;
        *minor = hooks.windowsMinor;
        return;
    }
    // The low word holds the major number in its low byte and the minor in its high byte: 0x0106
    // gives 6 and 1.
    const DWORD version = GetVersion();
    *major = LOBYTE(LOWORD(version));
    *minor = HIBYTE(LOWORD(version));
}

int IInMessageBox(HWND owner, const wchar_t* text, const wchar_t* caption, unsigned type) {
    if (auto messageBox = IInGetTestHooks().messageBox)
        return messageBox(owner, text, caption, type);
    if (OsIsWin9x()) {
        // The narrow copies have fixed sizes, 1024 for the text and TEXT_CHARS for the caption.
        // The wide call below has no such limit.
        char narrowText[1024];
        char narrowCaption[TEXT_CHARS];
        StrToAnsi(narrowText, text, arrsize(narrowText));
        StrToAnsi(narrowCaption, caption, arrsize(narrowCaption));
        return MessageBoxA(owner, narrowText, narrowCaption, type);
    }
    return MessageBoxW(owner, text, caption, type);
}

uint64_t IInDiskFree(const wchar_t* folder) {
    auto diskFree = IInGetTestHooks().diskFree;
    return diskFree ? diskFree(folder) : OsGetDiskFreeBytes(folder);
}

void InResetForTest() {
    MemZero(s_installStrings, sizeof(s_installStrings));
    s_gameName[0] = 0;
    MemZero(&s_gameGuid, sizeof(s_gameGuid));
    // Without this the assertion in InInitialize would stop a second initialization.
    s_registryFolder[0] = 0;
    s_testHooks = nullptr;
}

void InSetTestHooks(const InTestHooks* hooks) {
    s_testHooks = hooks;
}

const InTestHooks& IInGetTestHooks() {
    // Lets callers read a slot without testing for a null table. The other branch returns the
    // test's own structure, which must therefore stay alive while it is installed.
    static const InTestHooks NO_HOOKS = {};
    return s_testHooks ? *s_testHooks : NO_HOOKS;
}
