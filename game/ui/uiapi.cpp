// The UI's start and end (the graphics device in its display mode, the
// frames, languages, fonts and forms), the frame-rate cap, the UI state,
// territory names, web-page kinds and anchoring.
#include "game/ui/uiapi.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "base/os/oserr.h"
#include "base/os/oswindow.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/event/event.h"
#include "engine/gr/gr.h"
#include "engine/gr/grpostproc.h"
#include "engine/map/map.h"
#include "engine/model/model.h"
#include "engine/sound/snd.h"
#include "game/agentview/av.h"
#include "game/alert/alert.h"
#include "game/const/const.h"
#include "game/mission/missioncli.h"
#include "game/net/cli/gcapi.h"
#include "game/main/maincli.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/ui/game/gm.h"
#include "game/ui/uiapi_int.h"
#include "game/ui/uicontext.h"
#include "game/ui/uilanguage.h"
#include "net/gamelib/gmname.h"

namespace {

constexpr uint32_t FRAME_RATE_MAX = 400;
constexpr uint32_t FRAME_RATE_MIN = 15;
constexpr uint32_t REFRESH_DEFAULT = 60;
constexpr uint32_t METRIC_VERTICAL_SYNC = 15;
constexpr uint32_t METRIC_DESKTOP_REFRESH = 22;

// FPS_LIMIT_NONE has no case of its own in IUiFrameRateCap; it falls to the default, which leaves
// the cap alone.
enum : int32_t {
    FPS_LIMIT_NONE = 0,
    FPS_LIMIT_30 = 1,
    FPS_LIMIT_60 = 2,
    FPS_LIMIT_DISPLAY = 3,
};

// Brings a cap into 15 to 400. Here 0 stands for no cap, so it becomes the highest value and not
// the lowest: 0 and 500 both give 400, and 10 gives 15.
uint32_t Clamp(uint32_t cap) {
    if (cap == 0 || cap > FRAME_RATE_MAX)
        return FRAME_RATE_MAX;
    return cap < FRAME_RATE_MIN ? FRAME_RATE_MIN : cap;
}

enum : uint32_t {
    VENDOR_ATI = 0x1002,
    VENDOR_NVIDIA = 0x10DE,
    VENDOR_INTEL = 0x8086,
    VENDOR_S3 = 0x5333,
};

// Device ids of a vendor, first to last inclusive.
struct DeviceRange {
    uint32_t vendor, first, last;
};

// Too weak or too faulty to run the game well whatever the player said before.
const DeviceRange ALWAYS_WARNED[] = {
    {VENDOR_NVIDIA, 0x20, 0x20},     {VENDOR_NVIDIA, 0x28, 0x2D}, {VENDOR_NVIDIA, 0x2E, 0x2F},
    {VENDOR_NVIDIA, 0xA0, 0xA0},     {VENDOR_S3, 0x8A26, 0x8A26}, {VENDOR_S3, 0x8D04, 0x8D04},
};

// Weak devices of the known vendors, warned about once per device.
const DeviceRange WARNED_ONCE[] = {
    {VENDOR_ATI, 0x4337, 0x4337},    {VENDOR_ATI, 0x4C59, 0x4C5A},    {VENDOR_ATI, 0x4C57, 0x4C57},
    {VENDOR_ATI, 0x5159, 0x515A},    {VENDOR_ATI, 0x5144, 0x5144},    {VENDOR_ATI, 0x5157, 0x5157},
    {VENDOR_INTEL, 0x7800, 0x7800},  {VENDOR_INTEL, 0x7120, 0x712A}, {VENDOR_INTEL, 0x1132, 0x1132},
    {VENDOR_INTEL, 0x2562, 0x2562},  {VENDOR_INTEL, 0x3582, 0x3582}, {VENDOR_INTEL, 0x2572, 0x2572},
    {VENDOR_NVIDIA, 0x100, 0x10F},   {VENDOR_NVIDIA, 0x110, 0x11F},  {VENDOR_NVIDIA, 0x150, 0x15F},
};

// Both ends of a range count, so a single device has first equal to last. The table's length is
// deduced, so rows can be added without a count to keep in step.
template <size_t N>
bool InRanges(const DeviceRange (&ranges)[N], uint32_t vendor, uint32_t device) {
    for (const DeviceRange& r : ranges) {
        if (r.vendor == vendor && device >= r.first && device <= r.last)
            return true;
    }
    return false;
}

}  // namespace

// Tells whether to warn about an adapter and, through storeLast, whether the caller should
// remember it. A device of the first table leaves storeLast false and warns at every start.
// Otherwise the remembered device passes silently, and a new one is to be stored even when it
// needs no warning.
bool IUiHardwareNeedsWarning(uint32_t vendor, uint32_t device, uint32_t lastDevice,
                             bool* storeLast) {
    ASSERT(storeLast);
    *storeLast = false;
    if (InRanges(ALWAYS_WARNED, vendor, device))
        return true;
    if (device == lastDevice)
        return false;
    *storeLast = true;
    // A vendor outside the three known ones has no rows in WARNED_ONCE, so its device is warned
    // about whenever it differs from the remembered one.
    if (vendor != VENDOR_ATI && vendor != VENDOR_NVIDIA && vendor != VENDOR_INTEL)
        return true;
    return InRanges(WARNED_ONCE, vendor, device);
}

// The lower of the caller's cap and one other limit wins: the command line's if given, otherwise
// the preference's. A result of 0 means no cap. With nothing requested, the display limit, a
// refresh rate of 144 and no vertical sync the result is 144; with vertical sync it is 0.
uint32_t IUiFrameRateCap(const UiFrameRateInputs& in) {
    uint32_t cap = in.requested ? in.requested : FRAME_RATE_MAX;
    // Without a device, or with one that reports 0, the display counts as running at 60.
    uint32_t refresh = in.hasDevice && in.refresh ? in.refresh : REFRESH_DEFAULT;
    bool clamp = true;
    if (in.fpsOption) {
        cap = cap < in.fpsOption ? cap : in.fpsOption;
    } else {
        switch (in.fpsLimit) {
        case FPS_LIMIT_30:
            // The preference only lowers a cap. A request of 20 stays 20, and since clamp is still
            // set, a request of 10 is raised to 15.
            if (cap >= 30) {
                cap = 30;
                clamp = false;
            }
            break;
        case FPS_LIMIT_60:
            if (cap >= 60) {
                cap = 60;
                clamp = false;
            }
            break;
        case FPS_LIMIT_DISPLAY:
            cap = cap < refresh ? cap : refresh;
            break;
        default:
            break;
        }
    }
    if (clamp)
        cap = Clamp(cap);
    // The display already paces the frames at its refresh rate.
    if (in.hasDevice && cap >= refresh && in.verticalSync)
        cap = 0;
    return cap;
}

// Gathers the inputs and leaves the decision to IUiFrameRateCap. The device's metrics are read
// only when there is a default device; otherwise they stay 0 and hasDevice keeps them out of the
// result.
void UiSetFrameRate(uint32_t fps) {
    UiFrameRateInputs in = {};
    in.requested = fps;
    in.fpsOption = ParamGetValue(PARAM_VALUE_FPS);
    in.fpsLimit = PrefGetEnum(PREF_ENUM_FPS_LIMIT);
    in.hasDevice = GrDeviceHasDefault();
    if (in.hasDevice) {
        in.refresh = GrDeviceGetMetric(nullptr, METRIC_DESKTOP_REFRESH);
        in.verticalSync = GrDeviceGetMetric(nullptr, METRIC_VERTICAL_SYNC) != 0;
    }
    EventSetFrameRateLimit(IUiFrameRateCap(in));
}

HSound UiPlaySound(const wchar_t* name, bool flag) {
    constexpr uint32_t FLAGS_PLAIN = 8258;
    constexpr uint32_t FLAGS_FLAGGED = 8290;
    return SndPlay(name, flag ? FLAGS_FLAGGED : FLAGS_PLAIN);
}

const wchar_t* UiGetSkillImageFile(uint32_t skill) {
    const SkillData* row = ConstSkillGet(skill);
    // The alternative image needs both alternative content and a non-empty name in the row, so a
    // skill without one still shows its usual image.
    if (MissionCliUseAltContent() && row->altImageFile && row->altImageFile[0])
        return row->altImageFile;
    return row->imageFile;
}

// Territories 5 and 6 share one text, and an unknown territory gets a text of its own instead of
// an assertion.
uint32_t UiGetTerritoryTextId(int32_t territory) {
    switch (territory) {
    case 0: return 2576;
    case 1: return 2580;
    case 2: return 2578;
    case 3: return 2581;
    case 4: return 2579;
    case 5:
    case 6: return 2577;
    case UI_TERRITORY_SHARED: return 2575;
    default: return 100298;
    }
}

// Takes the stored territory if it is at most 6, then the district's region by the same test, and
// last the account's territory as it is. The language is settled afterwards because it depends on
// the territory.
void IUiPreferredDistrict(const UiDistrictInputs& in, int32_t* territory, uint32_t* language) {
    constexpr int32_t TERRITORY_MAX = 6;
    constexpr uint32_t LANGUAGE_MAX = 10;
    constexpr uint32_t MISSION_KIND_SHARED = 19;
    int32_t chosen = in.storedTerritory;
    if (chosen > TERRITORY_MAX)
        chosen = in.districtRegion;
    if (chosen > TERRITORY_MAX)
        chosen = in.accountTerritory;
    uint32_t spoken = in.storedLanguage;
    // The stored language is kept only when GmDistrictLanguage returns it unchanged for the chosen
    // territory. The bound is tested first, so a stored value above 10 is not passed to that call.
    if (spoken > LANGUAGE_MAX || GmDistrictLanguage(static_cast<unsigned>(chosen), spoken) != spoken)
        spoken = GmDistrictLanguage(static_cast<unsigned>(chosen), static_cast<unsigned>(in.districtRegion));
    // This comes last so that it overrides even a stored choice. The language was picked for the
    // earlier territory and therefore has to be mapped again for the shared one.
    if (in.missionKind == MISSION_KIND_SHARED &&
        GmTerritorySameGroup(in.accountTerritory, GM_TERRITORY_NOT_ISOLATED)) {
        chosen = UI_TERRITORY_SHARED;
        spoken = GmDistrictLanguage(static_cast<unsigned>(chosen), spoken);
    }
    *territory = chosen;
    *language = spoken;
}

// Collects the inputs for IUiPreferredDistrict. The mission must be a real one, because its row is
// read for the type; CONST_MISSIONS is caught by the assertion.
void UiGetPreferredDistrict(uint32_t mission, int32_t* preferredTerritory,
                            uint32_t* preferredLanguage) {
    ASSERT_TEXT(mission != CONST_MISSIONS, "MISSIONS != mission");
    ASSERT_TEXT(preferredTerritory, "preferredTerritory");
    ASSERT_TEXT(preferredLanguage, "preferredLanguage");
    const UiDistrictInputs in = {
        static_cast<int32_t>(PrefGetValue(PREF_VALUE_DISTRICT_LAST_TERRITORY)),
        PrefGetValue(PREF_VALUE_DISTRICT_LAST_LANGUAGE),
        static_cast<int32_t>(MissionCliGetDistrictRegion()),
        static_cast<int32_t>(GcApiGetAccountTerritory()),
        ConstMissionGet(mission)->type,
    };
    IUiPreferredDistrict(in, preferredTerritory, preferredLanguage);
}

// A case-sensitive search of the whole URL, so "wiki." counts in the path as well as in the host
// name.
bool UiIsWikiUrl(const char* url) {
    ASSERT(url);
    return std::strstr(url, "wiki.") != nullptr;
}

// Chooses on each axis the nearer edge, or none when the frame's centre is closer to the parent's
// centre than either edge is to its own. A frame 100 wide in a parent of 800 gets the left anchor
// at x 10 (distances 10, 690 and 340) and no horizontal anchor at x 350 (350, 350 and 0). With
// exact, both axes get an edge.
uint32_t UiChooseAnchor(const FramePoint& pos, const FrameSize& size, const FrameSize& parentSize,
                        bool exact) {
    uint32_t anchor = 0;
    // Per axis: distance to the near edge, to the far edge and of the centres.
    float nearX = std::fabs(pos.x);
    float farX = std::fabs(pos.x + size.width - parentSize.width);
    float midX = std::fabs(pos.x + size.width / 2 - parentSize.width / 2);
    if (exact || midX >= nearX || midX >= farX)
        anchor |= nearX > farX ? UI_ANCHOR_RIGHT : UI_ANCHOR_LEFT;
    float nearY = std::fabs(pos.y);
    float farY = std::fabs(pos.y + size.height - parentSize.height);
    float midY = std::fabs(pos.y + size.height / 2 - parentSize.height / 2);
    // A y near 0 gives the bottom anchor, since y grows upwards here. Equal distances also go to
    // the bottom, as they go to the left on the other axis.
    if (exact || midY >= nearY || midY >= farY)
        anchor |= nearY > farY ? UI_ANCHOR_TOP : UI_ANCHOR_BOTTOM;
    return anchor;
}

// --- Device start ---------------------------------------------------------------

namespace {

constexpr uint32_t DEPTH_WANTED = 24;
constexpr uint32_t SAFE_WIDTH = 800;
constexpr uint32_t SAFE_HEIGHT = 600;
constexpr wchar_t WINDOW_TITLE[] = L"Varnholt";

// Full-screen sizes tried in turn when neither stored mode starts.
const UiDisplayMode FALLBACK_MODES[] = {
    {1024, 768, 32, 0}, {1024, 768, 16, 0}, {800, 600, 32, 0}, {800, 600, 16, 0}, {640, 480, 16, 0},
};

// Validates at once, so the mode's metrics must be set before this call.
bool TryMode(CUiDeviceTarget* target, uint32_t mode) {
    target->SetMode(mode);
    return target->Validate();
}

}  // namespace

// Sets the metrics of both modes, then tries full screen if wanted, the window, and at last the
// fallback sizes, stopping at the first that validates. False means that none did. It may change
// the borderless fields of s, which the caller has to write back to the preferences.
bool IUiStartDevice(UiDeviceSettings* s, CUiDeviceTarget* target) {
    ASSERT(s);
    ASSERT(target);
    // The adapter's modes, each size and depth with its refresh rates.
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::set<uint32_t>> modes;
    UiDisplayMode mode = {};
    // The list ends at the first index EnumMode refuses. Rates are grouped under their size and
    // depth so that a known size with an unknown rate can be told apart from an unknown size.
    for (uint32_t i = 0; target->EnumMode(i, &mode); ++i)
        modes[std::make_tuple(mode.width, mode.height, mode.depth)].insert(mode.refresh);

    uint32_t width = s->screenWidth;
    uint32_t height = s->screenHeight;
    uint32_t refresh = s->refresh;
    // The stored size must be listed at depth 24, otherwise 800 x 600 is used, as it is for a safe
    // start. A rate missing from a listed size costs only the rate: 1920 x 1080 stored at 75 but
    // listed only at 60 keeps its size and passes 0 as the refresh rate.
    auto found = modes.find(std::make_tuple(width, height, DEPTH_WANTED));
    if (found == modes.end() || s->safeStart) {
        width = SAFE_WIDTH;
        height = SAFE_HEIGHT;
        refresh = 0;
    } else if (!found->second.count(refresh)) {
        refresh = 0;
    }

    const uint32_t W = UI_DEVICE_MODE_WINDOWED;
    const uint32_t F = UI_DEVICE_MODE_FULLSCREEN;
    target->SetModeMetric(W, UI_METRIC_POS_X, s->windowX);
    target->SetModeMetric(W, UI_METRIC_POS_Y, s->windowY);
    target->SetModeMetric(W, UI_METRIC_WIDTH, s->windowWidth);
    target->SetModeMetric(W, UI_METRIC_HEIGHT, s->windowHeight);
    target->SetModeMetric(F, UI_METRIC_WIDTH, width);
    target->SetModeMetric(F, UI_METRIC_HEIGHT, height);
    target->SetModeMetric(F, UI_METRIC_REFRESH, refresh);
    target->SetModeMetric(F, UI_METRIC_DEPTH, DEPTH_WANTED);
    for (uint32_t m : {W, F}) {
        target->SetModeMetric(m, UI_METRIC_GAMMA, s->gamma);
        target->SetModeMetric(m, UI_METRIC_VERTICAL_SYNC, s->verticalSync);
        target->SetModeMetric(m, UI_METRIC_MULTI_SAMPLE, s->multiSample);
        target->SetModeMetric(m, UI_METRIC_SHADER_QUALITY, s->shaderQuality);
        target->SetModeMetric(m, UI_METRIC_TEX_FILTER, s->texFilterMode);
    }

    // The mce option asks for full screen even when the window is set; without it, either the
    // windowed preference or the windowed option skips this attempt.
    if (s->mce || (!s->windowedPref && !s->windowedOption)) {
        if (TryMode(target, F))
            return true;
    }
    // The old borderless flag becomes the borderless setting's value 2.
    if (s->windowedFullscreen) {
        s->borderless = 2;
        s->windowedFullscreen = false;
    }
    // Set after the conversion above, so that the window starts with the new value. A full-screen
    // start has returned before this point and leaves the old flag as it was.
    target->SetModeMetric(W, UI_METRIC_BORDERLESS, s->borderless);
    if (TryMode(target, W))
        return true;

    // From here the settings give way to getting any picture at all: multisampling is dropped and
    // full screen is tried even if the player asked for a window.
    for (uint32_t m : {W, F})
        target->SetModeMetric(m, UI_METRIC_MULTI_SAMPLE, 0);
    target->SetMode(F);
    target->SetModeMetric(F, UI_METRIC_REFRESH, 0);
    // Full screen stays selected from the call above, so each round changes only size and depth
    // and validates again.
    for (const UiDisplayMode& fallback : FALLBACK_MODES) {
        target->SetModeMetric(F, UI_METRIC_WIDTH, fallback.width);
        target->SetModeMetric(F, UI_METRIC_HEIGHT, fallback.height);
        target->SetModeMetric(F, UI_METRIC_DEPTH, fallback.depth);
        if (target->Validate())
            return true;
    }
    return false;
}

namespace {

// The device as UiCreateDevice starts it.
class CGrDeviceTarget : public CUiDeviceTarget {
public:
    explicit CGrDeviceTarget(GrDevice* device) : m_device(device) {}
    bool EnumMode(uint32_t index, UiDisplayMode* mode) override {
        return GrDeviceEnumModes(GrDeviceGetInterface(m_device), 0, index, &mode->width,
                                 &mode->height, &mode->depth, &mode->refresh);
    }
    void SetModeMetric(uint32_t mode, uint32_t metric, uint32_t value) override {
        GrDeviceSetModeMetric(m_device, mode, metric, value);
    }
    void SetMode(uint32_t mode) override { GrDeviceSetMode(m_device, mode); }
    bool Validate() override { return GrDeviceValidate(m_device); }

private:
    // Not owned: the device's handle must stay open for as long as this object is used.
    GrDevice* m_device;
};

}  // namespace

// Reads the settings from the preferences and the command line and lets IUiStartDevice find a
// mode. After a false result the handle is null only if the creation failed; if no mode started,
// the device is still open and the caller has to close it.
bool UiCreateDevice(HGrDevice* device, bool safeStart) {
    ASSERT(device);
    *device = GrDeviceCreate(0, 0, nullptr);
    if (!*device) {
        LogMsgA(LOG_WARNING, "UiCreateDevice: the graphics device cannot be created");
        return false;
    }
    GrDevice* ptr = GrDeviceFromHandle(*device);
    UiDeviceSettings s = {};
    s.screenWidth = PrefGetValue(PREF_VALUE_SCREEN_SIZE_X);
    s.screenHeight = PrefGetValue(PREF_VALUE_SCREEN_SIZE_Y);
    s.refresh = PrefGetValue(PREF_VALUE_REFRESH);
    s.windowX = PrefGetValue(PREF_VALUE_WINDOW_POS_X);
    s.windowY = PrefGetValue(PREF_VALUE_WINDOW_POS_Y);
    s.windowWidth = PrefGetValue(PREF_VALUE_WINDOW_SIZE_X);
    s.windowHeight = PrefGetValue(PREF_VALUE_WINDOW_SIZE_Y);
    s.gamma = PrefGetValue(PREF_VALUE_FULLSCREEN_GAMMA);
    s.verticalSync = PrefGetFlag(PREF_FLAG_VERTICAL_SYNC);
    s.multiSample = static_cast<uint32_t>(PrefGetEnum(PREF_ENUM_MULTI_SAMPLE));
    s.shaderQuality = static_cast<uint32_t>(PrefGetEnum(PREF_ENUM_SHADER_QUALITY));
    s.texFilterMode = PrefGetValue(PREF_VALUE_TEX_FILTER_MODE);
    s.borderless = PrefGetValue(PREF_VALUE_SCREEN_BORDERLESS);
    s.windowedFullscreen = PrefGetFlag(PREF_FLAG_WINDOWED_FULLSCREEN) != 0;
    s.windowedPref = PrefGetFlag(PREF_FLAG_WINDOWED) != 0;
    s.windowedOption = ParamGetFlag(PARAM_FLAG_WINDOWED) != 0;
    s.mce = ParamGetFlag(PARAM_FLAG_MCE) != 0;
    s.safeStart = safeStart;
    GrDeviceSetTitle(ptr, WINDOW_TITLE);

    // The values before the start, so that only a changed preference is written. The writing below
    // does not depend on whether a mode started.
    const uint32_t borderless = s.borderless;
    const bool windowedFullscreen = s.windowedFullscreen;
    CGrDeviceTarget target(ptr);
    bool started = IUiStartDevice(&s, &target);
    if (s.borderless != borderless)
        PrefSetValue(PREF_VALUE_SCREEN_BORDERLESS, s.borderless);
    if (s.windowedFullscreen != windowedFullscreen)
        PrefSetFlag(PREF_FLAG_WINDOWED_FULLSCREEN, s.windowedFullscreen ? 1 : 0);
    if (!started)
        LogMsgA(LOG_WARNING, "UiCreateDevice: no display mode could be started");
    return started;
}

// --- Start and end -----------------------------------------------------------------

namespace {

// Embedded texts of the start.
constexpr uint32_t TEXT_WARNING = 57;
constexpr uint32_t TEXT_DRIVER_ERROR = 58;
constexpr uint32_t TEXT_NO_DEVICE = 59;

constexpr uint32_t METRIC_DEVICE_ID = 17;
constexpr uint32_t METRIC_VENDOR_ID = 18;
constexpr uint32_t METRIC_TEXTURE_LOD = 13;
// Capabilities a device keeps from shaders (the noshaders option).
constexpr uint32_t SHADER_CAPS = 0xC08000;

// Archive files of the start.
constexpr uint32_t FILE_MODEL_EFFECTS = 206255;
constexpr uint32_t FILE_MARKUP_BULLET = 192402;
constexpr uint32_t FILE_FORMS = 96337;
// The list bullet of markup text: the whole 16 x 16 artwork, 3 units up.
constexpr FramePoint BULLET_ART_SIZE = {16, 16};
constexpr FramePoint BULLET_VIEW_POS = {0, 0};
constexpr FramePoint BULLET_VIEW_SIZE = {16, 16};
constexpr FramePoint BULLET_OFFSET = {0, 3};

// Valid only while s_haveStartInfo is set; otherwise UiGetStartInfo gives null.
MainCliStartInfo s_startInfo;
bool s_haveStartInfo;
void (*s_reportSenderSink)(const wchar_t* address);
// The UI's handle of its device, held until the UI ends.
HGrDevice s_device;
// What UiShutdown has to undo.
bool s_driverHandler;
bool s_soundWindow;
bool s_framesStarted;
// Set once the fonts and text styles are defined; they last the whole run.
bool s_fontsDefined;

// Clearing the handle makes a second call harmless, so UiShutdown may follow a failed start that
// has already closed the device.
void CloseDevice() {
    if (s_device) {
        HandleClose(s_device);
        s_device = nullptr;
    }
}

// Web addresses the alerts link to (URL ids).
constexpr uint32_t URL_SUPPORT = 1;
constexpr uint32_t URL_HARDWARE = 2;
constexpr uint32_t URL_DRIVERS = 6;

// Shows embedded text id, closes the device and ends the run.
uint32_t FailStart(uint32_t textId) {
    AlertShow(ConstTxtEmbGetText(textId), URL_SUPPORT);
    CloseDevice();
    EventQuit();
    // UiInitialize passes this 0 on as its own result, with the quit event already posted.
    return 0;
}

// The hardware warning: the player may go on with an adapter that is known
// to run the game badly. False when the run ends (declined, or the device
// no longer validates).
bool CheckHardware(GrDevice* device) {
    const uint32_t vendor = GrDeviceGetMetric(device, METRIC_VENDOR_ID);
    const uint32_t id = GrDeviceGetMetric(device, METRIC_DEVICE_ID);
    bool storeLast = false;
    const bool warn =
        IUiHardwareNeedsWarning(vendor, id, PrefGetValue(PREF_VALUE_LAST_DEVICE), &storeLast);
    // Stored before the question is put, so an adapter the player declines also counts as the last
    // one, and a once-only warning is not repeated for it.
    if (storeLast)
        PrefSetValue(PREF_VALUE_LAST_DEVICE, id);
    if (!warn)
        return true;
    LogMsgA(LOG_WARNING, "Graphics adapter %04x:%04x may not run the game well", vendor, id);
    // The window is minimized while the question is up and restored only after a yes. Without a
    // window both steps are skipped and the question is still asked.
    auto window = static_cast<OsWindowHandle>(GrDeviceGetWindow(device));
    if (window)
        OsWindowMinimize(window);
    if (!AlertAsk(ConstTxtEmbGetText(TEXT_WARNING), "Do you want to continue?", URL_HARDWARE)) {
        LogMsgA(LOG_DIAGNOSTIC, "The player declined to run on this graphics adapter");
        return false;
    }
    if (window)
        OsWindowRestore(window);
    // The device has been through a minimize and a restore by now, so it must validate again
    // before the start goes on.
    if (!GrDeviceValidate(device)) {
        LogMsgA(LOG_WARNING, "The graphics device no longer validates after the warning");
        return false;
    }
    return true;
}

// A text style names its font by index, so the fonts are defined first. A style's own id is its
// row number.
void DefineFontsAndStyles() {
    const ConstFontRange* charRanges = ConstFontGetCharRanges();
    for (uint32_t i = 0; i < CONST_FONTS; ++i) {
        const ConstFontRow* row = ConstFontGet(i);
        FrameFontRange ranges[CONST_FONT_FILES] = {};
        // The count is cut to the size of the local array; entries beyond it stay zero. Each
        // file's range is looked up by index in a table all fonts share.
        const uint32_t files = row->fileCount < CONST_FONT_FILES ? row->fileCount : CONST_FONT_FILES;
        for (uint32_t f = 0; f < files; ++f)
            ranges[f] = {charRanges[row->ranges[f]].first, charRanges[row->ranges[f]].end};
        FrameDefineFont(row->fontSet, row->scale, row->fontIndex, row->flags,
                        FrameDims{row->width, row->height}, files, row->files, ranges);
    }
    for (uint32_t i = 0; i < CONST_TEXT_STYLES; ++i) {
        const ConstTxtStyleRow* row = ConstTxtStyleGet(i);
        FrameDefineTextStyle(i, row->fontIndex, row->renderFlags, GrColor{row->color}, row->tagName);
    }
}

}  // namespace

// The state comes from whichever frame answers the broadcast by writing through the out pointer.
// With no answer UI_STATE_NONE remains.
uint32_t UiGetState() {
    uint32_t state = UI_STATE_NONE;
    FrameBroadcastMessage(UI_MSG_GET_STATE, nullptr, &state);
    return state;
}

const MainCliStartInfo* UiGetStartInfo() {
    return s_haveStartInfo ? &s_startInfo : nullptr;
}

// Clears only the password in the UI's own copy; the rest of the start record stays readable.
void UiClearStartPassword() {
    memset(s_startInfo.password, 0, sizeof(s_startInfo.password));
}

void UiSetReportSenderSink(void (*sink)(const wchar_t* address)) {
    s_reportSenderSink = sink;
}

// A null address reaches the sink as an empty text, so a sink need not handle null. With no sink
// set the address is dropped.
void UiSetReportSender(const wchar_t* address) {
    if (s_reportSenderSink)
        s_reportSenderSink(address ? address : L"");
}

void UiOnDriverError(const EventHdr*, const void*) {
    AlertShow(ConstTxtEmbGetText(TEXT_DRIVER_ERROR), URL_DRIVERS);
    LogMsgA(LOG_DIAGNOSTIC, "Driver internal error encountered.");
    EventQuit();
}

// Starts things in the order they build on each other: context, device, hardware check, frames,
// languages, then the player's settings, and the forms last. On 0 the device is closed, but the
// context still exists until UiShutdown. The static flags record how far the start came, so that
// UiShutdown undoes the matching steps.
uint32_t UiInitialize(LogQueue* logQueue, const MainCliStartInfo* startInfo) {
    ASSERT(startInfo);
    (void)logQueue;
    UiContextCreate();
    s_startInfo = *startInfo;
    s_haveStartInfo = true;

    if (!UiCreateDevice(&s_device, startInfo->safeStart != 0))
        return FailStart(TEXT_NO_DEVICE);
    GrDevice* device = GrDeviceFromHandle(s_device);
    // CheckHardware has already spoken to the player or logged the reason, so this path closes and
    // quits without FailStart's alert.
    if (!CheckHardware(device)) {
        CloseDevice();
        EventQuit();
        return 0;
    }

    // Registered only once the device has passed its check, so the early returns above leave no
    // handler behind.
    EventRegisterHandler(EVENT_DRIVER_ERROR, UiOnDriverError, 0);
    s_driverHandler = true;
    // UiSetFrameRate reads the refresh rate and vertical sync from the default device, so it
    // depends on this call.
    GrDeviceSetDefault(device);
    if (ParamGetFlag(PARAM_FLAG_NOSHADERS))
        GrDeviceDisableCaps(device, SHADER_CAPS);

    // The text scale, the key table and the forms below all go to the frame system, so it has to
    // be started before them.
    FrameInit(device);
    s_framesStarted = true;
    IUiLanguageStart();
    UiLanguageRegisterTextFiles();

    FrameSetTextScale(PrefGetEnum(PREF_ENUM_UI_SCALE));
    SndSetWindow(GrDeviceGetWindow(device));
    s_soundWindow = true;
    if (ParamGetFlag(PARAM_FLAG_NOUI)) {
        // The noui option only hides the UI; the frames, fonts and forms are still set up below.
        FrameShowUi(false);
        AvPushHidden();
    }
    FrameSetKeyRemapTable(CONST_KEY_BINDINGS, ConstKeyGetDefaultBindings());
    if (startInfo->postProcess)
        PostProcCreate();

    MapSetPref(MAP_PREF_REFLECTIONS, startInfo->reflections);
    MapSetPref(MAP_PREF_TERRAIN_QUALITY, startInfo->terrainQuality);
    MapSetPref(MAP_PREF_NO_LOD, startInfo->noLod != 0);
    // Applied once, after the three map preferences are in place.
    MapApplyPrefs();
    GmCamSetFov(static_cast<float>(PrefGetValue(PREF_VALUE_CAMERA_FOV)));
    // Stored in hundredths: 150 gives a speed of 1.5.
    GmCamSetRotationSpeed(PrefGetValue(PREF_VALUE_CAMERA_ROTATION_SPEED) / 100.0f);
    AvSetShadowPref(0, startInfo->shadowQuality);

    // Volumes are whole percents, so 75 becomes 0.75; dividing by a float keeps the fraction that
    // an integer division would drop.
    SndSetMasterVolume(startInfo->volMaster / 100.0f);
    SndSetTypeVolume(SND_TYPE_MUSIC, startInfo->volMusic / 100.0f);
    SndSetTypeVolume(SND_TYPE_BACKGROUND, startInfo->volBackground / 100.0f);
    SndSetTypeVolume(SND_TYPE_EFFECT, startInfo->volEffect / 100.0f);
    SndSetTypeVolume(SND_TYPE_DIALOG, startInfo->volDialog / 100.0f);
    SndSetTypeVolume(SND_TYPE_UI, startInfo->volUi / 100.0f);
    SndSetQuality((int32_t)startInfo->soundQuality);
    SndSetForceStereo(startInfo->soundOptimizeStereo != 0);
    SndSetHardware3d(startInfo->soundHardware3d != 0);
    SndSetEax(startInfo->soundEax != 0);
    SndSetGlobalFocus(startInfo->soundGlobalFocus != 0);

    // Set for both modes, because the device may have started in either one.
    for (uint32_t mode : {UI_DEVICE_MODE_WINDOWED, UI_DEVICE_MODE_FULLSCREEN})
        GrDeviceSetModeMetric(device, mode, METRIC_TEXTURE_LOD, startInfo->textureLod);

    ModelImpostorConfigure();
    ModelEffectsLoad(FILE_MODEL_EFFECTS, nullptr);
    // The font table and the text styles last the whole run (the frame
    // system's shut-down keeps them): a second start finds them defined.
    if (!s_fontsDefined) {
        DefineFontsAndStyles();
        s_fontsDefined = true;
    }

    // The calls below take a path and not a file id, so each id is first turned into a path in
    // this short buffer.
    wchar_t path[3];
    FileIdToPath(FILE_MARKUP_BULLET, path);
    CtlTextMlSetBulletImage(path, BULLET_ART_SIZE, BULLET_VIEW_POS, BULLET_VIEW_SIZE, BULLET_OFFSET);
    FileIdToPath(FILE_FORMS, path);
    FrameLoadForms(path);
    return 1;
}

// Undoes UiInitialize. Each flag is cleared with its step, so a second call skips those steps and
// a later start begins afresh. s_fontsDefined is left set on purpose, since the fonts and styles
// outlive the frame system's shut-down.
void UiShutdown() {
    CtlTextMlSetBulletImage(nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0});
    if (s_driverHandler) {
        EventUnregisterHandler(EVENT_DRIVER_ERROR, UiOnDriverError);
        s_driverHandler = false;
    }
    if (s_soundWindow) {
        SndSetWindow(nullptr);
        s_soundWindow = false;
    }
    PostProcDestroy();
    ModelImpostorFlush();
    if (s_framesStarted) {
        FrameShutdown();
        s_framesStarted = false;
    }
    // Comes after FrameShutdown, because the frames were started on this device.
    CloseDevice();
    UiContextDestroy();
    s_haveStartInfo = false;
    // A sink lasts for one run of the UI and has to be set again after the next start.
    s_reportSenderSink = nullptr;
}
