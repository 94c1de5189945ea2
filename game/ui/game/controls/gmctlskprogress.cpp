// The skill progress control and its glows.
#include "game/ui/game/controls/gmctlskprogress.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/os/osalloc.h"
#include "base/os/oserr.h"
#include "base/rtl/file.h"
#include "engine/controls/ctlprogress.h"
#include "game/const/constskill.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/game/controls/gmctlskimage.h"
#include "game/ui/game/controls/gmctlskimage_int.h"
#include "game/ui/game/gmtip.h"

namespace {

// From this ratio of width to height on, the bar goes beside the image instead of above or below
// it. At a height of 50 the switch comes at a width of 60.
constexpr float SKILL_PROGRESS_WIDE = 1.2f;
constexpr float SKILL_PROGRESS_UNITS_PER_SECOND = 1000;
// Upper limit of the bar's range: 4194303 units, which is about 4194 seconds at 1000 units a
// second.
constexpr uint32_t SKILL_PROGRESS_MAX_UNITS = 0x3FFFFF;
constexpr uint32_t SKILL_PROGRESS_SKIN_FINISHED = 0;
constexpr uint32_t SKILL_PROGRESS_SKIN_STOPPED = 2;
constexpr uint32_t SKILL_PROGRESS_SKIN_RUNNING = 3;
constexpr uint32_t SKILL_PROGRESS_NOTIFY_CLICK = 7;
constexpr uint32_t SKILL_PROGRESS_ALL_MOUSE_FLAGS = 0xFFFFFFFFu;
// Bit number tested in the paint message's layer mask, so the glow draws when bit 0x20 is set. It
// is separate from the frame layers 2 to 4 that order the glows among the children.
constexpr uint32_t SKILL_PROGRESS_GLOW_LAYER = 5;

struct SkillProgress {
    uint32_t frameId;
    // 0 means that no skill is set, which is also the state after the create.
    uint32_t skillId;
    // 1 while the centre of the control lies in the upper half of the screen, else 0. Written by
    // the placed message and read by the layout to choose the bar's side.
    uint32_t upperHalf;
};

// The three glows: art file, fade-in, peak and fade-out.
const struct {
    uint32_t file;
    // The fades are in seconds and the peak is an opacity. The stop glow, for example, rises to
    // 0.8 in 0.2 seconds and then fades out over 1.1 seconds.
    float fadeIn, peak, fadeOut;
    int32_t layer;
} SKILL_PROGRESS_GLOWS[3] = {
    {155927, 0.2f, 0.8f, 1.1f, 4},
    {155929, 0.2f, 1.0f, 0.7f, 3},
    {155931, 1.3f, 0.7f, 2.5f, 2},
};
// Static because a glow keeps only the pointer to its path and reads it on each paint, long after
// SkillProgressNewGlow has returned. All controls share the buffers, which is harmless as each one
// is rewritten with the same file's path.
wchar_t s_skillProgressGlowPaths[3][3];

// The instances of the control and of its glows: freed on destroy; the
// class messages and messages before the create have none.
void SkillProgressFree(const FrameMsgHdr* hdr) {
    // No destructor is run before the memory is freed, so the instance types must stay trivially
    // destructible. Clearing the slot makes later messages take the path for a missing instance.
    if (hdr->param && *hdr->param) {
        MemFree(*hdr->param);
        *hdr->param = nullptr;
    }
}

bool SkillProgressHasInstance(const FrameMsgHdr* hdr) {
    return hdr->frameId && hdr->param && *hdr->param;
}

SkillProgress* SkillProgressOf(const FrameMsgHdr* hdr) {
    ASSERT_TEXT(hdr->param && *hdr->param, "ptr");
    return static_cast<SkillProgress*>(*hdr->param);
}

// Carries an integer in the pointer itself for messages that take their parameter as a value. The
// speed message differs: it gets the address of a float.
void* SkillProgressValue(uintptr_t value) {
    return reinterpret_cast<void*>(value);
}

// A child that is already being destroyed counts as missing, so callers never lay it out, message
// it or destroy it a second time. Returns 0 in both cases.
uint32_t SkillProgressChild(const SkillProgress* p, uint32_t code) {
    const uint32_t child = FrameGetChild(p->frameId, code);
    return child && !FrameIsDestroying(child) ? child : 0;
}

// A new glow (1, 2 or 3) in place of a running one.
void SkillProgressNewGlow(SkillProgress* p, uint32_t code) {
    if (const uint32_t old = SkillProgressChild(p, code))
        FrameDestroy(old);
    // The tables start at 0 and the glow codes at 1. Only codes 1 to 3 are valid here; the image
    // (0) and the bar (4) would index outside the tables.
    const auto& g = SKILL_PROGRESS_GLOWS[code - 1];
    wchar_t* path = s_skillProgressGlowPaths[code - 1];
    FileIdToPath(g.file, path);
    // This record is local; the glow copies it when it handles its create message.
    SkillProgressGlowParams params = {path, 16, 16, 8, 4, 8, 4, g.fadeIn, g.peak, g.fadeOut};
    const uint32_t glow = FrameCreate(p->frameId, FRAME_STYLE_PARENT_LAYOUT, code, GmCtlSkProgressGlowProc, &params,
                                      nullptr);
    FrameSetLayer(glow, g.layer);
    // The new glow has no rectangle of its own until SkillProgressLayout puts it over the image.
    FrameInvalidateLayout(p->frameId);
}

void SkillProgressBarMsg(SkillProgress* p, uint32_t msg, void* param) {
    if (const uint32_t bar = SkillProgressChild(p, GM_CTL_SKILL_PROGRESS_CHILD_BAR))
        FrameSendMessage(bar, msg, param, nullptr);
}

void SkillProgressStop(SkillProgress* p, uint32_t styles) {
    // Glows lie over the image, so the style without an image gets only the change of skin and the
    // flash of the bar.
    if (!(styles & GM_CTL_SKILL_PROGRESS_STYLE_NO_IMAGE))
        SkillProgressNewGlow(p, GM_CTL_SKILL_PROGRESS_CHILD_STOP_GLOW);
    SkillProgressBarMsg(p, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, SkillProgressValue(SKILL_PROGRESS_SKIN_STOPPED));
    SkillProgressBarMsg(p, UI_CTL_PROGRESS_ACTION_MSG_FLASH_OTHER, nullptr);
}

// Places the children by hand, since they are created with the parent layout style. The image is a
// square of side s at the left, touching the y = height edge. In the narrow form the bar may lie
// outside the control's own rectangle.
void SkillProgressLayout(SkillProgress* p, uint32_t styles, float width, float height) {
    const bool wide = width >= SKILL_PROGRESS_WIDE * height;
    const uint32_t image = SkillProgressChild(p, GM_CTL_SKILL_PROGRESS_CHILD_IMAGE);
    // Stays 0 without an image, so in the wide form the bar then starts at x = 0 and takes the
    // full width.
    float s = 0;
    if (!(styles & GM_CTL_SKILL_PROGRESS_STYLE_NO_IMAGE)) {
        ASSERT_TEXT(image, "iconFrameId");
        s = std::min(width, height);
        FrameSetRect(image, {0, height - s}, {s, s});
    }
    const uint32_t bar = SkillProgressChild(p, GM_CTL_SKILL_PROGRESS_CHILD_BAR);
    // Without a bar the glows and the tip keep their previous placement, as both steps come after
    // this return.
    if (!bar)
        return;
    const float b = FrameMeasure(bar, {0, 0}).height;
    FramePoint barPos;
    if (wide) {
        // The bar keeps its measured height unless the control is lower, and is centred. For 200
        // by 40 with a bar height of 16, the image takes 40 by 40 and the bar sits at (40, 12)
        // with size 160 by 16.
        const float h = std::min(height, b);
        barPos = {s, height / 2 - h / 2};
        FrameSetRect(bar, barPos, {width - s, h});
    } else {
        // In the upper half of the screen the bar starts at the y = height edge, otherwise it ends
        // where the image begins. For 50 by 60 with a bar height of 12, s is 50 and the image
        // starts at y = 10, so the bar starts at 60 or at 10 - 12 = -2.
        barPos = {0, p->upperHalf ? height : height - s - b};
        FrameSetRect(bar, barPos, {s, b});
    }
    // Relies on the glow codes being consecutive.
    for (uint32_t code = GM_CTL_SKILL_PROGRESS_CHILD_STOP_GLOW; code <= GM_CTL_SKILL_PROGRESS_CHILD_FINISH_GLOW_2; ++code)
        if (const uint32_t glow = SkillProgressChild(p, code))
            FrameSetRect(glow, {0, height - s}, {s, s});
    if (!(styles & GM_CTL_SKILL_PROGRESS_STYLE_NO_IMAGE)) {
        // The bar's position relative to the image's corner, moved on by the bar's height in the
        // upper half so that the tip clears the bar. In the 50 by 60 example y is 60 - 10 + 12 =
        // 62 in the upper half and -2 - 10 = -12 otherwise.
        const FramePoint offset = {barPos.x - 0, barPos.y - (height - s) + (p->upperHalf ? b : 0)};
        FrameSetTipPlacement(image, 3, p->upperHalf ? 3 : 10, offset);
    }
}

}  // namespace

uint32_t SkillProgressMaximum(float seconds) {
    // Written as a negated comparison so that NaN is caught along with zero and negative values.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return 0;
    // Rounding up gives any positive time at least one unit: 0.0005 seconds gives 1 and 1.5
    // seconds give 1500.
    const double units = std::ceil((double)seconds * SKILL_PROGRESS_UNITS_PER_SECOND);
    // The limit is applied before the cast, because converting a double that doesn't fit into
    // uint32_t is undefined. 5000 seconds would be 5000000 units and become 4194303.
    return (uint32_t)std::min(units, (double)SKILL_PROGRESS_MAX_UNITS);
}

int GmCtlSkProgressProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // Create and destroy are handled before the instance check, as the first makes the instance
    // and the second releases it. The messages in the second switch can rely on having one.
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        // Built in memory from MEM_ALLOC, which SkillProgressFree hands back to MemFree, so the
        // two must change together.
        auto* p = new (MEM_ALLOC(sizeof(SkillProgress), 0)) SkillProgress{hdr->frameId, 0, 0};
        *hdr->param = p;
        FrameSetMouseFlags(hdr->frameId, 0, SKILL_PROGRESS_ALL_MOUSE_FLAGS);
        if (!(hdr->styles & GM_CTL_SKILL_PROGRESS_STYLE_NO_IMAGE)) {
            const uint32_t image = FrameCreate(hdr->frameId, FRAME_STYLE_PARENT_LAYOUT,
                                               GM_CTL_SKILL_PROGRESS_CHILD_IMAGE, GmCtlSkImageProc, nullptr, nullptr);
            FrameSetLayer(image, 1);
        }
        const uint32_t bar = FrameCreate(hdr->frameId, FRAME_STYLE_PARENT_LAYOUT, GM_CTL_SKILL_PROGRESS_CHILD_BAR,
                                         UiCtlProgressActionProc, nullptr, nullptr);
        // The bar is the lowest child, the image is on layer 1 and the glows are on 2 to 4 above
        // it.
        FrameSetLayer(bar, 0);
        FrameSetMouseFlags(bar, 0, SKILL_PROGRESS_ALL_MOUSE_FLAGS);
        FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, SkillProgressValue(SKILL_PROGRESS_SKIN_RUNNING),
                         nullptr);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        SkillProgressFree(hdr);
        return 0;
    default:
        break;
    }
    if (!SkillProgressHasInstance(hdr))
        return FrameDefProc(hdr, param, out);
    SkillProgress* p = SkillProgressOf(hdr);
    switch (hdr->msgId) {
    case GM_CTL_SKILL_PROGRESS_MSG_STOP:
        SkillProgressStop(p, hdr->styles);
        return 1;
    case GM_CTL_SKILL_PROGRESS_MSG_STOP_FULL:
        SkillProgressStop(p, hdr->styles);
        // A maximum and a current value of 1 fill the bar whatever its earlier range was. The next
        // start message sets a new range.
        SkillProgressBarMsg(p, CTL_PROGRESS_MSG_SET_MAX, SkillProgressValue(1));
        SkillProgressBarMsg(p, CTL_PROGRESS_MSG_SET_CURRENT, SkillProgressValue(1));
        return 1;
    case GM_CTL_SKILL_PROGRESS_MSG_FINISH: {
        float stopped = 0;
        // Stops the filling first, so that the bar holds its position while the finish skin and
        // the flash play.
        SkillProgressBarMsg(p, CTL_PROGRESS_MSG_SET_SPEED, &stopped);
        if (!(hdr->styles & GM_CTL_SKILL_PROGRESS_STYLE_NO_IMAGE)) {
            // Both finish glows start together: one peaks after 0.2 seconds and is soon gone, the
            // other rises over 1.3 seconds and lingers.
            SkillProgressNewGlow(p, GM_CTL_SKILL_PROGRESS_CHILD_FINISH_GLOW);
            SkillProgressNewGlow(p, GM_CTL_SKILL_PROGRESS_CHILD_FINISH_GLOW_2);
        }
        SkillProgressBarMsg(p, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, SkillProgressValue(SKILL_PROGRESS_SKIN_FINISHED));
        SkillProgressBarMsg(p, UI_CTL_PROGRESS_ACTION_MSG_FLASH, nullptr);
        return 1;
    }
    case GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL:
        ASSERT_TEXT(out, "skillId");
        *static_cast<uint32_t*>(out) = p->skillId;
        return 1;
    case GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL: {
        // The id travels as the pointer's value and is not dereferenced.
        const uint32_t skillId = (uint32_t)reinterpret_cast<uintptr_t>(param);
        ASSERT_TEXT(skillId < CONST_SKILLS, "skillId < SKILLS");
        // Setting the same skill again leaves image, tip and caption alone. That includes setting
        // 0 on a new control.
        if (skillId == p->skillId)
            return 1;
        if (!(hdr->styles & GM_CTL_SKILL_PROGRESS_STYLE_NO_IMAGE)) {
            const uint32_t image = SkillProgressChild(p, GM_CTL_SKILL_PROGRESS_CHILD_IMAGE);
            ASSERT_TEXT(image, "iconFrameId");
            FrameSendMessage(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, param, nullptr);
            // The whole rank range of the skill; an empty progress has no tip.
            if (skillId) {
                const TipSkillMsgCreate tip = {skillId, 0, GM_TIP_SKILL_POWER_RANGE, 0, 0};
                FrameSetTip(image, 0, ISkillImageWorld()->skillTipProc, &tip, sizeof(tip));
            } else {
                FrameClearTip(image);
            }
        }
        // Skill 0 sends a null caption instead of looking up a name.
        const wchar_t* name = skillId ? ISkillImageWorld()->encodeTextId(ConstSkillGet(skillId)->nameText) : nullptr;
        SkillProgressBarMsg(p, CTL_PROGRESS_MSG_SET_CAPTION, const_cast<wchar_t*>(name));
        p->skillId = skillId;
        return 1;
    }
    case GM_CTL_SKILL_PROGRESS_MSG_START: {
        ASSERT_TEXT(param, "seconds");
        // The range is in units of a millisecond and the bar runs at 1000 units a second, so 1.5
        // seconds give a range of 1500 that fills in 1.5 seconds.
        const uint32_t maximum = SkillProgressMaximum(*static_cast<const float*>(param));
        float rate = SKILL_PROGRESS_UNITS_PER_SECOND;
        SkillProgressBarMsg(p, CTL_PROGRESS_MSG_SET_MAX, SkillProgressValue(maximum));
        // The null parameter is the value 0, which restarts the bar from empty.
        SkillProgressBarMsg(p, CTL_PROGRESS_MSG_SET_CURRENT, nullptr);
        SkillProgressBarMsg(p, CTL_PROGRESS_MSG_SET_SPEED, &rate);
        SkillProgressBarMsg(p, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, SkillProgressValue(SKILL_PROGRESS_SKIN_RUNNING));
        return 1;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // The original param and out are passed on, so the parent can answer the press through
        // out.
        if (notify->notifyId == FRAME_NOTIFY_MOUSE_DOWN) {
            FrameNotifyParent(hdr->frameId, SKILL_PROGRESS_NOTIFY_CLICK, notify->param, notify->out);
            return 1;
        }
        if (notify->notifyId == FRAME_NOTIFY_EX && notify->childCode == GM_CTL_SKILL_PROGRESS_CHILD_BAR) {
            FrameNotifyParent(hdr->frameId, FRAME_NOTIFY_EX, nullptr, nullptr);
            return 1;
        }
        break;
    }
    case FRAME_MSG_PLACED: {
        const auto* placed = static_cast<const FrameMsgPlaced*>(param);
        const FramePoint centre = {placed->x + placed->width / 2, placed->y + placed->height / 2};
        // The placed rectangle is mapped from the parent's frame, not from the control's own.
        const FramePoint onRoot = FrameMapPoint(FrameGetParent(hdr->frameId), centre, 1);
        // On a screen 1080 high, a centre at y = 300 gives 1, because 540 is greater than 300.
        const uint32_t upperHalf = FrameGetScreenSize().height / 2 > onRoot.y ? 1 : 0;
        // A new layout is requested only when the half changes, so moving the control within one
        // half doesn't cause one each time. The message still goes on to the default handler.
        if (upperHalf != p->upperHalf) {
            p->upperHalf = upperHalf;
            FrameInvalidateLayout(hdr->frameId);
        }
        break;
    }
    case FRAME_MSG_LAYOUT: {
        const auto* layout = static_cast<const FrameMsgLayout*>(param);
        SkillProgressLayout(p, hdr->styles, layout->clientWidth, layout->clientHeight);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

namespace {

struct SkillProgressGlow {
    uint32_t frameId;
    // A copy of the create record, but the path inside is still the caller's pointer and must
    // outlive the glow.
    SkillProgressGlowParams params;
};

}  // namespace

int GmCtlSkProgressGlowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        // For the create message param points to the create pointer, so it takes two steps to
        // reach the record.
        const auto* params = param ? *static_cast<const SkillProgressGlowParams* const*>(param) : nullptr;
        ASSERT_TEXT(params, "msg.createParam");
        ASSERT_TEXT(params->artworkStaticFilename, "createParam.artworkStaticFilename");
        ASSERT_TEXT(!*hdr->param, "!*hdr.param");
        auto* glow = new (MEM_ALLOC(sizeof(SkillProgressGlow), 0)) SkillProgressGlow{hdr->frameId, *params};
        *hdr->param = glow;
        FrameSetMouseFlags(hdr->frameId, 0, SKILL_PROGRESS_ALL_MOUSE_FLAGS);
        FrameFadeOpacity(hdr->frameId, 0, params->peakOpacity, params->fadeInSeconds, FRAME_FADE_FROM_SOURCE);
        // The timer runs as long as the fade-in, so the fade-out begins when the peak is due. With
        // an infinite fade-out no timer is set and the glow stays until something else destroys
        // it.
        if (!std::isinf(params->fadeOutSeconds))
            FrameSetTimer(hdr->frameId, 0, params->fadeInSeconds);
        return 0;
    }
    case FRAME_MSG_DESTROY:
        SkillProgressFree(hdr);
        return 0;
    default:
        break;
    }
    if (!SkillProgressHasInstance(hdr))
        return FrameDefProc(hdr, param, out);
    auto* glow = static_cast<SkillProgressGlow*>(*hdr->param);
    switch (hdr->msgId) {
    case FRAME_MSG_TIMER:
        // Starts from the current opacity, not from the peak, so the glow doesn't jump if the
        // fade-in isn't quite complete when the timer fires.
        FrameFadeOpacity(hdr->frameId, FrameGetOpacity(hdr->frameId), 0, glow->params.fadeOutSeconds,
                         FRAME_FADE_DESTROY);
        return 1;
    case FRAME_MSG_PAINT: {
        const auto* paint = static_cast<const FrameMsgPaint*>(param);
        // The art is added only in the pass that includes the glow's layer; the default handler
        // runs for every paint message.
        if (paint->layers & (1u << SKILL_PROGRESS_GLOW_LAYER)) {
            const SkillProgressGlowParams& g = glow->params;
            FrameAddArtNineSlice(hdr->frameId, paint->clientRect, {g.x0, g.y0, g.x1, g.y1}, g.artworkStaticFilename,
                                 {g.artWidth, g.artHeight}, 4, 0, SKILL_PROGRESS_GLOW_LAYER, nullptr);
        }
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
