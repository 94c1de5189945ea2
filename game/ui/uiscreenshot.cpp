// Screenshot file names: "vh%03u.jpg" in the user's "Screens" folder.
#include "game/ui/uiscreenshot.h"

#include <cstring>
#include <cwchar>

#include "base/os/ininstall.h"
#include "base/os/ospath.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"

namespace {

const UiScreenshotTestHooks* s_hooks;

// The number that starts three characters before the name's extension, or
// a value of 1000 or more when there is none below 1000.
uint32_t ParseNumber(const wchar_t* name) {
    const wchar_t* file = name;
    for (const wchar_t* p = name; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            file = p + 1;
    const wchar_t* dot = wcsrchr(file, L'.');
    size_t base = dot ? (size_t)(dot - file) : wcslen(file);
    if (base <= 2)
        return 1000;
    const wchar_t* digits = file + base - 3;
    if (*digits < L'0' || *digits > L'9')
        return 1000;
    uint32_t number = 0;
    for (const wchar_t* p = digits; *p >= L'0' && *p <= L'9'; ++p) {
        number = number * 10 + (uint32_t)(*p - L'0');
        if (number >= 1000)
            return 1000;
    }
    return number;
}

}  // namespace

void UiScreenshotSetTestHooks(const UiScreenshotTestHooks* hooks) {
    s_hooks = hooks;
}

uint32_t UiScreenshotPickNumber(const wchar_t* const* names, unsigned count) {
    bool used[UI_SCREENSHOT_MAX_NUMBER + 1] = {};
    uint32_t largest = 0;
    for (unsigned i = 0; i < count; ++i) {
        uint32_t number = ParseNumber(names[i]);
        if (number > UI_SCREENSHOT_MAX_NUMBER)
            continue;
        used[number] = true;
        if (number > largest)
            largest = number;
    }
    if (largest + 1 <= UI_SCREENSHOT_MAX_NUMBER)
        return largest + 1;
    for (uint32_t number = 1; number <= UI_SCREENSHOT_MAX_NUMBER; ++number)
        if (!used[number])
            return number;
    return 0;
}

bool UiScreenshotMakePath(wchar_t* path, unsigned chars) {
    wchar_t folder[PATH_CHARS];
    if (s_hooks && s_hooks->getUserDataPath)
        s_hooks->getUserDataPath(folder, PATH_CHARS);
    else
        InGetUserDataPath(folder, PATH_CHARS);
    if (!folder[0]) {
        LogMsgA(LOG_WARNING, "No user data folder for screenshots");
        return false;
    }
    size_t length = wcslen(folder);
    const wchar_t* separator = folder[length - 1] == L'\\' || folder[length - 1] == L'/' ? L"" : L"\\";
    wchar_t screens[PATH_CHARS];
    if ((size_t)swprintf(screens, PATH_CHARS, L"%ls%lsScreens", folder, separator) >= PATH_CHARS - 12) {
        LogMsgA(LOG_WARNING, "The screenshot folder's path is too long");
        return false;
    }
    uint32_t error = PathCreateDirectory(screens, PATH_CREATE_ALL_LEVELS | PATH_CREATE_RAW_ERROR);
    if (error) {
        LogMsgA(LOG_DIAGNOSTIC, "PathCreateDirectory() failed: %u", error);
        return false;
    }

    wchar_t pattern[PATH_CHARS];
    swprintf(pattern, PATH_CHARS, L"%ls\\vh???.???", screens);
    TArray<PathFindEntry> entries;
    PathFindFiles(&entries, pattern, PATH_FIND_FILES | PATH_FIND_HIDDEN | PATH_FIND_SYSTEM);
    TArray<const wchar_t*> names;
    for (unsigned i = 0; i < entries.Count(); ++i)
        names.Add(entries[i].path);
    uint32_t number = UiScreenshotPickNumber(names.Ptr(), names.Count());
    if (!number)
        return false;
    wchar_t result[PATH_CHARS];
    swprintf(result, PATH_CHARS, L"%ls\\vh%03u.jpg", screens, (unsigned)number);
    if (wcslen(result) >= chars)
        return false;
    StrCopy(path, result, chars);
    return true;
}
