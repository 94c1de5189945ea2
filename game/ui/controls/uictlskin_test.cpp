#include "game/ui/controls/uictlskin_int.h"

#include <algorithm>
#include <cstring>

#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlslider.h"
#include "game/ui/controls/uictl_test.h"

namespace {

using uictltest::s_artCalls;

class UiCtlSkinTest : public uictltest::UiCtlTest {};

// A vertical bar whose increase arrow is held: image 3 on it, 0 on the
// decrease arrow; track and thumb art; the metrics the bar is built with.
TEST_F(UiCtlSkinTest, ScrollBar) {
    EXPECT_EQ(IUiCtlScrollArrowImage(1, 1), 3u);
    EXPECT_EQ(IUiCtlScrollArrowImage(2, 1), 0u);
    EXPECT_EQ(IUiCtlScrollArrowImage(1, 2), 1u);
    EXPECT_EQ(IUiCtlScrollArrowImage(2, 2), 2u);
    EXPECT_EQ(IUiCtlScrollArrowImage(1, 0), 1u);

    const uint32_t bar = Make(parent, 0, 1, UiCtlScrollProc);
    FrameSetRect(bar, {10, 10}, {16, 200});
    const CtlScrollRange range = {0, 100};
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_RANGE, const_cast<CtlScrollRange*>(&range), nullptr);
    FrameSendMessage(bar, CTL_SCROLL_MSG_SET_PAGE_SIZE, reinterpret_cast<void*>(uintptr_t{10}), nullptr);
    std::vector<std::string> art = Repaint(bar);
    std::sort(art.begin(), art.end());
    EXPECT_EQ(art, (std::vector<std::string>{"art 134725 16x16 tex 0,0 16x16 op 7 0x0 L4", "image 134723 #0 L4",
                                             "image 134723 #1 L4", "thirds 134727 16x16 L5"}));
    CtlScrollMetrics metrics = {};
    FrameSendMessage(bar, CTL_SCROLL_MSG_METRICS, nullptr, &metrics);
    EXPECT_EQ(metrics.thickness, 16);
    EXPECT_EQ(metrics.arrowLength, 16);

    // Hold the increase arrow (the bottom one of a vertical bar).
    const FrameRect r = FrameFromId(bar)->geometry.frameRect;
    const FramePoint inc = {(r.x0 + r.x1) / 2, r.y0 + 4};
    Press(inc);
    uint32_t element = 0;
    FrameSendMessage(bar, CTL_SCROLL_MSG_GET_ELEMENT, nullptr, &element);
    ASSERT_EQ(element, (uint32_t)CTL_SCROLL_ELEMENT_INC_ARROW);
    art = Repaint(bar);
    std::sort(art.begin(), art.end());
    EXPECT_EQ(art, (std::vector<std::string>{"art 134725 16x16 tex 0,0 16x16 op 7 0x0 L4", "image 134723 #0 L4",
                                             "image 134723 #3 L4", "thirds 134727 16x16 L5"}));
    Release(inc);

    const uint32_t horizontal = Make(parent, CTL_SCROLL_STYLE_HORIZONTAL, 2, UiCtlScrollProc);
    FrameSetRect(horizontal, {100, 10}, {200, 16});
    FrameSendMessage(horizontal, CTL_SCROLL_MSG_SET_RANGE, const_cast<CtlScrollRange*>(&range), nullptr);
    art = Repaint(horizontal);
    std::sort(art.begin(), art.end());
    EXPECT_EQ(art, (std::vector<std::string>{"art 134726 16x16 tex 0,0 16x16 op 7 0x0 L4", "image 134724 #0 L4",
                                             "image 134724 #1 L4", "thirds 134728 16x16 L5"}));
}

// The edit box: 134717 while focused and writable, 134716 after the focus
// goes or when read-only; no IME indicator without the focus.
TEST_F(UiCtlSkinTest, EditBoxFocus) {
    const uint32_t edit = Make(parent, 0, 1, UiCtlEditProc);
    FrameSetRect(edit, {10, 10}, {200, 24});
    EXPECT_TRUE(FrameHasClass(edit, UiCtlEditBoxProc));
    // Focused with an input method: the writable art and the indicator of
    // the IME's state (language 2 with mode word 1: image 2; CHS with a
    // conversion mode in the high word: 15 past it; another language with
    // such a word: none, and no failure).
    FrameSetFocus(edit);
    const struct {
        uint32_t mode, language;
        std::vector<std::string> art;
    } states[] = {
        {1, 2, {"thirds 134717 32x16 L0", "image 8959 #2 L9"}},
        {0x20001, 3, {"thirds 134717 32x16 L0", "image 8959 #17 L9"}},
        {0x70000, 4, {"thirds 134717 32x16 L0"}},
    };
    for (const auto& state : states) {
        const FrameMsgImeState record = {state.mode, state.language};
        EventSetImeState({state.mode, state.language});
        IFrameSend(FrameFromId(edit), FRAME_MSG_IME_STATE, const_cast<FrameMsgImeState*>(&record), nullptr);
        std::vector<std::string> art = Repaint(edit);
        art.erase(std::remove_if(art.begin(), art.end(), [](const std::string& line) {
                      return line.rfind("thirds", 0) != 0 && line.rfind("image", 0) != 0;
                  }),
                  art.end());
        EXPECT_EQ(art, state.art) << std::hex << state.mode;
    }
    // The focus goes: the resting art and no indicator.
    FrameSetFocus(0);
    EXPECT_EQ(Repaint(edit), (std::vector<std::string>{"thirds 134716 32x16 L0"}));
    // Read-only with the focus: the resting art.
    FrameSetFocus(edit);
    CtlEditSetReadOnly(edit, true);
    const std::vector<std::string> art = Repaint(edit);
    ASSERT_FALSE(art.empty());
    EXPECT_EQ(art[0], "thirds 134716 32x16 L0");
    EventSetImeState({0, 0});
    FrameInsets insets = {};
    IFrameSend(FrameFromId(edit), FRAME_MSG_GET_INSETS, nullptr, &insets);
    EXPECT_EQ(insets.left, 6);
    EXPECT_EQ(insets.bottom, 3);
}

// The IME indicator's image by language and mode word. A language other
// than the two Chinese ones with a mode of 0x10000 or more has none (the
// operating system's input method decides what it reports).
TEST_F(UiCtlSkinTest, ImeIndicatorImage) {
    const struct {
        bool focused;
        uint32_t language, mode;
        int32_t image;
    } cases[] = {
        {false, 2, 1, -1},          {true, 0, 1, -1},          {true, 5, 1, -1},
        {true, 1, 0, 0},            {true, 4, 7, 4},           {true, 2, 0xffff, 2},
        {true, 2, 0x30000, 7},      {true, 3, 0x20001, 17},    {true, 1, 0x10000, -1},
        {true, 4, 0x70000, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IUiCtlImeIndicatorImage(c.focused, c.language, c.mode), c.image)
            << c.focused << " " << c.language << " " << std::hex << c.mode;
}

// The drop list: open art while the list is open, the hover glow inset by
// 3, and its pop-up's description.
TEST_F(UiCtlSkinTest, DropList) {
    EXPECT_EQ(IUiCtlDropListArt(true, false), 134715u);
    EXPECT_EQ(IUiCtlDropListArt(false, true), 134713u);
    EXPECT_EQ(IUiCtlDropListArt(false, false), 300838u);
    const uint32_t drop = Make(parent, 0, 1, UiCtlDropListProc);
    FrameSetRect(drop, {10, 500}, {200, 28});
    const CtlDropListAdd add = {ctltest::Coded(L"One").c_str(), 0};
    FrameSendMessage(drop, CTL_DROPLIST_MSG_ADD, const_cast<CtlDropListAdd*>(&add), nullptr);
    EXPECT_EQ(Repaint(drop), (std::vector<std::string>{"thirds 134713 128x32 L0"}));
    MoveTo(Centre(drop));
    CtlDropListOpen(drop);
    ASSERT_TRUE(CtlDropListIsOpen(drop));
    EXPECT_EQ(Repaint(drop), (std::vector<std::string>{"thirds 134715 128x32 L0",
                                                       "art 134700 32x32 tex 0,0 32x32 op 14 0x100000 L0"}));
    EXPECT_EQ(s_artCalls[1].rect.x0, s_artCalls[0].rect.x0 + 3);
    EXPECT_EQ(s_artCalls[1].rect.y1, s_artCalls[0].rect.y1 - 3);
    CtlDropListPopup popup = {};
    FrameSendMessage(drop, CTL_DROPLIST_MSG_GET_POPUP, nullptr, &popup);
    EXPECT_EQ(popup.proc, UiCtlDropListPopupProc);
    EXPECT_EQ(popup.xOffset, 4);
    EXPECT_EQ(popup.offsetAbove, -5);
}

// Tab metrics with param 0, and 28 zero bytes (the whole record) otherwise.
TEST_F(UiCtlSkinTest, PageMetrics) {
    const uint32_t page = Make(parent, 0, 1, UiCtlPageProc);
    CtlPageMetrics metrics = {};
    FrameSendMessage(page, CTL_PAGE_MSG_METRICS, nullptr, &metrics);
    EXPECT_EQ(metrics.pageProc, UiCtlTabPageProc);
    EXPECT_EQ(metrics.tabProc, UiCtlTabBtnProc);
    EXPECT_EQ(metrics.leftInset, 8);
    EXPECT_EQ(metrics.gap, 0);
    EXPECT_EQ(metrics.gapBelowTabs, -2);
    EXPECT_EQ(metrics.tabHeight, 26);
    EXPECT_EQ(metrics.minTabWidth, 0);
    std::memset(&metrics, 0x5a, sizeof(metrics));
    FrameSendMessage(page, CTL_PAGE_MSG_METRICS, reinterpret_cast<void*>(uintptr_t{1}), &metrics);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&metrics);
    for (size_t i = 0; i < sizeof(metrics); ++i)
        EXPECT_EQ(bytes[i], 0) << i;
}

int PlainPageProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        *static_cast<const FrameMsgMeasure*>(param)->size = {80, 60};
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// The page control pushes the skin's procedures on its tabs and pages: the
// current tab's art and insets differ from the others', the page has its
// own art; the tabs' text is white, grey when disabled.
TEST_F(UiCtlSkinTest, TabsAndPages) {
    const uint32_t pages = Make(parent, 0, 1, UiCtlPageProc);
    FrameSetRect(pages, {10, 10}, {400, 300});
    const uint32_t page0 = CtlPageAddPage(pages, nullptr, 0, 0, PlainPageProc, nullptr);
    const uint32_t page1 = CtlPageAddPage(pages, nullptr, 0, 1, PlainPageProc, nullptr);
    FrameSendMessage(pages, CTL_PAGE_MSG_SELECT, reinterpret_cast<void*>(uintptr_t{0}), nullptr);
    FrameLayoutPass();
    const uint32_t tab0 = FrameGetChild(pages, ~0u);
    const uint32_t tab1 = FrameGetChild(pages, ~1u);
    ASSERT_TRUE(tab0 && tab1);
    EXPECT_TRUE(FrameHasClass(tab0, UiCtlTabBtnProc));
    EXPECT_TRUE(FrameHasClass(page0, UiCtlTabPageProc));
    EXPECT_TRUE(FrameHasClass(page1, UiCtlTabPageProc));
    ASSERT_TRUE(CtlBtnIsChecked(tab0));
    EXPECT_EQ(Repaint(tab0), (std::vector<std::string>{"thirds 134721 32x32 L0"}));
    EXPECT_EQ(Repaint(tab1), (std::vector<std::string>{"thirds 134722 32x32 L0"}));
    EXPECT_EQ(Repaint(page0), (std::vector<std::string>{"thirds 134720 32x32 L0"}));
    EXPECT_EQ(FrameGetInsets(tab0).top, 12);
    EXPECT_EQ(FrameGetInsets(tab0).bottom, 4);
    EXPECT_EQ(FrameGetInsets(tab1).top, 14);
    EXPECT_EQ(FrameGetInsets(tab1).bottom, 2);
    EXPECT_EQ(FrameGetInsets(page0).top, 12);
    EXPECT_EQ(FrameGetInsets(pages).top, 0);
}

// The slider: enabled and disabled art, and the metrics.
TEST_F(UiCtlSkinTest, Slider) {
    const uint32_t slider = Make(parent, 0, 1, UiCtlSliderProc);
    FrameSetRect(slider, {10, 300}, {200, 32});
    std::vector<std::string> art = Repaint(slider);
    std::sort(art.begin(), art.end());
    EXPECT_EQ(art, (std::vector<std::string>{"art 134730 32x32 tex 0,0 32x32 op 7 0x0 L5", "thirds 134729 32x16 L4"}));
    FrameEnable(slider, 0);
    art = PaintPending();
    std::sort(art.begin(), art.end());
    EXPECT_EQ(art, (std::vector<std::string>{"art 205452 32x32 tex 0,0 32x32 op 7 0x0 L5", "thirds 205451 32x16 L4"}))
        << "disabling repaints";
}

// The expand, bullet and text skins' small answers.
TEST_F(UiCtlSkinTest, SmallAnswers) {
    const uint32_t view = Make(parent, 0, 1, UiCtlViewProc);
    FrameProc scroll = nullptr;
    FrameSendMessage(view, CTL_VIEW_MSG_GET_SCROLL_PROC, nullptr, &scroll);
    EXPECT_EQ(scroll, UiCtlScrollProc);

    const uint32_t list = Make(parent, 0, 2, UiCtlListProc);
    CtlListMetrics metrics = {};
    FrameSendMessage(list, CTL_LIST_MSG_GET_METRICS, nullptr, &metrics);
    EXPECT_EQ(metrics.scrollProc, UiCtlScrollProc);
    EXPECT_EQ(metrics.leftBorder, 4);
    EXPECT_EQ(metrics.bottomBorder, 2);

    const uint32_t bullet = Make(parent, 0, 3, UiCtlBulletProc);
    EXPECT_EQ(CtlImageListGetIndex(bullet), 0u);
    FrameSendMessage(bullet, UI_CTL_BULLET_MSG_SET_VALUE, nullptr, nullptr);
    EXPECT_EQ(CtlImageListGetIndex(bullet), 1u);
    FrameSendMessage(bullet, UI_CTL_BULLET_MSG_SET_VALUE, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    EXPECT_EQ(CtlImageListGetIndex(bullet), 0u);

    const uint32_t tipText = Make(parent, 0, 4, UiCtlTipTextProc);
    EXPECT_EQ(FrameGetTextStyle(tipText), 8);
    EXPECT_EQ(FrameGetInsets(tipText).left, 12);
    EXPECT_EQ(FrameGetInsets(tipText).bottom, 8);
}

}  // namespace
