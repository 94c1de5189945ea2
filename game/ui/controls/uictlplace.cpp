// The placement handle and the stat line.
#include "game/ui/controls/uictlplace.h"

#include <cmath>

#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/pref/prapi.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/controls/uictl_int.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/uiapi.h"

namespace {

// --- Placement handle -----------------------------------------------------------

struct Place {
    // 1 exactly while the frame is registered for FRAME_MSG_TICK. StartWaiting and StopWaiting
    // change flag and registration together, and the tick handler asserts it.
    uint32_t m_waitingForClientPosition;
    uint32_t targetCode;
    // The zone of the last nonclient message; FollowHandle reads it to decide which edges of the
    // target stay put during a drag.
    uint32_t zone;
    uint32_t frameId;
    uint32_t pref;
    // Read once at creation and not updated by later moves, so it keeps the placement the handle
    // started from.
    PrefWindowRecord record;
};

constexpr uint32_t COLOR_FOCUS = 0xffffff00;
constexpr uint32_t COLOR_NORMAL = 0xffffffff;
constexpr uint32_t COLOR_IDLE = 0xffc8c8c8;

enum : uint32_t {
    KEY_DOWN_ARROW = 28,
    KEY_LEFT_ARROW = 29,
    KEY_RIGHT_ARROW = 30,
    KEY_UP_ARROW = 31,
};

// Null before creation has stored the state and after destruction has cleared it, which is why the
// message cases test self.
Place* PlaceOf(const FrameMsgHdr* hdr) {
    return hdr->param ? static_cast<Place*>(*hdr->param) : nullptr;
}

// The target is a sibling, found by its code under the same parent. It is looked up anew on each
// use and no id is kept, so it may appear or vanish while the handle lives; callers check for 0.
uint32_t Target(const Place& self) {
    return FrameGetChild(FrameGetParent(self.frameId), self.targetCode);
}

void StartWaiting(Place& self) {
    // The flag is tested first, so repeated calls leave a single registration.
    if (!self.m_waitingForClientPosition)
        FrameRegisterBroadcast(self.frameId, FRAME_MSG_TICK);
    self.m_waitingForClientPosition = 1;
}

void StopWaiting(Place& self) {
    if (self.m_waitingForClientPosition)
        FrameUnregisterBroadcast(self.frameId, FRAME_MSG_TICK);
    self.m_waitingForClientPosition = 0;
}

void SetAnchored(uint32_t frameId, FramePoint pos, FrameSize size, FrameSize parentSize) {
    FrameSetAnchoredRect(frameId, pos, size, UiChooseAnchor(pos, size, parentSize, true));
}

void PlaceOverTarget(Place& self) {
    const uint32_t target = Target(self);
    FramePoint pos = {};
    FrameSize size = {};
    FrameSize parentSize = {};
    if (target)
        FrameGetPlacement(target, &pos, &size, &parentSize, nullptr);
    // A target that is absent or still 0 x 0 has not been laid out, so the handle waits and tries
    // again at each tick. One nonzero side is enough: 120 x 0 is accepted.
    if (target && (size.width > 0 || size.height > 0)) {
        SetAnchored(self.frameId, pos, size, parentSize);
        // The flag drops only after the handle has moved. A placed message that arrives during
        // that move after a wait is thus ignored by FollowHandle.
        StopWaiting(self);
    } else {
        StartWaiting(self);
    }
}

void StorePlacement(const Place& self) {
    const uint32_t target = Target(self);
    if (!target)
        return;
    // The position is read back from the target and not from the handle, because the target's
    // measured size may differ from the handle's.
    FramePosition position = {};
    FrameGetPosition(target, &position);
    PrefWindowRecord record = {};
    PrefWindowFromPosition(self.pref, position, &record);
    PrefSetWindow(self.pref, record);
}

// Moves target and handle together by one pixel and stores the result with each key press. y grows
// upwards, so the down arrow subtracts. Other keys return before anything is looked up or stored.
void MoveByKey(Place& self, uint32_t key) {
    const float pixel = FrameGetPixelSize();
    FramePoint delta = {0, 0};
    switch (key) {
    case KEY_DOWN_ARROW: delta.y = -pixel; break;
    case KEY_LEFT_ARROW: delta.x = -pixel; break;
    case KEY_RIGHT_ARROW: delta.x = pixel; break;
    case KEY_UP_ARROW: delta.y = pixel; break;
    default: return;
    }
    const uint32_t target = Target(self);
    if (!target)
        return;
    FramePoint pos = {};
    FrameSize size = {};
    FrameSize parentSize = {};
    FrameGetPlacement(target, &pos, &size, &parentSize, nullptr);
    pos = {pos.x + delta.x, pos.y + delta.y};
    SetAnchored(target, pos, size, parentSize);
    SetAnchored(self.frameId, pos, size, parentSize);
    StorePlacement(self);
}

// The target follows the handle's new rectangle (a drag of a grip or the body).
void FollowHandle(Place& self, const FrameMsgPlaced& placed) {
    const uint32_t target = Target(self);
    // While waiting, the handle does not lie on the target yet, and its rectangle must not be
    // forced onto it.
    if (self.m_waitingForClientPosition || !target)
        return;
    // The target may settle on another size than the handle was dragged to. A side it measures as
    // zero or less takes the handle's.
    FrameSize size = FrameMeasure(target, {placed.width, placed.height});
    if (size.width <= 0)
        size.width = placed.width;
    if (size.height <= 0)
        size.height = placed.height;
    const uint32_t zone = self.zone;
    // The edge opposite the dragged grip stays fixed: zones 4, 7 and 11 are the left grips and
    // keep the right edge, 4, 5 and 8 are the top grips and keep the bottom. With x 100, width 200
    // and a measured width of 150, a left grip gives x = 150, so the right edge stays at 300;
    // otherwise x is 100.
    const bool alignRight = zone == 4 || zone == 7 || zone == 11;
    const bool alignBottom = zone == 4 || zone == 5 || zone == 8;
    const float x = alignRight ? placed.x + placed.width - size.width : placed.x;
    const float y = alignBottom ? placed.y : placed.y + placed.height - size.height;
    SetAnchored(target, {x, y}, size, {placed.parentWidth, placed.parentHeight});
    FrameInvalidateLayers(self.frameId, 0x1);
}

void AddOutline(uint32_t frameId, const FrameRect& rect, uint32_t color, uint32_t dash) {
    FrameRectModel model = {frameId, rect, {color}, dash, 0, nullptr};
    FrameAddRectModel(model);
}

void UiCtlPlacePaint(const Place& self, const FrameMsgPaint& paint) {
    const uint32_t target = Target(self);
    if (!target)
        return;
    FramePoint handlePos = {};
    FrameSize handleSize = {};
    FrameGetPlacement(self.frameId, &handlePos, &handleSize, nullptr, nullptr);
    FramePoint pos = {};
    FrameSize size = {};
    FrameGetPlacement(target, &pos, &size, nullptr, nullptr);
    const FrameRect& own = paint.frameRect;
    // Placement and paint coordinates differ, so the target is drawn at its distance from the
    // handle. With the handle at x 100, the target at 150 and own.x0 at 0, the outline starts at
    // 50.
    const FrameRect targetRect = {own.x0 + pos.x - handlePos.x, own.y0 + pos.y - handlePos.y,
                                  own.x0 + pos.x - handlePos.x + size.width, own.y0 + pos.y - handlePos.y + size.height};
    const bool focus = FrameHasFocus(self.frameId);
    // A pressed zone wins over the one under the pointer, so the colour holds when the pointer
    // slips off during a drag.
    const uint32_t zone = paint.clickElement ? paint.clickElement : paint.trackElement;
    const uint32_t color = focus ? COLOR_FOCUS : zone == 0 ? COLOR_IDLE : COLOR_NORMAL;
    if (paint.layers & 0x1) {
        AddOutline(self.frameId, targetRect, color, 0xffffffffu);
        const float dw = size.width - handleSize.width;
        const float dh = size.height - handleSize.height;
        // The handle gets its own dashed outline only when its size is clearly off the target's.
        // Differences of 6 and 6 give about 8.5 and draw it; 5 and 5 give about 7.1 and do not.
        if (std::sqrt(dw * dw + dh * dh) > 8)
            AddOutline(self.frameId, own, color, 0x0f0f0f0fu);
        if (focus) {
            // The grips are drawn only with focus, but the hit test answers for them regardless.
            for (uint32_t grip = 4; grip <= 11; ++grip)
                FrameAddLayerRect(self.frameId, 0, color, UiCtlPlaceGripRect(grip, own), 0, nullptr);
        }
    }
    if (paint.layers & 0x8) {
        if (const wchar_t* title = FrameGetTitle(target)) {
            const FrameRect rect = {own.x0 + 1, own.y0 + 1, own.x1 - 1, own.y1 - 1};
            FrameAddText(self.frameId, title, -1, rect, 0, -1, 64, {COLOR_FOCUS}, nullptr, nullptr, 3);
        }
    }
}

bool Inside(const FrameRect& r, float x, float y) {
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

int PlaceProc(const FrameMsgHdr* hdr, void* param, void* out) {
    Place* self = PlaceOf(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->styles |= FRAME_STYLE_POPUP;
        break;
    case FRAME_MSG_CREATE: {
        void* create = param ? *static_cast<void**>(param) : nullptr;
        ASSERT_TEXT(create, "msg.createParam");
        const auto& args = *static_cast<const UiCtlPlaceCreate*>(create);
        self = new Place{0, args.targetCode, 0, hdr->frameId, args.pref, {}};
        *hdr->param = self;
        PrefGetWindow(self->pref, &self->record);
        // The state is already stored in the frame's slot, so messages raised by this move can
        // find it.
        PlaceOverTarget(*self);
        FrameRegisterBroadcast(hdr->frameId, UI_MSG_PLACE_DESTROY);
        FrameRegisterBroadcast(hdr->frameId, UI_MSG_PLACE_SHOW);
        FrameRegisterBroadcast(hdr->frameId, PREF_MSG_WINDOW);
        break;
    }
    case FRAME_MSG_DESTROY:
        // The slot is cleared as well, so a message that still comes after this one, or
        // FrameDefProc below, sees null and not freed memory.
        delete self;
        *hdr->param = nullptr;
        self = nullptr;
        break;
    case FRAME_MSG_PAINT:
        if (self)
            UiCtlPlacePaint(*self, *static_cast<const FrameMsgPaint*>(param));
        break;
    case FRAME_MSG_HIT_TEST_FRAME: {
        const auto& test = *static_cast<const FrameMsgHitTest*>(param);
        const FrameRect own = {0, 0, test.width, test.height};
        int zone = Inside(own, test.x, test.y) ? (int)UI_CTL_PLACE_ZONE_BODY : 0;
        // Grips are centred on the edges and stick out of the rectangle, so they are tested even
        // when the body test has failed. The first match ends the loop: on a handle small enough
        // for grips to overlap, the lower number wins.
        for (uint32_t grip = 4; grip <= 11; ++grip) {
            if (Inside(UiCtlPlaceGripRect(grip, own), test.x, test.y)) {
                zone = (int)grip;
                break;
            }
        }
        *test.result = zone;
        return 1;
    }
    case FRAME_MSG_KEY_DOWN:
        if (self)
            MoveByKey(*self, static_cast<const FrameMsgKey*>(param)->key);
        break;
    case FRAME_MSG_FOCUS:
        FrameInvalidate(hdr->frameId);
        break;
    case FRAME_MSG_NONCLIENT:
        if (self) {
            const auto& nc = *static_cast<const FrameMsgNonclient*>(param);
            const uint32_t zone = nc.clickElement ? nc.clickElement : nc.trackElement;
            if (Target(*self) && zone != 0)
                FrameSetFocus(hdr->frameId);
            // Writes back the record from creation, which undoes later moves. The shown bit is
            // taken from the preference as it is now, so the window's visibility does not jump
            // back with its position.
            if ((nc.value & 0x1) && zone == UI_CTL_PLACE_ZONE_BODY) {
                PrefWindowRecord record = self->record;
                record.flags = (record.flags & ~PREF_WINDOW_SHOWN) | (PrefGetWindowShown(self->pref) & PREF_WINDOW_SHOWN);
                PrefSetWindow(self->pref, record);
            }
            self->zone = zone;
            FrameInvalidateLayers(hdr->frameId, 0x1);
        }
        break;
    case FRAME_MSG_PLACED:
        if (self)
            FollowHandle(*self, *static_cast<const FrameMsgPlaced*>(param));
        break;
    case FRAME_MSG_MOVE_END:
    case FRAME_MSG_SIZE_END:
        if (self) {
            // The handle snaps to the size the target really took before the target's position is
            // stored.
            PlaceOverTarget(*self);
            StorePlacement(*self);
        }
        break;
    case FRAME_MSG_TICK:
        if (self) {
            ASSERT_TEXT(self->m_waitingForClientPosition, "m_waitingForClientPosition");
            PlaceOverTarget(*self);
        }
        break;
    case UI_MSG_PLACE_DESTROY:
        // Destroying the frame frees self, so the case returns at once and does not go on to
        // FrameDefProc with a dead frame.
        FrameDestroy(hdr->frameId);
        return 1;
    case UI_MSG_PLACE_SHOW:
        FrameShow(hdr->frameId, param && *static_cast<const uint32_t*>(param) ? 1 : 0);
        break;
    case PREF_MSG_WINDOW: {
        const auto* msg = static_cast<const PrefMsgWindow*>(param);
        // Nothing moves here; the target is read again at the next tick, by which time it can have
        // taken its new place.
        if (self && msg && msg->pref == self->pref && !self->m_waitingForClientPosition)
            StartWaiting(*self);
        break;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// --- Stat line ---------------------------------------------------------------------

constexpr uint32_t STAT_NAME_STYLES = 0x80300;
constexpr uint32_t STAT_VALUE_STYLES = 0x300;
constexpr uint32_t STAT_VALUE_EXTRA_STYLES = 0xa4000;
constexpr uint32_t STAT_NAME_COLOR = 0xffffeab8;
constexpr uint32_t STAT_VALUE_COLOR = 0xfff0f0f0;
constexpr float STAT_VALUE_MIN_WIDTH = 23;
constexpr float STAT_GAP = 5;

// The highlight under a stat value: the toolkit's highlight with its bottom
// inset 2 smaller.
int StatHighlightProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The toolkit's highlight has to fill in the insets first, since the line below adjusts what
    // it wrote.
    const int result = UiCtlHighlightProc(hdr, param, out);
    if (hdr->msgId == FRAME_MSG_GET_INSETS && out)
        static_cast<FrameInsets*>(out)->bottom -= 2;
    return result;
}

// The margins are both input and output: each placed child takes its share and leaves the rest for
// the next call. An absent child leaves them untouched.
void StatPlace(uint32_t frameId, uint32_t code, uint32_t flags, FrameRect* margins) {
    const uint32_t child = FrameGetChild(frameId, code);
    if (!child)
        return;
    FrameMarginsParams params = {};
    FrameMarginsPlace(child, flags, margins, &params);
}

// Must go through the children in the same order and with the same flags as the layout case, value
// with 0x8a and then name with 0x86, or the measured size would not fit what is placed. The gap is
// added even if there is no value.
void StatMeasure(uint32_t frameId, const FrameMsgMeasure& measure) {
    FrameRect margins = {0, 0, measure.availWidth, measure.availHeight};
    FrameSize occupied = {0, 0};
    if (const uint32_t value = FrameGetChild(frameId, UI_CTL_STAT_CHILD_VALUE)) {
        FrameMarginsParams params = {};
        FrameMarginsMeasure(value, 0x8a, &margins, &occupied, &params);
    }
    occupied.width += STAT_GAP;
    if (const uint32_t name = FrameGetChild(frameId, UI_CTL_STAT_CHILD_NAME)) {
        FrameMarginsParams params = {};
        FrameMarginsMeasure(name, 0x86, &margins, &occupied, &params);
    }
    *measure.size = occupied;
}

}  // namespace

// Zones 4 to 7 are the corners clockwise from the top left, 8 to 11 the edge middles clockwise
// from the top; y1 is the top. Zone 8 of {0, 0, 200, 100} is centred on (100, 100). Other zones
// get the whole rectangle back.
FrameRect UiCtlPlaceGripRect(uint32_t zone, const FrameRect& r) {
    const float half = (float)UI_CTL_PLACE_GRIP_SIZE / 2;
    const float mx = (r.x0 + r.x1) / 2;
    const float my = (r.y0 + r.y1) / 2;
    FramePoint c = {};
    switch (zone) {
    case 4: c = {r.x0, r.y1}; break;
    case 5: c = {r.x1, r.y1}; break;
    case 6: c = {r.x1, r.y0}; break;
    case 7: c = {r.x0, r.y0}; break;
    case 8: c = {mx, r.y1}; break;
    case 9: c = {r.x1, my}; break;
    case 10: c = {mx, r.y0}; break;
    case 11: c = {r.x0, my}; break;
    default: return r;
    }
    return {c.x - half, c.y - half, c.x + half, c.y + half};
}

int UiCtlPlaceProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return PlaceProc(hdr, param, out);
}

int UiCtlStatValueProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = CtlTextProc;
        *info->styles |= STAT_VALUE_EXTRA_STYLES;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // The text control beneath has to be created before it can take a colour. The highlight is
        // put on afterwards as a subclass, so it sees messages first.
        const int result = FrameDefProc(hdr, param, out);
        const GrColor color = {STAT_VALUE_COLOR};
        CtlTextSetColor(hdr->frameId, &color);
        FrameSubclass(hdr->frameId, StatHighlightProc, 0);
        return result;
    }
    case FRAME_MSG_MEASURE: {
        const int result = FrameDefProc(hdr, param, out);
        const auto& measure = *static_cast<const FrameMsgMeasure*>(param);
        // Keeps short numbers from shrinking the box: a width of 8 becomes 23, while 40 stays.
        if (measure.size->width < STAT_VALUE_MIN_WIDTH)
            measure.size->width = STAT_VALUE_MIN_WIDTH;
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiCtlStatProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        const uint32_t name =
            FrameCreate(hdr->frameId, STAT_NAME_STYLES, UI_CTL_STAT_CHILD_NAME, CtlTextProc, nullptr, nullptr);
        const GrColor color = {STAT_NAME_COLOR};
        CtlTextSetColor(name, &color);
        FrameSetMouseFlags(name, 0, 0xffffffffu);
        const uint32_t value = FrameCreate(hdr->frameId, STAT_VALUE_STYLES, UI_CTL_STAT_CHILD_VALUE,
                                           UiCtlStatValueProc, nullptr, nullptr);
        FrameSetMouseFlags(value, 0, 0xffffffffu);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {0, 2, 0, 2};
        return 1;
    case FRAME_MSG_LAYOUT: {
        const auto& layout = *static_cast<const FrameMsgLayout*>(param);
        FrameRect margins = {0, 0, layout.clientWidth, layout.clientHeight};
        // The value is placed first and the name gets what is left, so a tight width costs the
        // name and not the number.
        StatPlace(hdr->frameId, UI_CTL_STAT_CHILD_VALUE, 0x8a, &margins);
        StatPlace(hdr->frameId, UI_CTL_STAT_CHILD_NAME, 0x86, &margins);
        return 1;
    }
    case FRAME_MSG_MEASURE:
        StatMeasure(hdr->frameId, *static_cast<const FrameMsgMeasure*>(param));
        return 1;
    case UI_CTL_STAT_MSG_NAME:
        ASSERT_TEXT(param, "codedName");
        CtlTextSetCodedText(FrameGetChild(hdr->frameId, UI_CTL_STAT_CHILD_NAME), static_cast<const wchar_t*>(param));
        return 1;
    case UI_CTL_STAT_MSG_VALUE:
        ASSERT_TEXT(param, "codedText");
        CtlTextSetCodedText(FrameGetChild(hdr->frameId, UI_CTL_STAT_CHILD_VALUE), static_cast<const wchar_t*>(param));
        return 1;
    case UI_CTL_STAT_MSG_NUMBER: {
        // The number travels in the low 32 bits of the pointer. Going through uint32_t drops the
        // upper half, and the signed cast restores the sign: 0xfffffffb is -5.
        const int32_t number = (int32_t)(uint32_t)reinterpret_cast<uintptr_t>(param);
        // The text gets the magnitude, worked out in unsigned arithmetic: -5 gives 5, and the
        // lowest int32_t gives 2147483648, where negating the signed value would overflow. Zero
        // takes the positive text.
        const CodedString* text =
            number < 0 ? TextEncode(UI_CTL_STAT_TEXT_NEGATIVE, {{TEXT_PARAM_NUM1, 0u - (uint32_t)number}})
                       : TextEncode(UI_CTL_STAT_TEXT_POSITIVE, {{TEXT_PARAM_NUM1, (uint32_t)number}});
        CtlTextSetCodedText(FrameGetChild(hdr->frameId, UI_CTL_STAT_CHILD_VALUE), text);
        return 1;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// --- Small skins ----------------------------------------------------------------------

namespace {

constexpr uint32_t ART_TITLE_STRIP = 134732;  // 256 x 32
constexpr uint32_t TITLE_STRIP_COLOR = 0xffdcdcdc;
constexpr uint32_t PLUS_BTN_STYLE = 0x20000;
constexpr float PLUS_BTN_EXTRA_WIDTH = 16;
constexpr int32_t KEY_TEXT_STYLE = 3;

}  // namespace

int UiCtlTitleStripProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_PAINT: {
        const auto& paint = *static_cast<const FrameMsgPaint*>(param);
        // The 3 added here and the 5 taken off below leave the art 2 inside the frame on either
        // side. From y1 - 20 to y1 + 12 it is 32 high, like the art, and rises 12 above the
        // frame's top.
        const FrameRect r = {paint.frameRect.x0 - 3, paint.frameRect.y0, paint.frameRect.x1 + 3, paint.frameRect.y1};
        if (paint.layers & 0x1)
            IUiCtlAddNineSlice(hdr->frameId, {r.x0 + 5, r.y1 - 20, r.x1 - 5, r.y1 + 12}, {16, 16, 16, 16},
                               ART_TITLE_STRIP, {256, 32}, 0, nullptr);
        if (paint.layers & 0x8) {
            if (const wchar_t* title = FrameGetTitle(hdr->frameId))
                FrameAddText(hdr->frameId, title, -1, {r.x0 + 32, r.y1 - 20, r.x1 - 32, r.y1}, 20, 1, 64,
                             {TITLE_STRIP_COLOR}, nullptr, nullptr, 3);
        }
        break;
    }
    // The 20 matches the band that the title text is drawn in, so the content stays clear of it.
    case FRAME_MSG_GET_INSETS:
        *static_cast<FrameInsets*>(out) = {0, 0, 0, 20};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiCtlPlusBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO: {
        // Styles and flags are added with |=, so bits set earlier remain, while the base procedure
        // is replaced. Messages not handled here then reach UiCtlBtnProc through FrameDefProc.
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = UiCtlBtnProc;
        *info->styles |= PLUS_BTN_STYLE;
        *info->baseFlags |= 0x1;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        // The button has to exist before its text can be set.
        const int result = FrameDefProc(hdr, param, out);
        CtlBtnSetText(hdr->frameId, L"+");
        return result;
    }
    case FRAME_MSG_MEASURE: {
        // The button writes its own size first and the extra is added to that: 20 becomes 36.
        // Adding before the call would let the button overwrite it.
        const int result = FrameDefProc(hdr, param, out);
        static_cast<const FrameMsgMeasure*>(param)->size->width += PLUS_BTN_EXTRA_WIDTH;
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

int UiCtlKeyTextProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<const FrameMsgClassInfo*>(param)->baseProc = CtlTextProc;
        return 0;
    case FRAME_MSG_CREATE: {
        // The text control is set up first and the style applied to the finished frame.
        const int result = FrameDefProc(hdr, param, out);
        FrameSetTextStyle(hdr->frameId, KEY_TEXT_STYLE);
        return result;
    }
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}
