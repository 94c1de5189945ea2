// Screenshots: the frame read back and written as "vh%03u.jpg" (or
// ".bmp") in the user's "Screens" folder, with the settings raised for the
// one frame it takes.
#include "game/ui/uiscreenshot.h"

#include <cstring>
#include <cwchar>

#include "base/os/ininstall.h"
#include "base/os/oserr.h"
#include "base/os/ospath.h"
#include "base/rtl/array.h"
#include "base/rtl/log.h"
#include "base/rtl/path.h"
#include "base/rtl/str.h"
#include "engine/frame/frame.h"
#include "engine/gr/gr.h"
#include "engine/map/map.h"
#include "engine/model/model.h"
#include "engine/text/text.h"
#include "game/agentview/av.h"
#include "game/comm/comm.h"
#include "game/param/param.h"

namespace {

// Metric indices that UiScreenshotSave asks the default device for to size the image it reads
// back.
constexpr uint32_t UI_SCREENSHOT_METRIC_WIDTH = 10;
constexpr uint32_t UI_SCREENSHOT_METRIC_HEIGHT = 11;
constexpr uint32_t METRIC_MULTISAMPLE = 13;
// The modes whose multisampling a screenshot turns off.
constexpr uint32_t SHOT_MODES[] = {GR_MODE_FULLSCREEN, GR_MODE_WINDOWED};
constexpr uint32_t SHOT_MAP_QUALITY = 3;
// A floor and not a fixed value: a shadow setting of 4 stays 4 while 1 becomes 3. The map quality
// above is set to 3 outright.
constexpr uint32_t SHOT_SHADOW_QUALITY = 3;

// The table is borrowed, not copied, so it must stay alive until it is replaced or set to null.
const UiScreenshotTestHooks* s_uiScreenshotHooks;

// What a waiting screenshot changed.
bool s_waitComplete;
// Remembers that this screenshot hid the UI, so that restoring undoes only its own hiding.
bool s_uiScreenshotUiHidden;
// The saved values mean something only between RaiseSettings and the RestoreSettings that follows
// it.
uint32_t s_savedReflections;
uint32_t s_savedTerrain;
uint32_t s_savedShadow;
// Multisampling of SHOT_MODES, when a device was there to ask.
bool s_savedDevice;
uint32_t s_savedMultisample[2];

// The cursor, the full detail and the hidden agent views each get one change here and one opposite
// change in RestoreSettings, so the two must run strictly in pairs. Callers ensure that through
// s_waitComplete.
void RaiseSettings(bool keepUi) {
    s_uiScreenshotUiHidden = !keepUi;
    if (s_uiScreenshotUiHidden) {
        FrameShowUi(false);
        AvPushHidden();
    }
    FrameShowCursor(0);
    ModelSetForceFullDetail(1);
    // Values are read before anything below overwrites them.
    s_savedReflections = MapGetPref(MAP_PREF_REFLECTIONS);
    s_savedTerrain = MapGetPref(MAP_PREF_TERRAIN_QUALITY);
    s_savedShadow = AvGetShadowPref(0);
    s_savedDevice = GrDeviceHasDefault();
    MapSetPref(MAP_PREF_TERRAIN_QUALITY, SHOT_MAP_QUALITY);
    MapSetPref(MAP_PREF_REFLECTIONS, SHOT_MAP_QUALITY);
    AvSetShadowPref(0, s_savedShadow > SHOT_SHADOW_QUALITY ? s_savedShadow : SHOT_SHADOW_QUALITY);
    if (s_savedDevice) {
        for (unsigned i = 0; i < 2; ++i) {
            // Each mode is saved by itself because they may differ, for example 4 and 2, before
            // both go to 0.
            s_savedMultisample[i] = GrDeviceGetModeMetric(nullptr, SHOT_MODES[i], METRIC_MULTISAMPLE);
            GrDeviceSetModeMetric(nullptr, SHOT_MODES[i], METRIC_MULTISAMPLE, 0);
        }
    }
    // Called once, after both map preferences are set, so the map takes them together.
    MapApplyPrefs();
}

void RestoreSettings() {
    if (s_uiScreenshotUiHidden) {
        s_uiScreenshotUiHidden = false;
        FrameShowUi(true);
        AvPopHidden();
    }
    FrameShowCursor(1);
    ModelSetForceFullDetail(0);
    MapSetPref(MAP_PREF_TERRAIN_QUALITY, s_savedTerrain);
    MapSetPref(MAP_PREF_REFLECTIONS, s_savedReflections);
    AvSetShadowPref(0, s_savedShadow);
    // Each mode gets its own value back (they may differ); a device made
    // meanwhile keeps its settings.
    if (s_savedDevice && GrDeviceHasDefault()) {
        for (unsigned i = 0; i < 2; ++i)
            GrDeviceSetModeMetric(nullptr, SHOT_MODES[i], METRIC_MULTISAMPLE, s_savedMultisample[i]);
    }
    // The saved multisampling is spent; the next RaiseSettings asks the device again.
    s_savedDevice = false;
    MapApplyPrefs();
}

// The number that starts three characters before the name's extension, or
// a value of 1000 or more when there is none below 1000.
uint32_t ParseNumber(const wchar_t* name) {
    // The dot is searched only after the last separator, so a dot in a folder name does not count:
    // "C:\x.y\Screens\vh321" has no extension and gives 321.
    const wchar_t* file = name;
    for (const wchar_t* p = name; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            file = p + 1;
    const wchar_t* dot = wcsrchr(file, L'.');
    size_t base = dot ? (size_t)(dot - file) : wcslen(file);
    // With fewer than three characters, the pointer computed below would lie before the file name.
    if (base <= 2)
        return 1000;
    const wchar_t* digits = file + base - 3;
    if (*digits < L'0' || *digits > L'9')
        return 1000;
    uint32_t number = 0;
    // The run ends at the dot or at the end of the string, so at most three digits are read:
    // "vh1234.jpg" gives 234.
    for (const wchar_t* p = digits; *p >= L'0' && *p <= L'9'; ++p) {
        number = number * 10 + (uint32_t)(*p - L'0');
        if (number >= 1000)
            return 1000;
    }
    return number;
}

}  // namespace

void UiScreenshotSetTestHooks(const UiScreenshotTestHooks* hooks) {
    s_uiScreenshotHooks = hooks;
}

// One pass marks the numbers in use and finds the largest. With only 005 present the answer is 6;
// with 998 and 999 the next would be 1000, so the search from the bottom gives 1.
uint32_t UiScreenshotPickNumber(const wchar_t* const* names, unsigned count) {
    // Indexed directly by number, hence the extra slot. "vh000.jpg" may mark slot 0, but 0 is
    // never handed out as a number because it means that none is free.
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

// Only proposes a name: no file is made or reserved, so a second call before the save gives the
// same path.
bool UiScreenshotMakePath(wchar_t* path, unsigned chars) {
    wchar_t folder[PATH_CHARS];
    if (s_uiScreenshotHooks && s_uiScreenshotHooks->getUserDataPath)
        s_uiScreenshotHooks->getUserDataPath(folder, PATH_CHARS);
    else
        InGetUserDataPath(folder, PATH_CHARS);
    // Must come before the look at the last character below, which would read in front of the
    // buffer if the length were 0.
    if (!folder[0]) {
        LogMsgA(LOG_WARNING, "No user data folder for screenshots");
        return false;
    }
    size_t length = wcslen(folder);
    const wchar_t* separator = folder[length - 1] == L'\\' || folder[length - 1] == L'/' ? L"" : L"\\";
    wchar_t screens[PATH_CHARS];
    // The 12 characters held back leave room for a tail such as "\vh001.jpg", 10 characters, and
    // the terminator. A negative result of swprintf turns into a huge size_t and is refused here
    // too.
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
    // The pattern takes any extension of three characters, so a .bmp uses up its number just as a
    // .jpg does. Hidden and system files are asked for as well, since they would also be in the
    // way.
    PathFindFiles(&entries, pattern, PATH_FIND_FILES | PATH_FIND_HIDDEN | PATH_FIND_SYSTEM);
    TArray<const wchar_t*> names;
    // The pointers lead into entries, which must stay alive and unchanged until the number is
    // picked.
    for (unsigned i = 0; i < entries.Count(); ++i)
        names.Add(entries[i].path);
    uint32_t number = UiScreenshotPickNumber(names.Ptr(), names.Count());
    if (!number)
        return false;
    wchar_t result[PATH_CHARS];
    swprintf(result, PATH_CHARS, L"%ls\\vh%03u.jpg", screens, (unsigned)number);
    // chars includes the terminator, so a length equal to chars does not fit. The call fails
    // instead of cutting the path short, and path is left as it was.
    if (wcslen(result) >= chars)
        return false;
    StrCopy(path, result, chars);
    return true;
}

bool UiScreenshotSave(wchar_t* path, unsigned chars) {
    ASSERT(path);
    if (!GrDeviceHasDefault()) {
        LogMsgA(LOG_WARNING, "A screenshot needs a graphics device");
        return false;
    }
    const uint32_t dims[2] = {GrDeviceGetMetric(nullptr, UI_SCREENSHOT_METRIC_WIDTH),
                              GrDeviceGetMetric(nullptr, UI_SCREENSHOT_METRIC_HEIGHT)};
    // Checked before dims is used to allocate the image.
    if (!dims[0] || !dims[1]) {
        LogMsgA(LOG_WARNING, "No screenshot: the device has no size (%u x %u)", dims[0], dims[1]);
        return false;
    }
    const Coord2u size = {dims[0], dims[1]};
    void* srcLevels[2] = {};
    void* srcBits = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, srcLevels);
    ASSERT_TEXT(srcBits, "srcBits");
    ASSERT_TEXT(srcLevels[0], "srcBits[0]");
    GrDeviceReadPixels(nullptr, GR_FORMAT_ARGB_8888, dims, srcLevels[0]);

    // Stays false with the bmp flag, which leads straight to the BMP branch; a failed first write
    // leads to the same place.
    bool saved = false;
    if (!ParamGetFlag(PARAM_FLAG_BMP)) {
        // The pixels are handed over as XRGB, which has the same 32-bit layout but no alpha, so
        // the frame's alpha does not reach the file.
        saved = GrImageSaveFile(path, srcLevels, nullptr, GR_FORMAT_XRGB_8888, size, 1) != 0;
        if (!saved)
            LogMsg(LOG_WARNING, L"The screenshot \"%s\" was not written; trying a BMP file", path);
    }
    if (!saved) {
        // The name's extension is swapped for one of the same length.
        PathSetExtension(path, path, L".bmp", chars);
        void* dstLevels[2] = {};
        void* dstBits = GrImageAlloc(GR_FORMAT_RGB_888, dims, 1, dstLevels);
        ASSERT_TEXT(dstBits, "dstBits");
        ASSERT_TEXT(dstLevels[0], "dstBits[0]");
        // Converts from the pixels already read, so the fallback needs no second read from the
        // device.
        GrImageBlt(dstLevels, nullptr, GR_FORMAT_RGB_888, srcLevels, nullptr, GR_FORMAT_ARGB_8888,
                   size, 1, 0);
        saved = GrImageSaveFile(path, dstLevels, nullptr, GR_FORMAT_RGB_888, size, 1) != 0;
        if (!saved)
            LogMsg(LOG_WARNING, L"The screenshot \"%s\" was not written", path);
        GrImageFree(dstBits);
    }
    GrImageFree(srcBits);
    return saved;
}

void UiScreenshotPrepare(bool keepUi) {
    // A second run of RaiseSettings would save the raised values as if they were the player's own
    // and hide the cursor twice, while only one restore follows.
    if (s_waitComplete)
        return;
    RaiseSettings(keepUi);
    s_waitComplete = true;
}

void UiScreenshotComplete() {
    ASSERT_TEXT(s_waitComplete, "s_waitComplete");
    wchar_t path[PATH_CHARS];
    if (!UiScreenshotMakePath(path, PATH_CHARS))
        CommCliShowMessage(COMM_CHANNEL_SCREENSHOT, TextEncodeId(UI_SCREENSHOT_TEXT_FAILED));
    else if (UiScreenshotSave(path, PATH_CHARS))
        CommCliShowMessage(COMM_CHANNEL_SCREENSHOT,
                           TextEncode(UI_SCREENSHOT_TEXT_SAVED, {{TEXT_PARAM_STR1, path}}));
    // No branch above returns early, so the settings come back after each outcome.
    RestoreSettings();
    s_waitComplete = false;
}

bool UiScreenshotIsWaiting() {
    return s_waitComplete;
}

void UiScreenshotCancel() {
    // Unlike UiScreenshotComplete, which asserts, this may be called when nothing waits.
    if (!s_waitComplete)
        return;
    RestoreSettings();
    s_waitComplete = false;
}
