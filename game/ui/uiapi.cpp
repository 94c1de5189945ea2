// The UI's own calls that need no running UI: the frame-rate cap, territory
// names, web-page kinds and anchoring.
#include "game/ui/uiapi.h"

#include <cmath>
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

}  // namespace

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
