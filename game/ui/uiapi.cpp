// The UI's own calls that need no running UI: the frame-rate cap, territory
// names, web-page kinds and anchoring.
#include "game/ui/uiapi.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "base/os/oserr.h"
#include "engine/event/event.h"
#include "engine/gr/gr.h"
#include "game/param/param.h"
#include "game/pref/prapi.h"
#include "game/ui/uiapi_int.h"

namespace {

constexpr uint32_t FRAME_RATE_MAX = 400;
constexpr uint32_t FRAME_RATE_MIN = 15;
constexpr uint32_t REFRESH_DEFAULT = 60;
constexpr uint32_t METRIC_VERTICAL_SYNC = 15;
constexpr uint32_t METRIC_DESKTOP_REFRESH = 22;

enum : int32_t {
    FPS_LIMIT_NONE = 0,
    FPS_LIMIT_30 = 1,
    FPS_LIMIT_60 = 2,
    FPS_LIMIT_DISPLAY = 3,
};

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

template <size_t N>
bool InRanges(const DeviceRange (&ranges)[N], uint32_t vendor, uint32_t device) {
    for (const DeviceRange& r : ranges) {
        if (r.vendor == vendor && device >= r.first && device <= r.last)
            return true;
    }
    return false;
}

}  // namespace

bool IUiHardwareNeedsWarning(uint32_t vendor, uint32_t device, uint32_t lastDevice,
                             bool* storeLast) {
    ASSERT(storeLast);
    *storeLast = false;
    if (InRanges(ALWAYS_WARNED, vendor, device))
        return true;
    if (device == lastDevice)
        return false;
    *storeLast = true;
    if (vendor != VENDOR_ATI && vendor != VENDOR_NVIDIA && vendor != VENDOR_INTEL)
        return true;
    return InRanges(WARNED_ONCE, vendor, device);
}

uint32_t IUiFrameRateCap(const UiFrameRateInputs& in) {
    uint32_t cap = in.requested ? in.requested : FRAME_RATE_MAX;
    uint32_t refresh = in.hasDevice && in.refresh ? in.refresh : REFRESH_DEFAULT;
    bool clamp = true;
    if (in.fpsOption) {
        cap = cap < in.fpsOption ? cap : in.fpsOption;
    } else {
        switch (in.fpsLimit) {
        case FPS_LIMIT_30:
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

bool UiIsWikiUrl(const char* url) {
    ASSERT(url);
    return std::strstr(url, "wiki.") != nullptr;
}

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
    if (exact || midY >= nearY || midY >= farY)
        anchor |= nearY > farY ? UI_ANCHOR_TOP : UI_ANCHOR_BOTTOM;
    return anchor;
}
