#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "testsupport/vh_test.h"

namespace {

using namespace ctltest;

constexpr uint32_t PAGE_MSG_ECHO = 90;  // a message of the page's own: out = param + 1
constexpr uint32_t PAGE_NOTIFY = 9;

// The size the test page measures as (whatever is offered).
FrameSize s_pageSize = {0, 0};
std::vector<std::string> s_events;
std::vector<CtlViewPageResized> s_resized;

int PageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_MEASURE:
        *static_cast<const FrameMsgMeasure*>(param)->size = s_pageSize;
        return 1;
    case PAGE_MSG_ECHO:
        *static_cast<uint32_t*>(out) = (uint32_t)reinterpret_cast<uintptr_t>(param) + 1;
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

// Below the view: logs its children's notifications and the wheel.
int BelowProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId == CTL_VIEW_NOTIFY_PAGE_RESIZED)
            s_resized.push_back(*static_cast<const CtlViewPageResized*>(notify->param));
        else if (notify->notifyId >= FRAME_NOTIFY_EX)
            s_events.push_back(std::to_string(notify->childCode) + ":" + std::to_string(notify->notifyId));
        return 1;
    }
    if (hdr->msgId == FRAME_MSG_MOUSE_WHEEL) {
        s_events.push_back("wheel");
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

class CtlView : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_events.clear();
        s_resized.clear();
        s_pageSize = {0, 0};
        below = Make(0, 0, 0, BelowProc);
        FrameSetRect(below, {0, 0}, {1024, 1024});
        FrameSetMouseFlags(below, FRAME_MOUSE_WHEEL, 0);
    }

    uint32_t MakeView(uint32_t styles, FrameSize page, FrameSize size = {200, 100}) {
        s_pageSize = page;
        const CtlViewFrameDesc desc = {0, PageProc, nullptr};
        const uint32_t view = Make(below, styles, 5, CtlViewProc, &desc);
        FrameSetRect(view, {100, 100}, size);
        Paint();
        return view;
    }

    static CtlViewScrollData DataV(uint32_t view) {
        CtlViewScrollData data = {9, 9, 9, 9};
        CtlViewGetScrollDataV(view, &data);
        return data;
    }
    static CtlViewScrollData DataH(uint32_t view) {
        CtlViewScrollData data = {9, 9, 9, 9};
        CtlViewGetScrollDataH(view, &data);
        return data;
    }
    static FrameRect Rect(uint32_t frame) { return FrameFromId(frame)->geometry.frameRect; }

    uint32_t below = 0;
};

// The vertical bar comes when the page is more than 0.1 higher than the
// view; its page is the view's height and its range the page's height.
TEST_F(CtlView, BarOnlyWhenThePageDoesNotFit) {
    struct Case {
        float height;
        bool bar;
    };
    for (const Case c : {Case{50, false}, Case{100, false}, Case{100.1f, false}, Case{100.11f, true},
                         Case{300.5f, true}}) {
        SCOPED_TRACE(c.height);
        const uint32_t view = MakeView(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {150, c.height});
        EXPECT_EQ(FrameGetChild(view, CTL_VIEW_CHILD_SCROLL_V) != 0, c.bar);
        EXPECT_EQ(FrameGetChild(view, CTL_VIEW_CHILD_SCROLL_H), 0u);
        const CtlViewScrollData v = DataV(view);
        if (c.bar) {
            EXPECT_EQ(v.pageSize, 100u);
            EXPECT_EQ(v.rangeMin, 0);
            EXPECT_EQ(v.rangeMax, (int32_t)std::ceil(c.height));
            // The bar at the right, full height; the clip 4 units from it.
            const FrameRect bar = Rect(FrameGetChild(view, CTL_VIEW_CHILD_SCROLL_V));
            EXPECT_EQ(bar.x0, 288);
            EXPECT_EQ(bar.x1, 300);
            EXPECT_EQ(bar.y1 - bar.y0, 100);
            EXPECT_EQ(Rect(FrameGetChild(view, CTL_VIEW_CHILD_CLIP)).x1, 284);
        } else {
            EXPECT_EQ(v.pageSize, 0u);
            EXPECT_EQ(v.rangeMax, 0);
        }
        FrameDestroy(view);
    }
    // An axis without scrolling never gets a bar.
    const uint32_t view = MakeView(0, {500, 500});
    EXPECT_EQ(FrameGetChild(view, CTL_VIEW_CHILD_SCROLL_V), 0u);
}

// With SCROLL_ALWAYS both enabled bars exist for an empty page: the page
// size is the clip frame's, the range {0, 0}.
TEST_F(CtlView, ScrollAlways) {
    const uint32_t view = MakeView(
        CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_SCROLL_ON_BOTTOM | CTL_VIEW_STYLE_SCROLL_ALWAYS, {0, 0});
    ASSERT_TRUE(FrameGetChild(view, CTL_VIEW_CHILD_SCROLL_V));
    ASSERT_TRUE(FrameGetChild(view, CTL_VIEW_CHILD_SCROLL_H));
    const FrameRect clip = Rect(FrameGetChild(view, CTL_VIEW_CHILD_CLIP));
    EXPECT_EQ(clip.y1 - clip.y0, 100 - 12 - 4);
    EXPECT_EQ(clip.x1 - clip.x0, 200 - 12 - 4);
    const CtlViewScrollData v = DataV(view), h = DataH(view);
    EXPECT_EQ(v.pageSize, 84u);
    EXPECT_EQ(h.pageSize, 184u);
    EXPECT_EQ(v.rangeMin, 0);
    EXPECT_EQ(v.rangeMax, 0);
    EXPECT_EQ(h.rangeMax, 0);
    // A single vertical axis: the page size is the view's height.
    const uint32_t single =
        MakeView(CTL_VIEW_STYLE_SCROLL_ON_LEFT | CTL_VIEW_STYLE_SCROLL_ALWAYS, {0, 0});
    EXPECT_EQ(DataV(single).pageSize, 100u);
    EXPECT_EQ(Rect(FrameGetChild(single, CTL_VIEW_CHILD_SCROLL_V)).x0, 100);
}

// A short page sits at the top unless aligned to the bottom; a narrow one
// at the left unless aligned to the right.
TEST_F(CtlView, ShortPageAlignment) {
    struct Case {
        uint32_t styles;
        FrameRect page;
    };
    const Case cases[] = {
        {CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {100, 160, 150, 200}},
        {CTL_VIEW_STYLE_SCROLL_ON_RIGHT | CTL_VIEW_STYLE_ALIGN_BOTTOM, {100, 100, 150, 140}},
        {CTL_VIEW_STYLE_ALIGN_RIGHT, {250, 160, 300, 200}},
    };
    for (const Case& c : cases) {
        const uint32_t view = MakeView(c.styles, {50, 40});
        const FrameRect page = Rect(CtlViewGetPage(view));
        EXPECT_EQ(page.x0, c.page.x0) << c.styles;
        EXPECT_EQ(page.y0, c.page.y0) << c.styles;
        EXPECT_EQ(page.x1, c.page.x1) << c.styles;
        EXPECT_EQ(page.y1, c.page.y1) << c.styles;
        FrameDestroy(view);
    }
}

// Scrolling: the last position is the page height less the view height
// plus 1; the page moves up by the position; the bar's steps are smooth
// scrolls of the view's step; the wheel scrolls only while a bar is shown.
TEST_F(CtlView, ScrollingAndWheel) {
    const uint32_t view = MakeView(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {150, 300});
    CtlViewSetScrollPosV(view, 1000);
    EXPECT_EQ(DataV(view).pos, 300 - 100 + 1);
    CtlViewSetScrollPosV(view, 50);
    Paint();
    const uint32_t page = CtlViewGetPage(view);
    // Top-aligned at 200 (view top), 300 high, moved up by 50.
    EXPECT_EQ(Rect(page).y1, 250);
    // The wheel: 32 units down over 0.25 s.
    MouseEvent(EVENT_MOUSE_WHEEL, (uint32_t)-120, {150, 150}, 0);
    for (int i = 0; i < 4; ++i) {
        FrameMsgTick tick = {0.0625f, 0.0625f};
        IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
    EXPECT_EQ(DataV(view).pos, 82);
    EXPECT_TRUE(s_events.empty());
    // Page down: one step shorter than the page (68 units).
    FrameNotifyParent(FrameGetChild(view, CTL_VIEW_CHILD_SCROLL_V), CTL_SCROLL_NOTIFY_PAGE_INC, nullptr, nullptr);
    for (int i = 0; i < 4; ++i) {
        FrameMsgTick tick = {0.0625f, 0.0625f};
        IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
    EXPECT_EQ(DataV(view).pos, 150);
    FrameDestroy(view);

    // A page that fits: the wheel reaches the frame below.
    const uint32_t fitting = MakeView(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {150, 80});
    MouseEvent(EVENT_MOUSE_WHEEL, (uint32_t)-120, {150, 150}, 0);
    EXPECT_EQ(s_events, (std::vector<std::string>{"wheel"}));
    FrameDestroy(fitting);
}

// Scroll to a rectangle: the least move that shows it.
TEST_F(CtlView, ScrollToRect) {
    const uint32_t view = MakeView(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {150, 1000});
    struct Case {
        FrameRect rect;  // page coordinates, y up from the page's bottom
        int32_t pos;
    };
    // Units from the page's top: 1000 - y1 .. 1000 - y0; the view shows 100.
    const Case cases[] = {
        {{0, 950, 10, 990}, 0},    // inside
        {{0, 500, 10, 550}, 400},  // below: its bottom at the view's bottom
        {{0, 520, 10, 590}, 400},  // now inside
        {{0, 900, 10, 950}, 50},   // above: its top at the view's top
        {{0, 300, 10, 700}, 300},  // larger than the view, below: its top
    };
    for (const Case& c : cases) {
        CtlViewScrollToRect(view, c.rect);
        EXPECT_EQ(DataV(view).pos, c.pos) << c.rect.y0;
    }
    const FrameRect bad = {0, 10, 5, 0};
    EXPECT_ASSERTS(CtlViewScrollToRect(view, bad), "MathRectIsValid(data)");
}

// The page's notifications reach the view's parent as the view's; the
// page's messages can be sent to the view; a resized page is told.
TEST_F(CtlView, PageMessagesAndNotifications) {
    const uint32_t view = MakeView(CTL_VIEW_STYLE_SCROLL_ON_RIGHT, {150, 300});
    uint32_t answer = 0;
    FrameSendMessage(view, PAGE_MSG_ECHO, reinterpret_cast<void*>(uintptr_t{41}), &answer);
    EXPECT_EQ(answer, 42u);
    FrameNotifyParent(CtlViewGetPage(view), PAGE_NOTIFY, nullptr, nullptr);
    EXPECT_EQ(s_events, (std::vector<std::string>{"5:9"}));

    ASSERT_EQ(s_resized.size(), 1u);
    EXPECT_EQ(s_resized[0].oldPageSize.height, 0);
    EXPECT_EQ(s_resized[0].newPageSize.height, 300);
    EXPECT_EQ(s_resized[0].oldV.pageSize, 0u);
    EXPECT_EQ(s_resized[0].newV.rangeMax, 300);
    CtlViewSetScrollPosV(view, 20);
    s_pageSize = {150, 400};
    FrameInvalidateLayout(view);
    Paint();
    ASSERT_EQ(s_resized.size(), 2u);
    EXPECT_EQ(s_resized[1].oldPageSize.height, 300);
    EXPECT_EQ(s_resized[1].oldV.rangeMax, 300);
    EXPECT_EQ(s_resized[1].oldV.pos, 20);
    EXPECT_EQ(s_resized[1].newPageSize.height, 400);
    EXPECT_EQ(s_resized[1].newV.rangeMax, 400);
    // Nothing changed: no notification.
    FrameInvalidateLayout(view);
    Paint();
    EXPECT_EQ(s_resized.size(), 2u);

    // A header's notifications stay in the view; hiding it gives its room
    // back to the page.
    CtlViewCreateHeader(view, 0, PageProc, nullptr);
    const uint32_t header = CtlViewGetHeader(view);
    ASSERT_TRUE(header);
    FrameNotifyParent(header, PAGE_NOTIFY, nullptr, nullptr);
    EXPECT_EQ(s_events.size(), 1u);
    EXPECT_ASSERTS(FrameSendMessage(view, CTL_VIEW_MSG_GET_SCROLL_DATA_V, nullptr, nullptr), "scrollData");
    EXPECT_ASSERTS(FrameSendMessage(view, CTL_VIEW_MSG_GET_PAGE, nullptr, nullptr), "pageId");
}

}  // namespace
