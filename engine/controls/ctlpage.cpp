// Tabbed page control.
#include "engine/controls/ctlpage.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "base/os/oserr.h"
#include "base/rtl/math.h"
#include "engine/controls/ctlinstance.h"

namespace {

// Shows one page frame at a time under a row of tab buttons, all of them direct children of the
// control's frame. No list of pages is kept: the sign of a child's code tells tabs from pages, and
// each operation walks the children or looks up a code or its complement. CtlPageProc receives the
// messages; adding the first page, tab clicks and select messages meet in CtlpageSelect, which
// changes the selected code and invalidates the layout. CtlpageLayout then places tabs and pages,
// using metrics asked for again by message, so a skin can answer differently for a hidden row.
struct PageInstance {
    uint32_t frameId = 0;
    // Stays -1 until the first selection; page codes are >= 0, so it cannot match one.
    int32_t selected = -1;
};

PageInstance* CtlpageInstance(const FrameMsgHdr* hdr) {
    return CtlInstanceFromMsg<PageInstance>(hdr);
}

// The complement of a code >= 0 is always negative (0 gives -1, 3 gives -4), so the sign alone
// separates tabs from pages.
bool IsBtnCode(int32_t code) {
    return code < 0;
}

// Codes travel inside the pointer itself; going through intptr_t keeps the sign, so a tab code
// such as -1 survives.
int32_t CodeOf(const void* param) {
    return (int32_t)reinterpret_cast<intptr_t>(param);
}

uint32_t ChildOf(uint32_t id, int32_t code) {
    return FrameGetChild(id, (uint32_t)code);
}

// The tabs in child order, which is the order their pages were added.
std::vector<uint32_t> Tabs(uint32_t id) {
    std::vector<uint32_t> tabs;
    for (uint32_t c = FrameGetRelative(id, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(id, FRAME_REL_NEXT_CHILD, c)) {
        if (IsBtnCode((int32_t)FrameGetCode(c)))
            tabs.push_back(c);
    }
    return tabs;
}

// Hidden pages are included, so layout and measure cover pages that are not selected.
std::vector<uint32_t> Pages(uint32_t id) {
    std::vector<uint32_t> pages;
    for (uint32_t c = FrameGetRelative(id, FRAME_REL_FIRST_CHILD, 0); c;
         c = FrameGetRelative(id, FRAME_REL_NEXT_CHILD, c)) {
        if (!IsBtnCode((int32_t)FrameGetCode(c)))
            pages.push_back(c);
    }
    return pages;
}

// Counts tabs whether shown or not, so the answer does not depend on AddPage having hidden the tab
// yet. A control with no tabs also counts as hidden.
bool TabRowHidden(uint32_t id, uint32_t styles) {
    return (styles & CTL_PAGE_STYLE_HIDE_SINGLE_TAB) && Tabs(id).size() <= 1;
}

// The message goes to the control's own frame, so a skin above it can answer before CtlPageProc
// does. The initial values stand if nothing writes the record and match the ones CtlPageProc
// answers with.
CtlPageMetrics CtlpageMetrics(uint32_t id, bool tabRowHidden) {
    CtlPageMetrics metrics = {nullptr, nullptr, 0, 1, 0, 20, 0};
    FrameSendMessage(id, CTL_PAGE_MSG_METRICS, reinterpret_cast<void*>((uintptr_t)tabRowHidden), &metrics);
    return metrics;
}

// Selecting the current page again returns at once, so a second click on its tab sends no
// notification.
void CtlpageSelect(uint32_t id, PageInstance* inst, uint32_t styles, int32_t code, bool notify) {
    if (code == inst->selected)
        return;
    if (inst->selected >= 0) {
        if (const uint32_t oldPage = ChildOf(id, inst->selected))
            FrameShow(oldPage, 0);
        if (const uint32_t oldTab = ChildOf(id, ~inst->selected)) {
            CtlBtnSetChecked(oldTab, 0);
            FrameSetLayer(oldTab, -1);
        }
    }
    // Stored before the new page is shown, activated or announced, so a handler that asks for the
    // selection during those calls gets the new code.
    inst->selected = code;
    const uint32_t page = ChildOf(id, code);
    if (page)
        FrameShow(page, 1);
    if (const uint32_t tab = ChildOf(id, ~code)) {
        CtlBtnSetChecked(tab, 1);
        FrameSetLayer(tab, 1);
    }
    FrameInvalidate(id);
    FrameInvalidateLayout(id);
    // Only with these styles does the measured size depend on which page is selected.
    if (styles & (CTL_PAGE_STYLE_FIT_SELECTED_HEIGHT | CTL_PAGE_STYLE_FIT_SELECTED_WIDTH))
        FrameInvalidateSize(id);
    if (page)
        FrameActivate(page);
    // Comes last, when tabs, pages and the stored code already agree.
    if (notify)
        FrameNotifyParent(id, CTL_PAGE_NOTIFY_SELECTED, reinterpret_cast<void*>((intptr_t)code), nullptr);
}

uint32_t AddPage(uint32_t id, PageInstance* inst, uint32_t styles, const CtlPageAddPageRecord& item) {
    ASSERT_TEXT(!IsBtnCode(item.code), "!IsBtnCode(item.code)");
    // Created hidden; CtlpageSelect shows it when its turn comes.
    const uint32_t page = FrameCreate(id, item.styles | FRAME_STYLE_PARENT_SIZE | FRAME_STYLE_HIDDEN,
                                      (uint32_t)item.code, item.proc, item.param, nullptr);
    const uint32_t tab = FrameCreate(id, (uint32_t)CTL_BTN_STYLE_CLICK_ON_PRESS | FRAME_STYLE_PARENT_LAYOUT,
                                     (uint32_t)~item.code, CtlBtnProc, item.btnParam, nullptr);
    FrameSetLayer(tab, -1);
    // The new tab already exists here, so a count of 1 means this is the first page.
    const bool first = Tabs(id).size() == 1;
    const bool hideSingle = (styles & CTL_PAGE_STYLE_HIDE_SINGLE_TAB) != 0;
    const CtlPageMetrics metrics = CtlpageMetrics(id, first && hideSingle);
    // The class slots of the skin procedures are kept in the user words, so
    // that they can be swapped when the tab row appears.
    FrameSetUserData(tab, FrameSubclass(tab, metrics.tabProc, 0));
    FrameSetUserData(page, FrameSubclass(page, metrics.pageProc, 0));
    if (first) {
        // The first page becomes selected without telling the parent.
        CtlpageSelect(id, inst, styles, item.code, false);
        if (hideSingle)
            FrameShow(tab, 0);
    } else if (hideSingle) {
        // The row is now visible, so earlier frames trade their hidden-row procedures for the
        // shown-row ones. The new page and tab are skipped because they were given those above.
        for (uint32_t earlierPage : Pages(id)) {
            if (earlierPage != page)
                FrameSetSubclass(earlierPage, FrameGetUserData(earlierPage), metrics.pageProc, 0);
        }
        for (uint32_t earlierTab : Tabs(id)) {
            if (earlierTab == tab)
                continue;
            FrameSetSubclass(earlierTab, FrameGetUserData(earlierTab), metrics.tabProc, 0);
            FrameShow(earlierTab, 1);
        }
    }
    FrameInvalidate(id);
    FrameInvalidateLayout(id);
    return page;
}

// The widest a tab may be so that the shown tabs fit: starting with no cap,
// the cap drops to the next smaller natural width until the row fits, or to
// the even share of the width when that is larger. It ends where no width
// below the cap is left, keeping the last cap (also when nothing can fit).
float TabCap(const std::vector<float>& widths, float available, float gap) {
    float cap = FLT_MAX;
    // The share leaves the gaps out: 150 wide with three tabs gives 50.
    const float share = widths.empty() ? 0 : available / (float)widths.size();
    for (;;) {
        // The sum counts a gap after the last tab too. Widths 100, 80, 80, 60, 40 in 300 with gap
        // 1 give 365 uncapped and at cap 100, 345 at 80 and 285 at 60, which fits.
        float sum = 0;
        for (float w : widths)
            sum += std::min(w, cap) + gap;
        if (sum <= available)
            return cap;
        float largest = -1;
        // The strict comparison makes the cap fall on each pass, which ends the loop. Starting
        // from -1 lets a width of 0 still count as a candidate.
        for (float w : widths) {
            if (w < cap)
                largest = std::max(largest, w);
        }
        if (largest < 0)
            return cap;
        // Widths 200, 20, 20 in 150: the next cap would be 20, but the share of 50 is larger, so
        // only the wide tab shrinks, to 50.
        if (share > largest)
            return share;
        cap = largest;
    }
}

void CtlpageLayout(uint32_t id, uint32_t styles, const FrameMsgLayout& layout) {
    const float width = layout.clientWidth, height = layout.clientHeight;
    const bool hidden = TabRowHidden(id, styles);
    const CtlPageMetrics m = CtlpageMetrics(id, hidden);
    float pageHeight = height;
    if (!hidden) {
        std::vector<uint32_t> tabs;
        std::vector<float> widths;
        for (uint32_t tab : Tabs(id)) {
            if (!FrameIsShown(tab))
                continue;
            tabs.push_back(tab);
            widths.push_back(FrameMeasure(tab, {0, 0}).width);
        }
        const bool multiRow = (styles & CTL_PAGE_STYLE_MULTI_ROW) != 0;
        const float cap = multiRow ? FLT_MAX : TabCap(widths, std::max(0.0f, width - m.leftInset), m.gap);
        // y grows upwards, so the first row sits at the top and further rows go down by
        // subtracting.
        float x = m.leftInset, y = height - m.tabHeight;
        for (size_t i = 0; i < tabs.size(); ++i) {
            // The minimum is applied after the cap, so it wins when the two conflict.
            const float w = std::max(std::min(widths[i], cap), m.minTabWidth);
            // The first tab of a row never wraps, however wide, which avoids empty rows. With
            // width 250, inset 5, gap 1 and tabs of 100, the third would start at 207 and end past
            // 250, so it moves to the next row.
            if (multiRow && x > m.leftInset && x + w + m.gap > width) {
                x = m.leftInset;
                y -= m.tabHeight;
            }
            FrameSetRect(tabs[i], {x, y}, {w, m.tabHeight});
            x += w + m.gap;
        }
        // y is now the bottom of the lowest row: 160 less a gap of 2 leaves pages 158 high.
        pageHeight = std::max(0.0f, y - m.gapBelowTabs);
    }
    for (uint32_t page : Pages(id))
        FrameSetRect(page, {0, 0}, {width, pageHeight});
    // CtlpageMeasure reads the row count from the tab positions just set, so the size must be
    // measured again.
    if (styles & CTL_PAGE_STYLE_MULTI_ROW)
        FrameInvalidateSize(id);
}

FrameSize CtlpageMeasure(uint32_t id, const PageInstance* inst, uint32_t styles, const FrameMsgMeasure& measure) {
    FrameSize size = {0, 0};
    for (uint32_t page : Pages(id)) {
        const FrameSize s = FrameMeasure(page, {measure.availWidth, measure.availHeight});
        const bool selected = (int32_t)FrameGetCode(page) == inst->selected;
        if (styles & CTL_PAGE_STYLE_FIT_SELECTED_WIDTH) {
            if (selected)
                size.width = s.width;
        } else {
            size.width = std::max(size.width, s.width);
        }
        if (styles & CTL_PAGE_STYLE_FIT_SELECTED_HEIGHT) {
            if (selected)
                size.height = s.height;
        } else {
            size.height = std::max(size.height, s.height);
        }
    }
    const bool hidden = TabRowHidden(id, styles);
    const CtlPageMetrics m = CtlpageMetrics(id, hidden);
    // The height check also protects the division below.
    if ((styles & CTL_PAGE_STYLE_MULTI_ROW) && m.tabHeight > 0) {
        float low = FLT_MAX, high = -FLT_MAX;
        for (uint32_t tab : Tabs(id)) {
            if (!FrameIsShown(tab))
                continue;
            FramePoint pos;
            FrameGetPlacement(tab, &pos, nullptr, nullptr, nullptr);
            low = std::min(low, pos.y);
            high = std::max(high, pos.y);
        }
        // With no shown tab, low stays above high and nothing is added. Otherwise this adds the
        // rows beyond the first: tabs at 160 and 180 with height 20 give one extra row. The first
        // row is added below.
        if (low <= high)
            size.height += MathRound((high - low) / m.tabHeight) * m.tabHeight;
    }
    if (!hidden)
        size.height += m.tabHeight;
    return size;
}

// A tab's click selects its page; a page's own notifications go on to the
// parent wrapped with the page code.
int CtlpageNotify(uint32_t id, PageInstance* inst, uint32_t styles, const FrameMsgNotify& notify) {
    const int32_t code = (int32_t)notify.childCode;
    // Every tab notification ends here; only a click has an effect, and ~code turns the tab's code
    // back into its page's.
    if (IsBtnCode(code)) {
        if (notify.notifyId == CTL_BTN_NOTIFY_CLICKED)
            CtlpageSelect(id, inst, styles, ~code, true);
        return 1;
    }
    // The record lives on the stack, so a parent must copy what it wants to keep. The page's own
    // out pointer is passed on, letting the parent answer the page directly.
    CtlPageNotify wrapped = {code, notify.notifyId, notify.param};
    FrameNotifyParent(id, CTL_PAGE_NOTIFY_PAGE, &wrapped, notify.out);
    return 1;
}

}  // namespace

int CtlPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const uint32_t id = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INFO:
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlDefProc;
        break;
    case FRAME_MSG_CREATE:
        CtlInstanceCreate<PageInstance>(hdr)->frameId = id;
        break;
    case FRAME_MSG_DESTROY:
        CtlInstanceDestroy<PageInstance>(hdr);
        break;
    case FRAME_MSG_NOTIFY: {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        // Ids below FRAME_NOTIFY_EX are not wrapped and go on to FrameDefProc.
        if (notify->notifyId < FRAME_NOTIFY_EX)
            break;
        return CtlpageNotify(id, CtlpageInstance(hdr), hdr->styles, *notify);
    }
    case FRAME_MSG_LAYOUT:
        CtlpageLayout(id, hdr->styles, *static_cast<const FrameMsgLayout*>(param));
        break;
    case FRAME_MSG_MEASURE: {
        const auto* measure = static_cast<const FrameMsgMeasure*>(param);
        *measure->size = CtlpageMeasure(id, CtlpageInstance(hdr), hdr->styles, *measure);
        return 1;
    }
    case CTL_PAGE_MSG_ADD_PAGE: {
        ASSERT_TEXT(param, "item");
        const uint32_t page = AddPage(id, CtlpageInstance(hdr), hdr->styles, *static_cast<const CtlPageAddPageRecord*>(param));
        if (out)
            *static_cast<uint32_t*>(out) = page;
        return 1;
    }
    case CTL_PAGE_MSG_DISABLE_TAB:
    case CTL_PAGE_MSG_ENABLE_TAB: {
        const int32_t code = CodeOf(param);
        ASSERT_TEXT(!IsBtnCode(code), "!IsBtnCode(pageCode)");
        const uint32_t tab = ChildOf(id, ~code);
        ASSERT_TEXT(tab, "btnFrame");
        // Only the tab button is disabled; CTL_PAGE_MSG_SELECT can still select its page.
        FrameEnable(tab, hdr->msgId == CTL_PAGE_MSG_ENABLE_TAB);
        return 1;
    }
    case CTL_PAGE_MSG_GET_SELECTED:
        ASSERT_TEXT(out, "code");
        *static_cast<int32_t*>(out) = CtlpageInstance(hdr)->selected;
        return 1;
    case CTL_PAGE_MSG_GET_PAGE_FRAME: {
        ASSERT_TEXT(out, "itemFrame");
        const int32_t code = CodeOf(param);
        ASSERT_TEXT(!IsBtnCode(code), "!IsBtnCode(pageCode)");
        *static_cast<uint32_t*>(out) = ChildOf(id, code);
        return 1;
    }
    case CTL_PAGE_MSG_GET_PAGE_CODE: {
        ASSERT_TEXT(out, "pageCode");
        // Pure arithmetic without a lookup, so the page need not exist.
        const int32_t btnCode = CodeOf(param);
        ASSERT_TEXT(IsBtnCode(btnCode), "IsBtnCode(btnCode)");
        *static_cast<int32_t*>(out) = ~btnCode;
        return 1;
    }
    case CTL_PAGE_MSG_IS_PAGE_ENABLED: {
        ASSERT_TEXT(out, "isEnabled");
        const int32_t code = CodeOf(param);
        ASSERT_TEXT(!IsBtnCode(code), "!IsBtnCode(pageCode)");
        const uint32_t tab = ChildOf(id, ~code);
        ASSERT_TEXT(tab, "btnFrame");
        *static_cast<uint32_t*>(out) = FrameIsEnabled(tab) ? 1 : 0;
        return 1;
    }
    case CTL_PAGE_MSG_SELECT: {
        const int32_t code = CodeOf(param);
        ASSERT_TEXT(!IsBtnCode(code), "!IsBtnCode(code)");
        CtlpageSelect(id, CtlpageInstance(hdr), hdr->styles, code, false);
        return 1;
    }
    case CTL_PAGE_MSG_METRICS:
        // Reached when no skin has answered first: no extra procedures, tabs 20 high and 1 apart.
        ASSERT_TEXT(out, "metrics");
        *static_cast<CtlPageMetrics*>(out) = {nullptr, nullptr, 0, 1, 0, 20, 0};
        return 1;
    default:
        break;
    }
    return FrameDefProc(hdr, param, out);
}

uint32_t CtlPageAddPage(uint32_t frameId, void* btnParam, uint32_t styles, int32_t code, FrameProc proc,
                        void* param) {
    CtlPageAddPageRecord item = {btnParam, styles, code, proc, param};
    // Remains 0 if no procedure answers the message.
    uint32_t page = 0;
    FrameSendMessage(frameId, CTL_PAGE_MSG_ADD_PAGE, &item, &page);
    return page;
}

uint32_t CtlPageGetPageFrame(uint32_t frameId, int32_t code) {
    uint32_t page = 0;
    FrameSendMessage(frameId, CTL_PAGE_MSG_GET_PAGE_FRAME, reinterpret_cast<void*>((intptr_t)code), &page);
    return page;
}

int32_t CtlPageGetPageCode(uint32_t frameId, int32_t btnCode) {
    int32_t code = -1;
    FrameSendMessage(frameId, CTL_PAGE_MSG_GET_PAGE_CODE, reinterpret_cast<void*>((intptr_t)btnCode), &code);
    return code;
}

bool CtlPageIsPageEnabled(uint32_t frameId, int32_t code) {
    uint32_t enabled = 0;
    FrameSendMessage(frameId, CTL_PAGE_MSG_IS_PAGE_ENABLED, reinterpret_cast<void*>((intptr_t)code), &enabled);
    return enabled != 0;
}
