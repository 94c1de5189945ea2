#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "engine/controls/ctlpage.h"
#include "testsupport/vh_test.h"

namespace {

using namespace ctltest;

// What the page control's parent heard: "6:<page>" and "7:<page>:<notifyId>:<param>".
std::vector<std::string> s_ctlpageNotes;

int PageParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId == CTL_PAGE_NOTIFY_SELECTED) {
            s_ctlpageNotes.push_back("6:" + std::to_string((int32_t)reinterpret_cast<intptr_t>(notify->param)));
            return 1;
        }
        if (notify->notifyId == CTL_PAGE_NOTIFY_PAGE) {
            const auto* page = static_cast<const CtlPageNotify*>(notify->param);
            s_ctlpageNotes.push_back("7:" + std::to_string(page->pageCode) + ":" + std::to_string(page->notifyId) + ":" +
                              std::to_string((uintptr_t)page->param));
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

// A page: measures by its code (code 0: 50 x 60, then 10 wider and 10
// higher per code).
int TestPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        const float code = (float)FrameGetCode(hdr->frameId);
        *static_cast<const FrameMsgMeasure*>(param)->size = {50 + 10 * code, 60 + 10 * code};
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// The natural width of the tab of each page code; tabs measure by it (a
// tab skin without the button's insets).
std::map<int32_t, float> s_tabWidths;

int WidthTabProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_GET_INSETS) {
        *static_cast<FrameInsets*>(out) = {0, 0, 0, 0};
        return 1;
    }
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        *static_cast<const FrameMsgMeasure*>(param)->size = {s_tabWidths[~(int32_t)FrameGetCode(hdr->frameId)], 20};
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}
int ShownTabProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return WidthTabProc(hdr, param, out);
}
int HiddenTabProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return WidthTabProc(hdr, param, out);
}
int ShownPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}
int HiddenPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}

// A skin above the control: tab widths from s_tabWidths, the given gap,
// inset and tab height, and procedures that tell the hidden tab row from a
// shown one.
CtlPageMetrics s_ctlpageMetrics;
std::vector<uintptr_t> s_metricsAsked;

int PageSkinProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INFO)
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlPageProc;
    if (hdr->msgId == CTL_PAGE_MSG_METRICS) {
        const bool hidden = reinterpret_cast<uintptr_t>(param) != 0;
        s_metricsAsked.push_back(reinterpret_cast<uintptr_t>(param));
        CtlPageMetrics metrics = s_ctlpageMetrics;
        metrics.tabProc = hidden ? HiddenTabProc : ShownTabProc;
        metrics.pageProc = hidden ? HiddenPageProc : ShownPageProc;
        *static_cast<CtlPageMetrics*>(out) = metrics;
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

std::string CtlpageStr(const FrameRect& r) {
    char text[96];
    snprintf(text, sizeof(text), "%g %g %g %g", r.x0, r.y0, r.x1, r.y1);
    return text;
}

class CtlPage : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_ctlpageNotes.clear();
        s_tabWidths.clear();
        s_metricsAsked.clear();
        s_ctlpageMetrics = {nullptr, nullptr, 0, 1, 0, 20, 0};
        pageParent = Make(0, 0, 0, PageParentProc);
        FrameSetRect(pageParent, {0, 0}, {1024, 1024});
    }

    uint32_t MakePages(uint32_t styles, FrameSize size, FrameProc proc = PageSkinProc) {
        const uint32_t pages = Make(pageParent, styles, 1, proc);
        FrameSetRect(pages, {100, 100}, size);
        return pages;
    }

    // The frame's rectangle relative to the control.
    static std::string Rect(uint32_t frameId) {
        FramePoint pos;
        FrameSize size;
        FrameGetPlacement(frameId, &pos, &size, nullptr, nullptr);
        return CtlpageStr({pos.x, pos.y, pos.x + size.width, pos.y + size.height});
    }
    static uint32_t Tab(uint32_t pages, int32_t code) { return FrameGetChild(pages, (uint32_t)~code); }
    static int32_t Selected(uint32_t pages) {
        int32_t code = -2;
        FrameSendMessage(pages, CTL_PAGE_MSG_GET_SELECTED, nullptr, &code);
        return code;
    }
    void AddTabs(uint32_t pages, const std::vector<float>& widths) {
        for (size_t i = 0; i < widths.size(); ++i) {
            s_tabWidths[(int32_t)i] = widths[i];
            CtlPageAddPage(pages, nullptr, 0, (int32_t)i, TestPageProc, nullptr);
        }
        FrameLayoutPass();
    }
    std::vector<std::string> Tabs(uint32_t pages, size_t count) {
        std::vector<std::string> rects;
        for (size_t i = 0; i < count; ++i)
            rects.push_back(Rect(Tab(pages, (int32_t)i)));
        return rects;
    }

    std::vector<std::string> TakeNotes() {
        std::vector<std::string> notes = std::move(s_ctlpageNotes);
        s_ctlpageNotes.clear();
        return notes;
    }

    uint32_t pageParent = 0;
};

// Tabs too wide for the row are capped: the cap drops to the next smaller
// width while the row does not fit, or to the even share when that is
// larger; nothing fitting at all ends with the last cap.
TEST_F(CtlPage, TabWidthsAreCappedUntilTheRowFits) {
    struct Case {
        const char* what;
        float width;
        std::vector<float> natural;
        std::vector<float> widths;
    };
    const Case cases[] = {
        {"caps none, 100, 80 and 60 (285 with the gaps)", 300, {100, 80, 80, 60, 40}, {60, 60, 60, 60, 40}},
        {"everything fits", 400, {100, 80, 80, 60, 40}, {100, 80, 80, 60, 40}},
        {"the even share beats the next smaller width", 150, {200, 20, 20}, {50, 20, 20}},
        {"no width at all, a positive gap", 0, {100, 80, 80, 60, 40}, {40, 40, 40, 40, 40}},
        {"tabs of no width", 0, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t pages = MakePages(0, {c.width, 200});
        AddTabs(pages, c.natural);
        float x = 0;
        for (size_t i = 0; i < c.widths.size(); ++i) {
            EXPECT_EQ(Rect(Tab(pages, (int32_t)i)), CtlpageStr({x, 180, x + c.widths[i], 200})) << i;
            x += c.widths[i] + 1;
        }
        FrameDestroy(pages);
    }
}

// Without a skin: tabs 20 high along the top with 1 unit between them, no
// inset, the pages below them.
TEST_F(CtlPage, DefaultMetricsPlaceTabsTwentyHighOneApart) {
    const uint32_t pages = MakePages(0, {300, 200}, CtlPageProc);
    const std::wstring first = Coded(L"First"), second = Coded(L"Second");
    const uint32_t page0 = CtlPageAddPage(pages, const_cast<wchar_t*>(first.c_str()), 0, 0, TestPageProc, nullptr);
    const uint32_t page1 = CtlPageAddPage(pages, const_cast<wchar_t*>(second.c_str()), 0, 1, TestPageProc, nullptr);
    Paint();
    FramePoint pos0, pos1;
    FrameSize size0, size1;
    FrameGetPlacement(Tab(pages, 0), &pos0, &size0, nullptr, nullptr);
    FrameGetPlacement(Tab(pages, 1), &pos1, &size1, nullptr, nullptr);
    EXPECT_EQ(pos0.x, 0);
    EXPECT_EQ(pos0.y, 180);
    EXPECT_EQ(size0.height, 20);
    EXPECT_GT(size0.width, 0);
    EXPECT_EQ(pos1.x, pos0.x + size0.width + 1);
    EXPECT_EQ(pos1.y, 180);
    EXPECT_EQ(size1.height, 20);
    EXPECT_EQ(Rect(page0), "0 0 300 180");
    EXPECT_EQ(Rect(page1), "0 0 300 180");
    EXPECT_EQ(CtlPageGetPageFrame(pages, 1), page1);
    EXPECT_EQ(CtlPageGetPageFrame(pages, 7), 0u);
    EXPECT_EQ(CtlPageGetPageCode(pages, ~1), 1);
    // The first page added is the one shown; its tab is checked and in front.
    EXPECT_EQ(Selected(pages), 0);
    EXPECT_TRUE(FrameIsShown(page0));
    EXPECT_FALSE(FrameIsShown(page1));
    EXPECT_EQ(CtlBtnIsChecked(Tab(pages, 0)), 1u);
    EXPECT_EQ(CtlBtnIsChecked(Tab(pages, 1)), 0u);
    EXPECT_EQ(FrameGetLayer(Tab(pages, 0)), 1);
    EXPECT_EQ(FrameGetLayer(Tab(pages, 1)), -1);
    EXPECT_TRUE(TakeNotes().empty());
}

// With the single-tab style one page has no tab row: the page takes the
// whole control. The second page brings the row: both tabs show and the
// skin's procedures for a shown row replace those of the hidden one.
TEST_F(CtlPage, HiddenSingleTabAppearsWithTheSecondPage) {
    const uint32_t pages = MakePages(CTL_PAGE_STYLE_HIDE_SINGLE_TAB, {300, 200});
    s_tabWidths = {{0, 70}, {1, 90}};
    const uint32_t page0 = CtlPageAddPage(pages, nullptr, 0, 0, TestPageProc, nullptr);
    FrameLayoutPass();
    EXPECT_FALSE(FrameIsShown(Tab(pages, 0)));
    EXPECT_EQ(Rect(page0), "0 0 300 200");
    EXPECT_TRUE(FrameHasClass(page0, HiddenPageProc));
    EXPECT_TRUE(FrameHasClass(Tab(pages, 0), HiddenTabProc));
    EXPECT_EQ(s_metricsAsked.front(), 1u);
    EXPECT_EQ(FrameMeasure(pages, {0, 0}).height, 60);  // no tab height

    const uint32_t page1 = CtlPageAddPage(pages, nullptr, 0, 1, TestPageProc, nullptr);
    FrameLayoutPass();
    EXPECT_TRUE(FrameIsShown(Tab(pages, 0)));
    EXPECT_TRUE(FrameIsShown(Tab(pages, 1)));
    EXPECT_EQ(Tabs(pages, 2), (std::vector<std::string>{"0 180 70 200", "71 180 161 200"}));
    EXPECT_EQ(Rect(page0), "0 0 300 180");
    EXPECT_EQ(Rect(page1), "0 0 300 180");
    for (uint32_t frame : {page0, page1}) {
        EXPECT_TRUE(FrameHasClass(frame, ShownPageProc));
        EXPECT_FALSE(FrameHasClass(frame, HiddenPageProc));
    }
    for (int32_t code : {0, 1}) {
        EXPECT_TRUE(FrameHasClass(Tab(pages, code), ShownTabProc));
        EXPECT_FALSE(FrameHasClass(Tab(pages, code), HiddenTabProc));
    }
    EXPECT_EQ(s_metricsAsked.back(), 0u);
    EXPECT_EQ(FrameMeasure(pages, {0, 0}).height, 70 + 20);  // the highest page and the row
}

// A tab click selects its page with notification 6; a click on the
// selected page's tab sends nothing; a disabled tab takes no click, but its
// page can still be selected with message 77 (without notification).
TEST_F(CtlPage, ClicksSelectPagesAndMessage77SelectsQuietly) {
    const uint32_t pages = MakePages(0, {300, 200});
    AddTabs(pages, {50, 50, 50});
    Paint();
    const FramePoint tab1 = {100 + 51 + 25, 100 + 190};
    Click(tab1);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"6:1"}));
    EXPECT_EQ(Selected(pages), 1);
    EXPECT_TRUE(FrameIsShown(CtlPageGetPageFrame(pages, 1)));
    EXPECT_FALSE(FrameIsShown(CtlPageGetPageFrame(pages, 0)));
    EXPECT_EQ(CtlBtnIsChecked(Tab(pages, 0)), 0u);
    EXPECT_EQ(CtlBtnIsChecked(Tab(pages, 1)), 1u);
    EXPECT_EQ(FrameGetLayer(Tab(pages, 0)), -1);
    EXPECT_EQ(FrameGetLayer(Tab(pages, 1)), 1);
    Click(tab1);
    EXPECT_TRUE(TakeNotes().empty());
    EXPECT_EQ(Selected(pages), 1);

    FrameSendMessage(pages, CTL_PAGE_MSG_DISABLE_TAB, reinterpret_cast<void*>(2), nullptr);
    EXPECT_FALSE(CtlPageIsPageEnabled(pages, 2));
    EXPECT_TRUE(CtlPageIsPageEnabled(pages, 0));
    Paint();
    Click({100 + 102 + 25, 100 + 190});
    EXPECT_TRUE(TakeNotes().empty());
    EXPECT_EQ(Selected(pages), 1);
    FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>(2), nullptr);
    EXPECT_EQ(Selected(pages), 2);
    EXPECT_TRUE(FrameIsShown(CtlPageGetPageFrame(pages, 2)));
    EXPECT_FALSE(FrameIsShown(CtlPageGetPageFrame(pages, 1)));
    EXPECT_TRUE(TakeNotes().empty());
    FrameSendMessage(pages, CTL_PAGE_MSG_ENABLE_TAB, reinterpret_cast<void*>(2), nullptr);
    EXPECT_TRUE(CtlPageIsPageEnabled(pages, 2));
}

// A page's own notifications reach the parent wrapped with its code; a
// tab's other notifications stay inside.
TEST_F(CtlPage, PageNotificationsAreWrapped) {
    const uint32_t pages = MakePages(0, {300, 200});
    AddTabs(pages, {50, 50});
    FrameNotifyParent(CtlPageGetPageFrame(pages, 1), 9, reinterpret_cast<void*>(42), nullptr);
    FrameNotifyParent(Tab(pages, 1), CTL_BTN_NOTIFY_CHECKED, nullptr, nullptr);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7:1:9:42"}));
    EXPECT_EQ(Selected(pages), 0);
}

// Multi-row tabs wrap instead of shrinking; the pages start below the
// lowest row, and the measure adds the rows.
TEST_F(CtlPage, MultiRowTabsWrap) {
    s_ctlpageMetrics.gapBelowTabs = 2;
    s_ctlpageMetrics.leftInset = 5;
    const uint32_t pages = MakePages(CTL_PAGE_STYLE_MULTI_ROW, {250, 200});
    AddTabs(pages, {100, 100, 100, 30});
    FrameLayoutPass();
    EXPECT_EQ(Tabs(pages, 4), (std::vector<std::string>{"5 180 105 200", "106 180 206 200", "5 160 105 180",
                                                         "106 160 136 180"}));
    EXPECT_EQ(Rect(CtlPageGetPageFrame(pages, 0)), "0 0 250 158");
    // The highest page (code 3: 90) plus one row more than the first and the row itself.
    EXPECT_EQ(FrameMeasure(pages, {0, 0}).height, 90 + 20 + 20);
    EXPECT_EQ(FrameMeasure(pages, {0, 0}).width, 80);
}

TEST_F(CtlPage, MeasureFollowsTheSelectedPageByStyle) {
    struct Case {
        uint32_t styles;
        FrameSize size;  // page 0 is selected: 50 x 60; page 2 is the largest: 70 x 80
    };
    const Case cases[] = {
        {0, {70, 80 + 20}},
        {CTL_PAGE_STYLE_FIT_SELECTED_HEIGHT, {70, 60 + 20}},
        {CTL_PAGE_STYLE_FIT_SELECTED_WIDTH, {50, 80 + 20}},
        {CTL_PAGE_STYLE_FIT_SELECTED_HEIGHT | CTL_PAGE_STYLE_FIT_SELECTED_WIDTH, {50, 60 + 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.styles);
        const uint32_t pages = MakePages(c.styles, {300, 200});
        AddTabs(pages, {50, 50, 50});
        const FrameSize size = FrameMeasure(pages, {0, 0});
        EXPECT_EQ(size.width, c.size.width);
        EXPECT_EQ(size.height, c.size.height);
        FrameDestroy(pages);
    }
}

TEST_F(CtlPage, PageAndTabCodesMixedUpAreCallerFaults) {
    const uint32_t pages = MakePages(0, {300, 200});
    AddTabs(pages, {50});
    EXPECT_ASSERTS(CtlPageAddPage(pages, nullptr, 0, -1, TestPageProc, nullptr), "!IsBtnCode(item.code)");
    EXPECT_ASSERTS(CtlPageGetPageFrame(pages, ~0), "!IsBtnCode(pageCode)");
    EXPECT_ASSERTS(CtlPageGetPageCode(pages, 0), "IsBtnCode(btnCode)");
    EXPECT_ASSERTS(CtlPageIsPageEnabled(pages, 5), "btnFrame");
    EXPECT_ASSERTS(FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>((intptr_t)~0), nullptr),
                   "!IsBtnCode(code)");
    EXPECT_ASSERTS(FrameSendMessage(pages, CTL_PAGE_MSG_GET_SELECTED, nullptr, nullptr), "code");
}

}  // namespace
