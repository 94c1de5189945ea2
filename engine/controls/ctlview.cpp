// Scrolling view.
//
// Children: the clip frame (code 0) holding the page (its child 0), the
// header (1), the horizontal (2) and the vertical (3) scroll bar. The clip
// frame's child offset is the scroll offset: (-horizontal position,
// +vertical position), since a vertical position counts down from the
// page's top and y grows upward.
#include <algorithm>
#include <cmath>

#include "base/os/oserr.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlinstance.h"

namespace {

// Added to the styles of the clip frame, the page and the header, whatever the caller's descriptor
// asks for. The bars are created with BAR_STYLES instead.
constexpr uint32_t CHILD_STYLES = 0x300;
constexpr uint32_t BAR_STYLES = 0x100;
constexpr int32_t DEFAULT_STEP = 32;
constexpr float BAR_GAP = 4;
// A page this much larger than the view still fits.
constexpr float FIT_TOLERANCE = 0.1f;

constexpr uint32_t PLACE_TOP_FULL = 0x130;     // TOP, FILL_H, ADVANCE_V
constexpr uint32_t PLACE_BOTTOM_FULL = 0x121;  // BOTTOM, FILL_H, ADVANCE_V
constexpr uint32_t PLACE_LEFT_FULL = 0xc4;     // LEFT, FILL_V, ADVANCE_H
constexpr uint32_t PLACE_RIGHT_FULL = 0xc8;    // RIGHT, FILL_V, ADVANCE_H
constexpr uint32_t PLACE_FILL = 0x60;          // FILL_H, FILL_V

// Masks that answer whether an axis may scroll at all. Which of the two edges is set only decides
// where the bar goes.
constexpr uint32_t SCROLL_V = CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ON_RIGHT;
constexpr uint32_t SCROLL_H = CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ON_TOP;

// State kept per view from OnCreate until FRAME_MSG_DESTROY. Scroll positions are not here: they
// live in the bars, and an axis without a bar counts as position 0.
struct ViewInstance {
    // Distance of one line step or wheel turn, and also the overlap kept between two page steps.
    int32_t step = DEFAULT_STEP;
    uint32_t frame = 0;
    // 0 hides the bars without destroying them, so their ranges and positions stay in force; only
    // the layout reads it.
    int32_t barsShown = 1;
    // Starts empty, so the first layout of a page with any size reports a resize from {0, 0}.
    FrameSize pageSize = {0, 0};  // as placed by the last layout
};

ViewInstance* CtlViewInstance(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<ViewInstance>(hdr);
}

// Integers travel inside the message's pointer parameter. Going through intptr_t keeps the sign,
// so a position of -5 comes back from ToInt as -5.
void* FromInt(int64_t value) {
    return reinterpret_cast<void*>((intptr_t)value);
}
int32_t ToInt(const void* value) {
    return (int32_t)reinterpret_cast<intptr_t>(value);
}

uint32_t Clip(uint32_t view) {
    return FrameGetChild(view, CTL_VIEW_CHILD_CLIP);
}
uint32_t Page(uint32_t view) {
    const uint32_t clip = Clip(view);
    return clip ? FrameGetChild(clip, 0) : 0;
}
uint32_t Header(uint32_t view) {
    return FrameGetChild(view, CTL_VIEW_CHILD_HEADER);
}
uint32_t CtlViewBar(uint32_t view, uint32_t code) {
    return FrameGetChild(view, code);
}

// A missing bar yields all zeros, which callers see as an axis that does not scroll. The scroll
// bar answers the button queries: "checked" carries its page size and "pushed" its position.
CtlViewScrollData ScrollData(uint32_t bar) {
    CtlViewScrollData data = {0, 0, 0, 0};
    if (!bar)
        return data;
    CtlScrollRange range = {0, 0};
    CtlScrollGetRange(&range, bar);
    data.pageSize = CtlBtnIsChecked(bar);
    data.rangeMin = range.min;
    data.rangeMax = range.max;
    data.pos = (int32_t)CtlBtnIsPushed(bar);
    return data;
}

int32_t BarPos(uint32_t bar) {
    return bar ? (int32_t)CtlBtnIsPushed(bar) : 0;
}

// The clip frame's child offset from the bars' positions.
void ApplyOffset(uint32_t view) {
    const uint32_t clip = Clip(view);
    if (!clip)
        return;
    const float h = (float)BarPos(CtlViewBar(view, CTL_VIEW_CHILD_SCROLL_H));
    const float v = (float)BarPos(CtlViewBar(view, CTL_VIEW_CHILD_SCROLL_V));
    // With a view of 100 whose top is at 200, a vertical position of 50 gives an offset of +50 and
    // puts the page's top at 250.
    FrameSetChildOffset(clip, {-h, v});
}

// The request is dropped when the axis has no bar. The offset is taken from the bar afterwards,
// not from `pos`, because the bar limits it: 1000 on a page of 300 in a view of 100 becomes 201.
void SetBarPos(uint32_t view, uint32_t code, int32_t pos) {
    const uint32_t bar = CtlViewBar(view, code);
    if (!bar || BarPos(bar) == pos)
        return;
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_POS, FromInt(pos), nullptr);
    ApplyOffset(view);
}

// The distance is relative, positive towards the page's end. The page is not moved here;
// ApplyOffset runs when the bar reports a position to OnBarNotify.
void SmoothScroll(uint32_t bar, int64_t distance) {
    FrameSendMessage(bar, CTL_SCROLL_MSG_SCROLL_SMOOTH, FromInt((int32_t)distance), nullptr);
}

// The clip frame hands its children's notifications on to the view.
int ClipProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId >= FRAME_NOTIFY_EX) {
            FrameNotifyParent(hdr->frameId, notify->notifyId, notify->param, notify->out);
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

// Replaces the page. The clip frame must already exist, and the new page has no place until the
// layout requested at the end has run.
void MakePage(uint32_t view, const CtlViewFrameDesc& desc) {
    const uint32_t clip = Clip(view);
    // The first child is looked up again on each turn because the previous one has just been
    // destroyed. The clip must be empty before the create, since Page() takes its child 0.
    while (const uint32_t child = FrameGetRelative(clip, FRAME_REL_FIRST_CHILD, 0))
        FrameDestroy(child);
    FrameCreate(clip, desc.styles | CHILD_STYLES, 0, desc.proc, desc.createParam, nullptr);
    FrameInvalidateLayout(view);
}

// `page` may be null: the view then starts empty and can get its page later through
// CTL_VIEW_MSG_CREATE_PAGE.
void OnCreate(const FrameMsgHdr* hdr, const CtlViewFrameDesc* page) {
    const uint32_t id = hdr->frameId;
    ViewInstance* inst = CtlInstanceCreate<ViewInstance>(hdr);
    inst->frame = id;
    // Each axis has a single child code, hence one bar, so at most one of its two edges may be
    // chosen.
    ASSERT_TEXT(!(FrameTestStyles(id, CTL_VIEW_STYLE_SCROLL_ON_LEFT) &&
                  FrameTestStyles(id, CTL_VIEW_STYLE_SCROLL_ON_RIGHT)),
                "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_LEFT) && "
                "FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_RIGHT))");
    ASSERT_TEXT(!(FrameTestStyles(id, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) &&
                  FrameTestStyles(id, CTL_VIEW_STYLE_SCROLL_ON_TOP)),
                "!(FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM) && "
                "FrameTestStyles(m_frame, CTL_VIEW_STYLE_SCROLL_ON_TOP))");
    // Must come before MakePage, which finds the clip frame by its code.
    const uint32_t clip = FrameCreate(id, CHILD_STYLES, CTL_VIEW_CHILD_CLIP, ClipProc, nullptr, nullptr);
    FrameSetMouseFlags(clip, 0, 0xFF);
    if (page)
        MakePage(id, *page);
}

// Makes (or keeps) the bar of `code` and places it at an edge of *m.
void PlaceBar(uint32_t view, uint32_t code, uint32_t barStyles, FrameProc skin, int32_t shown, uint32_t place,
              uint32_t edge, FrameRect* m) {
    // An existing bar is kept so that its position survives a new layout. The skin is applied only
    // on creation, otherwise each layout would stack another subclass on the bar.
    uint32_t bar = CtlViewBar(view, code);
    if (!bar) {
        bar = FrameCreate(view, BAR_STYLES | barStyles, code, CtlScrollProc, nullptr, nullptr);
        if (skin)
            FrameSubclass(bar, skin, 0);
    }
    FrameShow(bar, shown);
    FrameMarginsPlace(bar, place, m, nullptr);
    FrameMarginsAdvance(BAR_GAP, edge, m);
}

// The position goes with the bar, so the next ApplyOffset puts that axis back to 0.
void DropBar(uint32_t view, uint32_t code) {
    if (const uint32_t bar = CtlViewBar(view, code))
        FrameDestroy(bar);
}

void SetupBar(uint32_t bar, float avail, float page) {
    if (!bar)
        return;
    // The range ends at the page's whole size, not at the page less the
    // view: the last position is one unit beyond where the page's end meets
    // the view's. Callers count on this range.
    const CtlScrollRange range = {0, (int32_t)std::ceil(page)};
    // Rounding up keeps a fractional end within the range: a page of 300.5 gives 0 to 301.
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, const_cast<CtlScrollRange*>(&range), nullptr);
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_PAGE_SIZE, FromInt((int64_t)std::lround(avail)), nullptr);
}

// Works in two passes: measure the page in the room without bars, choose the bars from that, then
// measure again if the bars changed the room. Without a page nothing is touched. Messages sent on
// the way can destroy the view, so callers must check the id afterwards.
void CtlViewLayout(uint32_t id, ViewInstance* inst, uint32_t styles, const FrameMsgLayout& layout) {
    const uint32_t page = Page(id);
    if (!page)
        return;
    const float width = layout.clientWidth, height = layout.clientHeight;
    FrameRect m = {0, 0, width, height};
    const uint32_t header = Header(id);
    // A hidden header takes no room, neither in this trial nor in the final placing.
    const bool headerShown = header && FrameIsShown(header);
    if (headerShown) {
        FrameSize occupied = {0, 0};
        // Trial only: it takes the header's room out of `m` to learn what is left for the page.
        // The header itself is placed after the bars.
        FrameMarginsMeasure(header, PLACE_TOP_FULL, &m, &occupied, nullptr);
    }
    const bool scrollV = (styles & SCROLL_V) != 0, scrollH = (styles & SCROLL_H) != 0;
    const FrameSize avail = {m.x1 - m.x0, m.y1 - m.y0};
    // An offer of 0 means no limit, so a scrollable axis reports the page's natural size while a
    // fixed axis has to work with the room there is.
    FrameSize pageSize = FrameMeasure(page, {scrollH ? 0 : avail.width, scrollV ? 0 : avail.height});

    const FrameSize oldPage = inst->pageSize;
    // Read before any bar is dropped or given a new range, because the resize notification has to
    // report the old state.
    const CtlViewScrollData oldH = ScrollData(CtlViewBar(id, CTL_VIEW_CHILD_SCROLL_H));
    const CtlViewScrollData oldV = ScrollData(CtlViewBar(id, CTL_VIEW_CHILD_SCROLL_V));
    m = {0, 0, width, height};
    FrameProc skin = nullptr;
    // The view asks itself, so a subclass can answer; CtlViewProc has no case for it and offers it
    // to the page. With no answer `skin` stays null and new bars keep their plain look.
    FrameSendMessage(id, CTL_VIEW_MSG_GET_SCROLL_PROC, nullptr, &skin);
    if (!FrameIsValid(id))
        return;

    const bool always = (styles & CTL_VIEW_STYLE_SCROLL_ALWAYS) != 0;
    // In a view 100 high a page of 100.1 still fits and one of 100.11 gets a bar. Both axes are
    // judged by the room before bars, so the room one bar takes does not bring in the other.
    if (scrollV && (always || pageSize.height > avail.height + FIT_TOLERANCE)) {
        const bool left = (styles & CTL_VIEW_STYLE_SCROLL_ON_LEFT) != 0;
        // Placed first, so the vertical bar gets the full height and the horizontal one only the
        // width left beside it.
        PlaceBar(id, CTL_VIEW_CHILD_SCROLL_V, 0, skin, inst->barsShown, left ? PLACE_LEFT_FULL : PLACE_RIGHT_FULL,
                 left ? FRAME_MARGINS_LEFT : FRAME_MARGINS_RIGHT, &m);
    } else {
        DropBar(id, CTL_VIEW_CHILD_SCROLL_V);
    }
    if (scrollH && (always || pageSize.width > avail.width + FIT_TOLERANCE)) {
        const bool top = (styles & CTL_VIEW_STYLE_SCROLL_ON_TOP) != 0;
        PlaceBar(id, CTL_VIEW_CHILD_SCROLL_H, CTL_SCROLL_STYLE_HORIZONTAL, skin, inst->barsShown,
                 top ? PLACE_TOP_FULL : PLACE_BOTTOM_FULL, top ? FRAME_MARGINS_TOP : FRAME_MARGINS_BOTTOM, &m);
    } else {
        DropBar(id, CTL_VIEW_CHILD_SCROLL_H);
    }
    // After the bars, so the header spans only the width beside a vertical bar and lies below a
    // horizontal bar at the top.
    if (headerShown)
        FrameMarginsPlace(header, PLACE_TOP_FULL, &m, nullptr);

    const uint32_t barH = CtlViewBar(id, CTL_VIEW_CHILD_SCROLL_H), barV = CtlViewBar(id, CTL_VIEW_CHILD_SCROLL_V);
    const FrameSize clipSize = {m.x1 - m.x0, m.y1 - m.y0};
    // With only a vertical bar in a view of 200 by 100, the first offer was {200, 0} and this one
    // is {184, 0}. A page that wraps its content can become higher here, so the bars are set up
    // from this second size.
    if (clipSize.width != avail.width || clipSize.height != avail.height)
        pageSize = FrameMeasure(page, {barH ? 0 : clipSize.width, barV ? 0 : clipSize.height});
    SetupBar(barV, clipSize.height, pageSize.height);
    SetupBar(barH, clipSize.width, pageSize.width);

    FrameMarginsPlace(Clip(id), PLACE_FILL, &m, nullptr);
    // A page narrower than the clip moves right by the spare width when aligned right; otherwise
    // it starts at the left edge.
    const float x = (styles & CTL_VIEW_STYLE_ALIGN_RIGHT) && pageSize.width < clipSize.width
                        ? clipSize.width - pageSize.width
                        : 0;
    // y is the page's bottom edge. Aligning the tops gives 100 - 40 = 60 for a short page and 100
    // - 300 = -200 for a tall one, so position 0 shows the page's top.
    const float y = (styles & CTL_VIEW_STYLE_ALIGN_BOTTOM) && pageSize.height < clipSize.height
                        ? 0
                        : clipSize.height - pageSize.height;
    FrameSetRect(page, {x, y}, pageSize);

    // Needs the bars' new ranges in place, since setting them may have changed a position.
    ApplyOffset(id);
    // The view takes the wheel only while a bar can be seen; otherwise the wheel goes to the frame
    // below.
    const bool barShown = inst->barsShown && (barH || barV);
    if (barShown)
        FrameSetMouseFlags(id, FRAME_MOUSE_WHEEL, 0);
    else
        FrameSetMouseFlags(id, 0, FRAME_MOUSE_WHEEL);
    // Stored before the parent is told: its handler may change or destroy the view, so `inst` is
    // not used after the notification.
    inst->pageSize = pageSize;
    if (pageSize.width != oldPage.width || pageSize.height != oldPage.height) {
        CtlViewPageResized resized = {oldPage, oldH, oldV, pageSize, ScrollData(barH), ScrollData(barV)};
        FrameNotifyParent(id, CTL_VIEW_NOTIFY_PAGE_RESIZED, &resized, nullptr);
    }
}

// Turns what a bar reports into scrolling. Steps are started as smooth scrolls, while a reported
// position takes effect at once.
void OnBarNotify(uint32_t id, ViewInstance* inst, const FrameMsgNotify& notify) {
    const uint32_t bar = notify.frameId;
    const int64_t page = CtlBtnIsChecked(bar);
    switch (notify.notifyId) {
    case CTL_SCROLL_NOTIFY_LINE_INC:
        SmoothScroll(bar, inst->step);
        break;
    case CTL_SCROLL_NOTIFY_LINE_DEC:
        SmoothScroll(bar, -inst->step);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_INC:
        // One step shorter than the page (backwards for a page below a step).
        SmoothScroll(bar, page - inst->step);
        break;
    case CTL_SCROLL_NOTIFY_PAGE_DEC:
        // The mirror of the page step above: a page of 100 with a step of 32 gives -68.
        SmoothScroll(bar, inst->step - page);
        break;
    case CTL_SCROLL_NOTIFY_POSITION:
        // The position goes back to the bar first, because ApplyOffset reads it from there.
        FrameSendMessage(bar, CTL_SCROLL_MSG_SET_POS, notify.param, nullptr);
        ApplyOffset(id);
        break;
    default:
        break;
    }
}

// `rect` is in page coordinates, with y growing up from the page's bottom. An axis without a bar
// is skipped, and the bar chooses the least move that shows the span.
void ScrollToRect(uint32_t id, const FrameRect& rect) {
    ASSERT_TEXT(rect.x0 <= rect.x1 && rect.y0 <= rect.y1, "MathRectIsValid(data)");
    if (const uint32_t bar = CtlViewBar(id, CTL_VIEW_CHILD_SCROLL_H)) {
        // Rounded outwards so that the span covers fractional edges too.
        const CtlScrollSpan span = {(int32_t)std::floor(rect.x0), (int32_t)std::ceil(rect.x1)};
        FrameSendMessage(bar, CTL_SCROLL_MSG_SHOW_SPAN, const_cast<CtlScrollSpan*>(&span), nullptr);
    }
    // The message to the first bar can end in the view being destroyed.
    if (!FrameIsValid(id))
        return;
    if (const uint32_t bar = CtlViewBar(id, CTL_VIEW_CHILD_SCROLL_V)) {
        CtlScrollRange range = {0, 0};
        CtlScrollGetRange(&range, bar);
        // Turns y into units from the page's top, which swaps the ends: y from 500 to 550 on a
        // page of 1000 gives the span 450 to 500, and a view of 100 then moves down to 400.
        const CtlScrollSpan span = {range.max - (int32_t)std::ceil(rect.y1), range.max - (int32_t)std::floor(rect.y0)};
        FrameSendMessage(bar, CTL_SCROLL_MSG_SHOW_SPAN, const_cast<CtlScrollSpan*>(&span), nullptr);
    }
}

}  // namespace

// Cases that return 1 have dealt with the message. Those that break go on to the end, where
// messages from FRAME_MSG_EX up are offered to the page before the default handling.
int CtlViewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        // The create message carries the address of the creation parameter, hence the extra level
        // of pointer. The parameter itself may be null.
        OnCreate(hdr, *static_cast<const CtlViewFrameDesc* const*>(param));
        break;
    case FRAME_MSG_DESTROY:
        CtlInstanceDestroy<ViewInstance>(hdr);
        break;
    case FRAME_MSG_LAYOUT:
        CtlViewLayout(id, CtlViewInstance(hdr), hdr->styles, *static_cast<const FrameMsgLayout*>(param));
        // The layout's callbacks may have destroyed the view, and the default handling must not
        // run on a dead frame.
        if (!FrameIsValid(id))
            return 1;
        break;
    case FRAME_MSG_MEASURE: {
        const uint32_t page = Page(id);
        if (!page)
            break;
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        FrameSize size = FrameMeasure(page, {measure->availWidth, measure->availHeight});
        // The view wants its page's size but no more than offered, and an offer of 0 sets no
        // limit. A page of 150 by 300 offered 200 by 100 gives 150 by 100.
        if (measure->availWidth > 0)
            size.width = std::min(size.width, measure->availWidth);
        if (measure->availHeight > 0)
            size.height = std::min(size.height, measure->availHeight);
        *measure->size = size;
        return 1;
    }
    case FRAME_MSG_MOUSE_WHEEL: {
        // Only the sign of the delta counts: -120 scrolls one step towards the end, whatever the
        // amount.
        const int32_t delta = (int32_t)static_cast<const FrameMsgMouse*>(param)->button;
        // The vertical bar has precedence; the wheel moves the horizontal one only when there is
        // no vertical bar.
        uint32_t bar = CtlViewBar(id, CTL_VIEW_CHILD_SCROLL_V);
        if (!bar)
            bar = CtlViewBar(id, CTL_VIEW_CHILD_SCROLL_H);
        if (bar) {
            const int32_t step = CtlViewInstance(hdr)->step;
            SmoothScroll(bar, delta <= 0 ? step : -step);
        }
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId < FRAME_NOTIFY_EX)
            break;
        // Second hop of a page's notification: the view's parent sees it as coming from the view.
        if (notify->childCode == CTL_VIEW_CHILD_CLIP) {
            FrameNotifyParent(id, notify->notifyId, notify->param, notify->out);
            return 1;
        }
        if (notify->childCode == CTL_VIEW_CHILD_SCROLL_H || notify->childCode == CTL_VIEW_CHILD_SCROLL_V) {
            OnBarNotify(id, CtlViewInstance(hdr), *notify);
            return 1;
        }
        return 1;  // the header's stay here
    }
    case CTL_VIEW_MSG_SHOW_HEADER: {
        const uint32_t header = Header(id);
        ASSERT_TEXT(header, "headerId");
        if (header)
            FrameShow(header, param ? 1 : 0);
        // Showing or hiding the header changes the page's room.
        FrameInvalidateLayout(id);
        return 1;
    }
    case CTL_VIEW_MSG_SET_SCROLL_POS_V:
        SetBarPos(id, CTL_VIEW_CHILD_SCROLL_V, ToInt(param));
        return 1;
    case CTL_VIEW_MSG_SET_SCROLL_POS_H:
        SetBarPos(id, CTL_VIEW_CHILD_SCROLL_H, ToInt(param));
        return 1;
    case CTL_VIEW_MSG_CREATE_PAGE:
        ASSERT_TEXT(param, "desc");
        MakePage(id, *static_cast<const CtlViewFrameDesc*>(param));
        return 1;
    case CTL_VIEW_MSG_SET_SCROLL_STEP:
        // Needs no new layout: the step is read afresh at each bar notification and wheel turn.
        CtlViewInstance(hdr)->step = ToInt(param);
        return 1;
    case CTL_VIEW_MSG_CREATE_HEADER: {
        ASSERT_TEXT(param, "desc");
        const auto* desc = static_cast<const CtlViewFrameDesc*>(param);
        // The old header goes first, so that its child code again names a single frame.
        if (const uint32_t old = Header(id))
            FrameDestroy(old);
        FrameCreate(id, desc->styles | CHILD_STYLES, CTL_VIEW_CHILD_HEADER, desc->proc, desc->createParam, nullptr);
        FrameInvalidateLayout(id);
        return 1;
    }
    case CTL_VIEW_MSG_SCROLL_TO_RECT:
        ASSERT_TEXT(param, "data");
        ScrollToRect(id, *static_cast<const FrameRect*>(param));
        return 1;
    case CTL_VIEW_MSG_SHOW_SCROLL_BARS:
        // Takes effect in the layout requested below, which shows or hides the bars and updates
        // the wheel flag to match.
        CtlViewInstance(hdr)->barsShown = param ? 1 : 0;
        FrameInvalidateLayout(id);
        return 1;
    case CTL_VIEW_MSG_GET_SCROLL_DATA_V:
        ASSERT_TEXT(out, "scrollData");
        *static_cast<CtlViewScrollData*>(out) = ScrollData(CtlViewBar(id, CTL_VIEW_CHILD_SCROLL_V));
        return 1;
    case CTL_VIEW_MSG_GET_SCROLL_DATA_H:
        ASSERT_TEXT(out, "scrollData");
        *static_cast<CtlViewScrollData*>(out) = ScrollData(CtlViewBar(id, CTL_VIEW_CHILD_SCROLL_H));
        return 1;
    case CTL_VIEW_MSG_GET_PAGE:
        ASSERT_TEXT(out, "pageId");
        *static_cast<uint32_t*>(out) = Page(id);
        return 1;
    case CTL_VIEW_MSG_GET_HEADER:
        ASSERT_TEXT(out, "headerId");
        *static_cast<uint32_t*>(out) = Header(id);
        return 1;
    default:
        break;
    }
    // The page's own messages.
    if (hdr->msgId >= FRAME_MSG_EX && id) {
        if (const uint32_t page = Page(id)) {
            FrameSendMessage(page, hdr->msgId, param, out);
            // The page's handler may have destroyed the view along with itself.
            if (!FrameIsValid(id))
                return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

void CtlViewShowHeader(uint32_t frameId, bool show) {
    FrameSendMessage(frameId, CTL_VIEW_MSG_SHOW_HEADER, FromInt(show ? 1 : 0), nullptr);
}

void CtlViewSetScrollPosV(uint32_t frameId, int32_t pos) {
    FrameSendMessage(frameId, CTL_VIEW_MSG_SET_SCROLL_POS_V, FromInt(pos), nullptr);
}

void CtlViewCreatePage(uint32_t frameId, uint32_t styles, FrameProc proc, void* createParam) {
    // May live on the stack because the message is handled before FrameSendMessage returns.
    CtlViewFrameDesc desc = {styles, proc, createParam};
    FrameSendMessage(frameId, CTL_VIEW_MSG_CREATE_PAGE, &desc, nullptr);
}

void CtlViewSetScrollStep(uint32_t frameId, int32_t step) {
    FrameSendMessage(frameId, CTL_VIEW_MSG_SET_SCROLL_STEP, FromInt(step), nullptr);
}

void CtlViewSetScrollPosH(uint32_t frameId, int32_t pos) {
    FrameSendMessage(frameId, CTL_VIEW_MSG_SET_SCROLL_POS_H, FromInt(pos), nullptr);
}

void CtlViewCreateHeader(uint32_t frameId, uint32_t styles, FrameProc proc, void* createParam) {
    CtlViewFrameDesc desc = {styles, proc, createParam};
    FrameSendMessage(frameId, CTL_VIEW_MSG_CREATE_HEADER, &desc, nullptr);
}

void CtlViewScrollToRect(uint32_t frameId, const FrameRect& rect) {
    // The cast only fits the message's non-const parameter; ScrollToRect just reads the rectangle.
    FrameSendMessage(frameId, CTL_VIEW_MSG_SCROLL_TO_RECT, const_cast<FrameRect*>(&rect), nullptr);
}

void CtlViewShowScrollBars(uint32_t frameId, bool show) {
    FrameSendMessage(frameId, CTL_VIEW_MSG_SHOW_SCROLL_BARS, FromInt(show ? 1 : 0), nullptr);
}

// Gives all zeros while the vertical axis has no bar.
void CtlViewGetScrollDataV(uint32_t frameId, CtlViewScrollData* scrollData) {
    ASSERT_TEXT(scrollData, "scrollData");
    FrameSendMessage(frameId, CTL_VIEW_MSG_GET_SCROLL_DATA_V, nullptr, scrollData);
}

uint32_t CtlViewGetPage(uint32_t frameId) {
    // Stays 0 if nothing answers, the same value as for a view without a page.
    uint32_t page = 0;
    FrameSendMessage(frameId, CTL_VIEW_MSG_GET_PAGE, nullptr, &page);
    return page;
}

void CtlViewGetScrollDataH(uint32_t frameId, CtlViewScrollData* scrollData) {
    ASSERT_TEXT(scrollData, "scrollData");
    FrameSendMessage(frameId, CTL_VIEW_MSG_GET_SCROLL_DATA_H, nullptr, scrollData);
}

uint32_t CtlViewGetHeader(uint32_t frameId) {
    uint32_t header = 0;
    FrameSendMessage(frameId, CTL_VIEW_MSG_GET_HEADER, nullptr, &header);
    return header;
}
