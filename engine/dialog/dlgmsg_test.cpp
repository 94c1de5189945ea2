// The message dialog: its children from its styles, its measure and layout,
// its messages, and its children's notifications passed on to its parent.
#include "engine/dialog/dlgmsg.h"

#include <string>
#include <utility>
#include <vector>

#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frame_test.h"
#include "engine/text/text.h"

using namespace frametest;

namespace {

std::wstring Coded(const std::wstring& literal) {
    std::wstring coded;
    coded += (wchar_t)WORD_VALUE_BASE;
    coded += (wchar_t)CONCAT_LITERAL;
    coded += literal;
    coded += (wchar_t)TERM_INTERMEDIATE;
    return coded;
}

// What the parent heard: "<notifyId>:<param>".
std::vector<std::string> s_heard;
// Set by a case: the parent destroys the dialog when it hears of it.
bool s_parentDestroys;

int ParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const auto* notify = static_cast<const FrameMsgNotify*>(param);
    if (hdr->msgId == FRAME_MSG_NOTIFY && notify->notifyId >= FRAME_NOTIFY_EX) {
        s_heard.push_back(std::to_string(notify->notifyId) + ":" + std::to_string((uintptr_t)notify->param));
        if (s_parentDestroys)
            FrameDestroy(notify->frameId);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

// A game's dialog: names the subclasses of its buttons and view.
int ButtonSubclass(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}
int ViewSubclass(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}
int GameDialogProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INFO) {
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = DlgMsgProc;
    } else if (hdr->msgId == DLG_MSG_GET_PROCS) {
        auto* procs = static_cast<DlgMsgProcs*>(out);
        EXPECT_EQ(procs->buttonProc, nullptr);  // zeroed by the dialog
        procs->buttonProc = ButtonSubclass;
        procs->viewProc = ViewSubclass;
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

std::vector<std::pair<uint32_t, EventHandler>> s_registered;

class DlgMsg : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_heard.clear();
        s_parentDestroys = false;
        s_registered.clear();
        static const DlgMsgTestHooks hooks = {
            [](uint32_t id, EventHandler handler, int32_t) { s_registered.push_back({id, handler}); },
            [](uint32_t id, EventHandler handler) {
                for (size_t i = 0; i < s_registered.size(); ++i) {
                    if (s_registered[i].first == id && s_registered[i].second == handler) {
                        s_registered.erase(s_registered.begin() + (std::ptrdiff_t)i);
                        return;
                    }
                }
            }};
        DlgMsgSetTestHooks(&hooks);
        parent = FrameCreate(0, 0, 0, ParentProc, nullptr, nullptr);
    }
    void TearDown() override {
        Quit();
        DlgMsgSetTestHooks(nullptr);
        FrameTest::TearDown();
    }

    // The quit event reaches the handlers the dialog registered.
    void Quit() {
        const std::vector<std::pair<uint32_t, EventHandler>> handlers = s_registered;
        for (const auto& h : handlers) {
            if (h.first == EVENT_QUIT) {
                EventHdr hdr = {0, EVENT_QUIT, 0, &consumed, nullptr};
                h.second(&hdr, nullptr);
            }
        }
    }

    uint32_t Make(uint32_t styles, const wchar_t* text = nullptr, FrameProc proc = DlgMsgProc) {
        const uint32_t id = FrameCreate(parent, styles, 0, proc, const_cast<wchar_t*>(text), nullptr);
        FrameLayoutPass();
        return id;
    }

    // The children's codes and styles, by code.
    static std::vector<std::pair<uint32_t, uint32_t>> Children(uint32_t dialog) {
        std::vector<std::pair<uint32_t, uint32_t>> children;
        for (uint32_t code = 0; code <= 6; ++code) {
            if (const uint32_t c = FrameGetChild(dialog, code))
                children.push_back({code, FrameTestStyles(c, ~0u)});
        }
        return children;
    }

    static FrameRect Rect(uint32_t id) { return FrameFromId(id)->geometry.frameRect; }

    uint32_t parent = 0;
};

TEST_F(DlgMsg, ChildrenFromTheStyles) {
    using Kids = std::vector<std::pair<uint32_t, uint32_t>>;
    const std::pair<uint32_t, uint32_t> view = {1, 0x20300};
    struct Case {
        uint32_t styles;
        Kids children;
    };
    const Case cases[] = {
        {0, {view, {2, 0x226300}}},
        {0x1000, {view, {2, 0x226300}}},
        {0x8000, {view, {5, 0x226300}}},
        {0x8000 | 0x1000, {view, {2, 0x222300}, {5, 0x224300}}},
        {0x10000 | 0x4000, {view, {4, 0x222300}, {6, 0x224300}}},
        {0x10000 | 0x4000 | 0x1000, {view, {2, 0x222300}, {4, 0x220300}, {6, 0x224300}}},
        {0x10000 | 0x8000 | 0x1000, {view, {2, 0x222300}, {5, 0x224300}}},
        {0x10000, {view, {2, 0x226300}}},
        {0x2000, {view, {2, 0x226300}, {3, 0x8300}}},
        {0x80000, {{0, 0}, view, {2, 0x226300}}},
        {0x20000 | 0x2000 | 0x8000, {{0, 0}, view, {3, 0x8300}, {5, 0x226300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.styles);
        const uint32_t dialog = Make(c.styles);
        EXPECT_EQ(Children(dialog), c.children);
        // A modal popup.
        EXPECT_EQ(FrameTestStyles(dialog, FRAME_STYLE_POPUP | FRAME_STYLE_DIM_SCREEN),
                  FRAME_STYLE_POPUP | FRAME_STYLE_DIM_SCREEN);
        FrameDestroy(dialog);
    }
}

TEST_F(DlgMsg, MeasureAndLayout) {
    // A short text measures to the minimum size.
    const std::wstring shortText = Coded(L"Quit?");
    uint32_t dialog = Make(0x8000 | 0x1000, shortText.c_str());
    EXPECT_EQ(FrameMeasure(dialog, {0, 0}).width, 330.0f);
    EXPECT_EQ(FrameMeasure(dialog, {0, 0}).height, 130.0f);
    FrameDestroy(dialog);

    // A long text: the view takes the base width, and the height adds the
    // text, the gaps above (10) and below it (14) and the buttons' row.
    const std::wstring longText = Coded(std::wstring(400, L'x'));
    const float buttonHeight = FrameGetTextHeight(parent) + 8;
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        const float base = wide ? 560.0f : 360.0f;
        dialog = Make(0x8000 | 0x1000 | (wide ? 0x400000u : 0u), longText.c_str());
        const FrameSize size = FrameMeasure(dialog, {0, 0});
        const FrameSize text = FrameMeasureText(parent, std::wstring(400, L'x').c_str(), -1, {0, 0, base, 1e6f}, 0,
                                                FRAME_TEXT_STYLE_DEFAULT, nullptr);
        EXPECT_EQ(size.width, base);
        EXPECT_EQ(size.height, 10 + text.height + 14 + buttonHeight);
        // Laid out at that size (centred on the screen): button 2 at the
        // right edge, button 5 left of it, each at least 120 wide, along the
        // bottom; the view below the top gap, above the buttons and the gap.
        const FrameRect d = Rect(dialog);
        EXPECT_EQ(d.x1 - d.x0, size.width);
        EXPECT_EQ(d.y1 - d.y0, size.height);
        const FrameRect b2 = Rect(FrameGetChild(dialog, 2));
        const FrameRect b5 = Rect(FrameGetChild(dialog, 5));
        EXPECT_EQ(b2.x1, d.x1);
        EXPECT_EQ(b2.y0, d.y0);
        EXPECT_EQ(b2.x1 - b2.x0, 120.0f);
        EXPECT_EQ(b5.x1, b2.x0);
        EXPECT_EQ(b5.y1 - b5.y0, buttonHeight);
        const FrameRect v = Rect(FrameGetChild(dialog, 1));
        EXPECT_EQ(v.x0, d.x0);
        EXPECT_EQ(v.y1, d.y1 - 10);
        EXPECT_EQ(v.y0, d.y0 + buttonHeight + 14);
        FrameDestroy(dialog);
    }

    // With an icon and a check box: the icon 56 x 56 at the top left, the
    // view 10 to its right, the check box 10 above the buttons, the text 16
    // above the check box; 40 more width.
    dialog = Make(0x80000 | 0x2000, longText.c_str());
    // 400 wide: the icon and its gap (66) beside the text measured in what
    // is left, and the 20-unit gap on its right.
    const FrameSize size = FrameMeasure(dialog, {0, 0});
    const FrameSize beside = FrameMeasureText(parent, std::wstring(400, L'x').c_str(), -1,
                                              {0, 0, 400 - 66 - 20, 1e6f}, 0, FRAME_TEXT_STYLE_DEFAULT, nullptr);
    EXPECT_EQ(size.width, 66 + beside.width + 20);
    const FrameRect d = Rect(dialog);
    const FrameRect icon = Rect(FrameGetChild(dialog, 0));
    const FrameRect check = Rect(FrameGetChild(dialog, 3));
    const FrameRect v = Rect(FrameGetChild(dialog, 1));
    EXPECT_EQ(icon.x0, d.x0);
    EXPECT_EQ(icon.y1, d.y1);
    EXPECT_EQ(icon.x1 - icon.x0, 56.0f);
    EXPECT_EQ(icon.y1 - icon.y0, 56.0f);
    EXPECT_EQ(v.x0, icon.x1 + 10);
    EXPECT_EQ(check.y0, d.y0 + buttonHeight + 10);
    EXPECT_EQ(v.y0, check.y1 + 16);
}

TEST_F(DlgMsg, ButtonClicksNotifyTheParentAndClose) {
    struct Case {
        uint32_t styles;
        uint32_t button;
        std::string heard;
    };
    const Case cases[] = {
        {0, 2, "7:0"},
        {0x8000, 5, "10:0"},
        {0x10000 | 0x4000 | 0x1000, 4, "9:0"},
        {0x10000 | 0x4000 | 0x1000, 6, "11:0"},
        {0x10000 | 0x4000 | 0x1000, 2, "7:0"},
    };
    for (const Case& c : cases) {
        for (const bool stay : {false, true}) {
            SCOPED_TRACE(std::to_string(c.styles) + " button " + std::to_string(c.button) + (stay ? " stays" : ""));
            s_heard.clear();
            const uint32_t dialog = Make(c.styles | (stay ? 0x100000u : 0u));
            FrameNotifyParent(FrameGetChild(dialog, c.button), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
            EXPECT_EQ(s_heard, std::vector<std::string>{c.heard});
            EXPECT_EQ(FrameIsValid(dialog), stay);
            if (stay)
                FrameDestroy(dialog);
        }
    }
    // The check box notifies its state and the dialog stays; the view's link
    // is passed on with its parameter and closes.
    s_heard.clear();
    uint32_t dialog = Make(0x2000);
    const uint32_t check = FrameGetChild(dialog, 3);
    FrameNotifyParent(check, CTL_BTN_NOTIFY_CHECKED, nullptr, nullptr);
    FrameNotifyParent(check, CTL_BTN_NOTIFY_UNCHECKED, nullptr, nullptr);
    FrameNotifyParent(check, CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_EQ(s_heard, (std::vector<std::string>{"8:1", "8:0"}));
    EXPECT_TRUE(FrameIsValid(dialog));
    FrameNotifyParent(FrameGetChild(dialog, 1), CTL_NOTIFY_VIEW_LINK, reinterpret_cast<void*>(uintptr_t{42}),
                      nullptr);
    EXPECT_EQ(s_heard.back(), "6:42");
    EXPECT_FALSE(FrameIsValid(dialog));
    // A parent that destroys the dialog on the notification.
    s_parentDestroys = true;
    dialog = Make(0);
    FrameNotifyParent(FrameGetChild(dialog, 2), CTL_BTN_NOTIFY_CLICKED, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(dialog));
    s_parentDestroys = false;
}

TEST_F(DlgMsg, ARealClickOnAButton) {
    IFrameSetScreenMetrics({1024, 1024}, 1.0f);
    FrameSetMouseFlags(1, 0, 0xFF);
    FrameSetMouseFlags(parent, 0, 0xFF);
    FrameSetRect(parent, {0, 0}, {1024, 1024});
    const uint32_t dialog = Make(0x2000);
    FrameLayoutPass();
    auto click = [this](uint32_t child) {
        const FrameRect r = Rect(child);
        const float x = (r.x0 + r.x1) / 2 / 1024, y = (r.y0 + r.y1) / 2 / 1024;
        const EventMouse move = {BUTTONS, 0, x, y, 0, 0};
        const EventMouse down = {0, 0, x, y, 1, 0};
        const EventMouse up = {0, 0, x, y, 0, 0};
        EventHdr hdr = {0, EVENT_MOUSE_MOVE, sizeof(EventMouse), &consumed, nullptr};
        IFrameMouseOnEvent(&hdr, &move);
        hdr.id = EVENT_MOUSE_DOWN;
        IFrameMouseOnEvent(&hdr, &down);
        hdr.id = EVENT_MOUSE_UP;
        IFrameMouseOnEvent(&hdr, &up);
    };
    click(FrameGetChild(dialog, 3));
    int checked = 0;
    FrameSendMessage(dialog, DLG_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1);
    click(FrameGetChild(dialog, 2));
    EXPECT_EQ(s_heard, (std::vector<std::string>{"8:1", "7:0"}));
    EXPECT_FALSE(FrameIsValid(dialog));
}

TEST_F(DlgMsg, MessagesAndSubclasses) {
    const std::wstring text = Coded(L"Hello");
    const uint32_t dialog = Make(0x8000 | 0x1000 | 0x2000, text.c_str(), GameDialogProc);
    for (uint32_t code : {2u, 3u, 5u})
        EXPECT_TRUE(FrameHasClass(FrameGetChild(dialog, code), ButtonSubclass));
    EXPECT_TRUE(FrameHasClass(FrameGetChild(dialog, 1), ViewSubclass));
    EXPECT_FALSE(FrameHasClass(FrameGetChild(dialog, 1), ButtonSubclass));

    int checked = 5;
    FrameSendMessage(dialog, DLG_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 0);
    FrameSendMessage(dialog, DLG_MSG_SET_CHECKED, reinterpret_cast<void*>(uintptr_t{1}), nullptr);
    FrameSendMessage(dialog, DLG_MSG_IS_CHECKED, nullptr, &checked);
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(CtlBtnIsChecked(FrameGetChild(dialog, 3)));
    EXPECT_ASSERTS(FrameSendMessage(dialog, DLG_MSG_IS_CHECKED, nullptr, nullptr), "isChecked");

    // Texts reach their children; a text for a button that does not exist
    // changes nothing.
    // The buttons are at least 4.5 times as wide as high: texts longer than
    // that widen them by 8 units a character.
    const std::wstring yes = Coded(L"Yes, go on now"), no = Coded(L"No, not at all"), other = Coded(L"Other");
    const float before = FrameMeasure(FrameGetChild(dialog, 2), {0, 0}).width;
    EXPECT_EQ(before, 4.5f * 16 + 8);
    FrameSendMessage(dialog, DLG_MSG_SET_BTN_2_TEXT, const_cast<wchar_t*>(no.c_str()), nullptr);
    FrameSendMessage(dialog, DLG_MSG_SET_BTN_5_TEXT, const_cast<wchar_t*>(yes.c_str()), nullptr);
    FrameSendMessage(dialog, DLG_MSG_SET_BTN_4_TEXT, const_cast<wchar_t*>(other.c_str()), nullptr);
    FrameSendMessage(dialog, DLG_MSG_SET_BTN_6_TEXT, const_cast<wchar_t*>(other.c_str()), nullptr);
    EXPECT_EQ(FrameMeasure(FrameGetChild(dialog, 2), {0, 0}).width, 14 * 8 + 8.0f);
    EXPECT_EQ(FrameMeasure(FrameGetChild(dialog, 5), {0, 0}).width, 14 * 8 + 8.0f);
    const FrameSize textBefore = FrameMeasure(FrameGetChild(dialog, 1), {360, 0});
    const std::wstring longer = Coded(L"Hello again");
    FrameSendMessage(dialog, DLG_MSG_SET_TEXT, const_cast<wchar_t*>(longer.c_str()), nullptr);
    EXPECT_EQ(FrameMeasure(FrameGetChild(dialog, 1), {360, 0}).width, textBefore.width + 6 * 8);

    // Without a check box the check-box messages are caller faults.
    const uint32_t plain = Make(0);
    EXPECT_ASSERTS(FrameSendMessage(plain, DLG_MSG_IS_CHECKED, nullptr, &checked),
                   "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
    EXPECT_ASSERTS(FrameSendMessage(plain, DLG_MSG_SET_CHECKED, nullptr, nullptr),
                   "FrameTestStyles(frameId, DLG_MSG_STYLE_BTN_CHECK)");
}

TEST_F(DlgMsg, IconsFromTheSharedImageList) {
    EXPECT_ASSERTS(DlgMsgSetImageList(nullptr), "imageList");
    // Without a list the icon takes its place but shows nothing.
    uint32_t dialog = Make(0x20000);
    ASSERT_NE(FrameGetChild(dialog, 0), 0u);
    EXPECT_EQ(FrameMeasure(FrameGetChild(dialog, 0), {0, 0}).width, 0.0f);
    EXPECT_EQ(Rect(FrameGetChild(dialog, 0)).x1 - Rect(FrameGetChild(dialog, 0)).x0, 56.0f);
    FrameDestroy(dialog);

    HFrameImageList list = FrameImageListCreate(0, 2, 0, {32, 32});
    for (int i = 0; i < 3; ++i)
        FrameImageListAlloc(list);
    DlgMsgSetImageList(list);
    DlgMsgSetImageList(list);  // again: one quit handler
    HandleClose(list);         // the dialogs keep their own reference
    EXPECT_EQ(s_registered.size(), 1u);
    struct Case {
        uint32_t styles;
        uint32_t index;
    };
    for (const Case c : {Case{0x20000, 2}, Case{0x20000 | 0x80000, 2}, Case{0x80000, 0}, Case{0x40000, 1}}) {
        SCOPED_TRACE(c.styles);
        dialog = Make(c.styles);
        // The icon measures to the list's cell size once it has its image.
        EXPECT_EQ(FrameMeasure(FrameGetChild(dialog, 0), {0, 0}).width, 32.0f);
        FrameDestroy(dialog);
    }
}

}  // namespace
