/*
 * Drives the placement handle, the stat line and the small skins through frame messages and checks
 * what comes out. The fixture puts a target with child code 5 in a 1000 x 600 holder; a test adds
 * the handle beside it, sends keys, ticks or rectangles, and reads back the target's placement and
 * the stored window preference. Rectangles are read after a layout pass, because the tests treat a
 * placement as settled only then. The y axis points up, so y1 is the top edge.
 */
#include "game/ui/controls/uictlplace.h"

#include <string>

#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/ui/controls/uictl.h"
#include "game/ui/uiroot_fixture_test.h"

namespace {

class UiCtlPlaceTest : public UiRootFrameTest {
protected:
    void SetUp() override {
        UiRootFrameTest::SetUp();
        m_holder = FrameCreate(m_root, 0, 70, FrameDefProc, nullptr, nullptr);
        FrameSetRect(m_holder, {0, 0}, {1000, 600});
        m_target = FrameCreate(m_holder, 0, 5, FrameDefProc, nullptr, nullptr);
    }
    // The code 5 in the create parameter has to match the code SetUp gave m_target, since the
    // handle finds its target by that code among its siblings.
    uint32_t Handle() {
        UiCtlPlaceCreate create = {5, PREF_WINDOW_CHARACTER};
        return FrameCreate(m_holder, 0, 6, UiCtlPlaceProc, &create, nullptr);
    }
    // One simulated frame of 100 ms: elapsed event, update event, then layout, so that a rectangle
    // set during the tick is already placed when the test reads it.
    void Tick() {
        uint32_t consumed = 0;
        uint32_t ms = 100;
        uint32_t result[2] = {};
        EventHdr elapsedHdr = {0, EVENT_ELAPSED, 4, &consumed, nullptr};
        IFrameOnElapsed(&elapsedHdr, &ms);
        EventHdr updateHdr = {0, EVENT_UPDATE, 4, &consumed, result};
        IFrameOnUpdate(&updateHdr, &ms);
        FrameLayoutPass();
    }
    static FrameRect RectOf(uint32_t frameId) {
        FramePoint pos = {};
        FrameSize size = {};
        FrameGetPlacement(frameId, &pos, &size, nullptr, nullptr);
        return {pos.x, pos.y, pos.x + size.width, pos.y + size.height};
    }
    // Rectangles are compared as text so a failure prints all four edges at once; %g keeps six
    // significant digits, which hides tiny float differences.
    static std::string Text(const FrameRect& r) {
        char text[96];
        std::snprintf(text, sizeof(text), "%g,%g,%g,%g", r.x0, r.y0, r.x1, r.y1);
        return text;
    }
    uint32_t m_holder = 0;
    uint32_t m_target = 0;
};

// A handle over a target that has no size yet waits, ticking, and takes the
// target's rectangle once it has one.
TEST_F(UiCtlPlaceTest, WaitsForTheTargetsSize) {
    const uint32_t handle = Handle();
    EXPECT_TRUE(FrameTestStyles(handle, FRAME_STYLE_POPUP));
    // The target still has no size, so the handle must stay empty however many ticks pass.
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(Text(RectOf(handle)), "0,0,0,0");
    FrameSetRect(m_target, {100, 200}, {300, 150});
    FrameLayoutPass();
    Tick();
    Tick();
    EXPECT_EQ(Text(RectOf(handle)), "100,200,400,350");
    // Placed: no longer waiting (a tick now would be a fault).
    Tick();
    EXPECT_EQ(Text(RectOf(m_target)), "100,200,400,350");
    FrameDestroy(handle);
}

// Key code 31 moves the target up one screen pixel and stores the window.
TEST_F(UiCtlPlaceTest, UpKeyMovesOnePixelAndStores) {
    FrameSetRect(m_target, {100, 200}, {300, 150});
    FrameLayoutPass();
    const uint32_t handle = Handle();
    FrameLayoutPass();
    PrefWindowRecord before = {};
    PrefGetWindow(PREF_WINDOW_CHARACTER, &before);
    // Bottom and top must both shift by this amount: that tells a move from a resize.
    const float pixel = FrameGetPixelSize();
    FrameMsgKey key = {31, 0, 0};
    IFrameSend(FrameFromId(handle), FRAME_MSG_KEY_DOWN, &key, nullptr);
    FrameLayoutPass();
    const FrameRect moved = RectOf(m_target);
    EXPECT_EQ(moved.x0, 100);
    EXPECT_EQ(moved.y0, 200 + pixel);
    EXPECT_EQ(moved.y1, 350 + pixel);
    EXPECT_EQ(Text(RectOf(handle)), Text(moved));
    FramePosition position = {};
    FrameGetPosition(m_target, &position);
    PrefWindowRecord expected = {};
    // The expected record comes from the target's final position through the same conversion, so
    // the test holds whatever anchoring the record uses.
    PrefWindowFromPosition(PREF_WINDOW_CHARACTER, position, &expected);
    PrefWindowRecord stored = {};
    PrefGetWindow(PREF_WINDOW_CHARACTER, &stored);
    EXPECT_EQ(stored.flags, expected.flags);
    EXPECT_FLOAT_EQ(stored.pos1, expected.pos1);
    EXPECT_FLOAT_EQ(stored.pos2, expected.pos2);
    EXPECT_FLOAT_EQ(stored.pos3, expected.pos3);
    EXPECT_FLOAT_EQ(stored.pos4, expected.pos4);
    // Guards against a false pass: had nothing been stored, the old record could not be told from
    // the new one.
    EXPECT_FALSE(stored.pos1 == before.pos1 && stored.pos2 == before.pos2 && stored.pos3 == before.pos3 &&
                 stored.pos4 == before.pos4);
    // Code 28 moves it back down.
    key.key = 28;
    IFrameSend(FrameFromId(handle), FRAME_MSG_KEY_DOWN, &key, nullptr);
    FrameLayoutPass();
    EXPECT_EQ(Text(RectOf(m_target)), "100,200,400,350");
    FrameDestroy(handle);
}

// Dragging the top-left grip moves the left and top edges and keeps the
// right and bottom edges.
TEST_F(UiCtlPlaceTest, TopLeftGripKeepsRightAndBottom) {
    FrameSetRect(m_target, {100, 200}, {300, 150});
    FrameLayoutPass();
    const uint32_t handle = Handle();
    FrameLayoutPass();
    // The grip is pressed before the handle's rectangle changes, so the change counts as a drag of
    // that grip.
    FrameMsgNonclient nc = {0, 0x10, 4, 4};
    IFrameSend(FrameFromId(handle), FRAME_MSG_NONCLIENT, &nc, nullptr);
    // Position 80,200 with size 320 x 170 spans 80..400 by 200..370: right edge 400 and bottom
    // edge 200 are where they were.
    FrameSetRect(handle, {80, 200}, {320, 170});
    FrameLayoutPass();
    FrameLayoutPass();
    EXPECT_EQ(Text(RectOf(m_target)), "80,200,400,370");
    FrameDestroy(handle);
}

TEST_F(UiCtlPlaceTest, GripsAndHitTest) {
    const FrameRect r = {0, 0, 100, 60};
    // Grips are centred on their corner or edge middle. Zone 4 sits on the top-left corner (0,60),
    // giving -4..4 by 56..64; zone 9 sits on the right middle (100,30).
    EXPECT_EQ(Text(UiCtlPlaceGripRect(4, r)), "-4,56,4,64");
    EXPECT_EQ(Text(UiCtlPlaceGripRect(6, r)), "96,-4,104,4");
    EXPECT_EQ(Text(UiCtlPlaceGripRect(9, r)), "96,26,104,34");
    EXPECT_EQ(Text(UiCtlPlaceGripRect(12, r)), "0,0,100,60");
    FrameSetRect(m_target, {100, 200}, {100, 60});
    FrameLayoutPass();
    const uint32_t handle = Handle();
    FrameLayoutPass();
    // Points inside a 100 x 60 handle: corners 4-7, edges 8-11, the middle 12, and 0 for a point
    // beyond the right edge.
    const struct {
        float x, y;
        int zone;
    } cases[] = {{1, 59, 4}, {99, 59, 5}, {99, 1, 6}, {1, 1, 7}, {50, 59, 8}, {99, 30, 9}, {50, 1, 10},
                 {1, 30, 11}, {50, 30, 12}, {150, 30, 0}};
    for (const auto& c : cases) {
        // Starts at 1, which no case expects, so a handler that writes nothing fails even where 0
        // is right.
        int result = 1;
        FrameMsgHitTest test = {c.x, c.y, 100, 60, &result};
        IFrameSend(FrameFromId(handle), FRAME_MSG_HIT_TEST_FRAME, &test, nullptr);
        EXPECT_EQ(result, c.zone) << c.x << "," << c.y;
    }
    FrameDestroy(handle);
}

std::wstring Coded(const CodedString* text) {
    return text;
}

TEST_F(UiCtlPlaceTest, StatValueNumber) {
    const uint32_t stat = FrameCreate(m_holder, 0, 8, UiCtlStatProc, nullptr, nullptr);
    const uint32_t value = FrameGetChild(stat, UI_CTL_STAT_CHILD_VALUE);
    ASSERT_TRUE(value);
    ASSERT_TRUE(FrameGetChild(stat, UI_CTL_STAT_CHILD_NAME));
    // The last case is the lowest 32-bit number, whose absolute value 0x80000000 fits only
    // unsigned.
    const struct {
        int32_t number;
        uint32_t textId;
        uint32_t shown;
    } cases[] = {{-3, 5, 3}, {3, 4, 3}, {0, 4, 0}, {-2147483647 - 1, 5, 0x80000000u}};
    for (const auto& c : cases) {
        // Going through uint32_t keeps a negative number from being sign-extended into the upper
        // half of a 64-bit pointer.
        FrameSendMessage(stat, UI_CTL_STAT_MSG_NUMBER, reinterpret_cast<void*>((uintptr_t)(uint32_t)c.number),
                         nullptr);
        TArray<wchar_t> coded;
        CtlTextGetCodedText(value, &coded);
        const std::wstring expected = Coded(TextEncode(c.textId, {{TEXT_PARAM_NUM1, c.shown}}));
        // Compares just the expected length, so a terminator at the end of the array does not
        // matter.
        EXPECT_EQ(std::wstring(coded.Ptr(), coded.Ptr() + expected.size()), expected) << c.number;
    }
    FrameInsets insets = {};
    IFrameSend(FrameFromId(stat), FRAME_MSG_GET_INSETS, nullptr, &insets);
    EXPECT_EQ(insets.bottom, 2);
    EXPECT_EQ(insets.top, 2);
    // The value measures at least 23 wide.
    EXPECT_GE(FrameMeasure(value, {200, 50}).width, 23);
    FrameDestroy(stat);
}

}  // namespace

namespace {

// The reference for the width test: the toolkit button with the style and class flag the "+"
// button is compared under.
int PlainBtnProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INFO) {
        const auto* info = static_cast<const FrameMsgClassInfo*>(param);
        *info->baseProc = UiCtlBtnProc;
        *info->styles |= 0x20000;
        *info->baseFlags |= 0x1;
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_CREATE) {
        // The default handling runs first so that the button exists before its text is set.
        const int result = FrameDefProc(hdr, param, out);
        CtlBtnSetText(hdr->frameId, L"+");
        return result;
    }
    return FrameDefProc(hdr, param, out);
}

TEST_F(UiCtlPlaceTest, SmallSkins) {
    // The "+" button measures 16 wider than the toolkit's button with the same
    // text, style and class flags.
    const uint32_t plus = FrameCreate(m_holder, 0, 20, UiCtlPlusBtnProc, nullptr, nullptr);
    const uint32_t plain = FrameCreate(m_holder, 0, 21, PlainBtnProc, nullptr, nullptr);
    EXPECT_TRUE(FrameTestStyles(plus, 0x20000));
    const FrameSize a = FrameMeasure(plus, {300, 100});
    const FrameSize b = FrameMeasure(plain, {300, 100});
    EXPECT_EQ(a.width, b.width + 16);
    const uint32_t key = FrameCreate(m_holder, 0, 22, UiCtlKeyTextProc, nullptr, nullptr);
    EXPECT_EQ(FrameGetTextStyle(key), 3);
    const uint32_t strip = FrameCreate(m_holder, 0, 23, UiCtlTitleStripProc, nullptr, nullptr);
    FrameInsets insets = {};
    IFrameSend(FrameFromId(strip), FRAME_MSG_GET_INSETS, nullptr, &insets);
    EXPECT_EQ(insets.top, 20);
    EXPECT_EQ(insets.left, 0);
}

}  // namespace
