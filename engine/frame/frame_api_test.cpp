// The frame API: the state and identity operations, and the checks every
// function makes on its frame ids (0 where a frame is required, an id whose
// frame is gone).
#include <functional>
#include <string>
#include <vector>

#include "engine/frame/frame_test.h"

using namespace frametest;

namespace {

// Fixture for the tests below. It adds only a short way to make a frame whose class procedure
// records the messages it gets, so a test can compare return values with what was really sent.
class FrameApi : public FrameTest {
protected:
    // Frames made here run TraceProc<1>, which is why the expected trace lines begin with "C1" and
    // why the action table is keyed with 1. With no arguments the parent and the styles are both
    // 0.
    uint32_t Make(uint32_t parent = 0, uint32_t styles = 0) {
        return FrameCreate(parent, styles, 0, TraceProc<1>, nullptr, nullptr);
    }
};

// Filters a trace down to the lines for one message, keeping their order. Trace lines have the
// form "C1:id:message", possibly with more fields after another colon, so the tests can ignore
// unrelated traffic.
std::vector<std::string> Only(const std::vector<std::string>& trace, uint32_t msgId) {
    std::vector<std::string> out;
    // The leading colon ties the match to the start of a field: ":12" is not found inside
    // "C1:7:312".
    const std::string suffix = ":" + std::to_string(msgId);
    for (const std::string& line : trace) {
        // The search starts at index 3, just past "C1:", so the colon before the frame id cannot
        // match. Without that, a frame with id 50 would give a hit at index 2 for message 50, and
        // the real message field would never be looked at.
        const size_t at = line.find(suffix, 3);
        // The number must also end where the field ends, either at the end of the line or at a
        // colon. For message 12, "C1:7:12" and "C1:7:12:1" pass, but "C1:7:123" does not.
        if (at != std::string::npos && (at + suffix.size() == line.size() || line[at + suffix.size()] == ':'))
            out.push_back(line);
    }
    return out;
}

// FrameShow and FrameEnable return two kinds of value: the class's answer when the state changed
// and a message went out, or the current state as 1 or 0 when nothing changed. The answers 7 and 9
// are chosen so that the two cannot be confused for showing.
TEST_F(FrameApi, ShowAndEnableSendOnlyOnAChange) {
    const uint32_t id = Make();
    // The common start of the expected trace lines for this frame; the message number is appended
    // below.
    const std::string c = "C1:" + std::to_string(id) + ":";
    // The new state travels in the pointer parameter itself, as the value 1 or 0, so it is tested
    // for null and must not be dereferenced. Showing answers 7 and hiding answers 9.
    s_actions[{1, FRAME_MSG_SHOW}] = [](const FrameMsgHdr*, void* param, void*) {
        return param ? 7 : 9;  // what the class answers
    };
    // Discards what creating the frame recorded, so the trace checked below starts with the
    // FrameShow calls.
    TakeTrace();
    // The result is 1, the current state, and not 7, which shows that the class was not asked.
    EXPECT_EQ(FrameShow(id, 1), 1);  // shown already: nothing sent
    EXPECT_EQ(FrameShow(id, 0), 9);
    EXPECT_FALSE(FrameIsShown(id));
    // Already hidden, so the state 0 comes back instead of another 9.
    EXPECT_EQ(FrameShow(id, 0), 0);
    // The 5 is reduced to 1 before it is compared and sent, so the class sees a non-null parameter
    // and answers 7.
    EXPECT_EQ(FrameShow(id, 5), 7);  // any non-zero value shows
    // Four calls but two messages: only the hide that returned 9 and the show that returned 7
    // changed the state.
    EXPECT_EQ(Only(TakeTrace(), FRAME_MSG_SHOW), (std::vector<std::string>{c + "50", c + "50"}));
    // No action is set for the enable message, and sending it yields 0. This call returns that 0
    // from the send, while the next returns 0 as the unchanged state; only the trace tells them
    // apart.
    EXPECT_EQ(FrameEnable(id, 0), 0);
    EXPECT_EQ(FrameEnable(id, 0), 0);
    EXPECT_FALSE(FrameIsEnabled(id));
    // The frame does become enabled here. The 0 is the class's answer to the message, not the new
    // state, so callers cannot read success from it.
    EXPECT_EQ(FrameEnable(id, 1), 0);
    // With nothing left to change, the result is the current state, 1.
    EXPECT_EQ(FrameEnable(id, 1), 1);
    // Again two messages for four calls: one for the first disable and one for the first enable.
    EXPECT_EQ(Only(TakeTrace(), FRAME_MSG_ENABLE), (std::vector<std::string>{c + "12", c + "12"}));
    // The own state only: a hidden or disabled parent does not count.
    const uint32_t child = Make(id);
    // The calls above left the parent shown and enabled, so both of these are real changes. They
    // happen after the child exists, and the child's own bits stay as they were.
    FrameShow(id, 0);
    FrameEnable(id, 0);
    EXPECT_TRUE(FrameIsShown(child));
    EXPECT_TRUE(FrameIsEnabled(child));
    // The tree-wide queries do take the parent into account, so they disagree with the two
    // own-state queries just above.
    EXPECT_FALSE(FrameIsVisible(child));
    EXPECT_FALSE(FrameIsEnabledInTree(child));
}

// Checks the plain accessors and the flag setters, reading the state bits straight from the Frame
// where the API has no query for them.
TEST_F(FrameApi, StylesUserWordAndStateFlags) {
    const uint32_t id = Make(0, FRAME_STYLE_EPHEMERAL | 0x1000);
    EXPECT_EQ(FrameTestStyles(id, FRAME_STYLE_DIM_SCREEN | FRAME_STYLE_VIEWPORT), 0u);
    // The result is the styles that match the mask, not a yes or no. Two bits are asked for, one
    // is set, and 0x1000 comes back.
    EXPECT_EQ(FrameTestStyles(id, 0x1000 | FRAME_STYLE_VIEWPORT), 0x1000u);
    EXPECT_EQ(FrameGetUserData(id), 0u);
    // A value with the top bit set checks that the full 32 bits survive the round trip.
    FrameSetUserData(id, 0xDEADBEEF);
    EXPECT_EQ(FrameGetUserData(id), 0xDEADBEEFu);
    EXPECT_EQ(FrameIsMouseOver(id), 0u);
    // Sets the hover bit directly, so the test needs no mouse input. The three masks are the bits
    // to set, to clear and to toggle, in that order.
    IFrameSetState(FrameFromId(id), FRAME_STATE_HOVER, 0, 0);
    // The raw state bit is returned, so a caller must test for non-zero and not compare with 1.
    EXPECT_EQ(FrameIsMouseOver(id), FRAME_STATE_HOVER);
    EXPECT_TRUE(FrameFromId(id)->state & FRAME_STATE_HIDE_WITH_UI);  // on at creation
    FrameSetHideWithUi(id, 0);
    EXPECT_FALSE(FrameFromId(id)->state & FRAME_STATE_HIDE_WITH_UI);
    // Any non-zero flag counts as on, as with FrameShow.
    FrameSetHideWithUi(id, 2);
    EXPECT_TRUE(FrameFromId(id)->state & FRAME_STATE_HIDE_WITH_UI);
    // The sense is inverted: the stored bit means "no render message", so disabling sets it and
    // enabling clears it.
    FrameEnableRenderMessage(id, 0);
    EXPECT_TRUE(FrameFromId(id)->state & FRAME_STATE_NO_RENDER_MSG);
    FrameEnableRenderMessage(id, 1);
    EXPECT_FALSE(FrameFromId(id)->state & FRAME_STATE_NO_RENDER_MSG);
    FrameSetOpacityNotify(id, true);
    EXPECT_TRUE(FrameFromId(id)->state & FRAME_STATE_OPACITY_NOTIFY);
    EXPECT_FALSE(FrameIsDestroying(id));
}

// Every function that needs a frame refuses 0 and an id whose frame is gone;
// those that take 0 as the root (the placement and point mapping, the focus,
// forms, and the geometry accessors and layout calls) do so.
TEST_F(FrameApi, FrameIdChecks) {
    const uint32_t live = Make();
    const uint32_t dead = Make();
    // From here on the id is non-zero but names no frame, which is the second kind of bad id the
    // table tries.
    FrameDestroy(dead);
    // The lambdas that capture by reference use these locals, so they must be declared before the
    // table and outlive the loop that runs it.
    FrameRect margins = {0, 0, 100, 100};
    FrameMarginsParams mp = {};
    FrameSize occupied = {};
    FramePosition pos = {};
    const FrameDims dims = {10, 10};
    const FrameRect rect = {0, 0, 10, 10};
    const int32_t hotspot[2] = {0, 0};
    uint32_t result = 0;
    // One API function to try with bad ids, and the assertion text expected for 0 and for a
    // destroyed frame's id.
    struct Case {
        const char* name;
        std::function<void(uint32_t)> call;
        const char* zeroText;  // null: 0 is the root
        // Applies to every entry but FrameDragBegin, which asserts with its own text for a dead
        // frame and so gives a fourth value.
        const char* deadText = "Validate(id)";
    };
    // The other arguments are mostly simple fillers, since the id check is expected to fire first.
    // A new function that takes a frame id needs an entry here, with nullptr as its zero text if 0
    // means the root.
    const std::vector<Case> cases = {
        {"FrameShow", [](uint32_t id) { FrameShow(id, 1); }, "frameId"},
        {"FrameEnable", [](uint32_t id) { FrameEnable(id, 1); }, "frameId"},
        {"FrameIsShown", [](uint32_t id) { FrameIsShown(id); }, "frameId"},
        {"FrameIsEnabled", [](uint32_t id) { FrameIsEnabled(id); }, "frameId"},
        {"FrameIsVisible", [](uint32_t id) { FrameIsVisible(id); }, "frameId"},
        {"FrameIsEnabledInTree", [](uint32_t id) { FrameIsEnabledInTree(id); }, "frameId"},
        {"FrameHasFocus", [](uint32_t id) { FrameHasFocus(id); }, "frameId"},
        {"FrameIsMouseOver", [](uint32_t id) { FrameIsMouseOver(id); }, "frameId"},
        {"FrameIsDestroying", [](uint32_t id) { FrameIsDestroying(id); }, "frameId"},
        {"FrameTestStyles", [](uint32_t id) { FrameTestStyles(id, 1); }, "frameId"},
        {"FrameGetUserData", [](uint32_t id) { FrameGetUserData(id); }, "frameId"},
        {"FrameSetUserData", [](uint32_t id) { FrameSetUserData(id, 1); }, "frameId"},
        {"FrameSetHideWithUi", [](uint32_t id) { FrameSetHideWithUi(id, 1); }, "frameId"},
        {"FrameSetOpacityNotify", [](uint32_t id) { FrameSetOpacityNotify(id, true); }, "frameId"},
        {"FrameEnableRenderMessage", [](uint32_t id) { FrameEnableRenderMessage(id, 1); }, "frameId"},
        {"FrameDestroyChildren", [](uint32_t id) { FrameDestroyChildren(id); }, "frameId"},
        {"FrameClose", [](uint32_t id) { FrameClose(id); }, "frameId"},
        {"FrameSendMessage", [](uint32_t id) { FrameSendMessage(id, FRAME_MSG_EX, nullptr, nullptr); }, "frameId"},
        {"FrameNotifyParent", [](uint32_t id) { FrameNotifyParent(id, FRAME_NOTIFY_EX, nullptr, nullptr); },
         "childId"},
        {"FrameRegisterBroadcast", [](uint32_t id) { FrameRegisterBroadcast(id, FRAME_MSG_EX); }, "frameId"},
        {"FrameUnregisterBroadcast", [](uint32_t id) { FrameUnregisterBroadcast(id, FRAME_MSG_EX); }, "frameId"},
        {"FrameSubclass", [](uint32_t id) { FrameSubclass(id, TraceProc<2>, 0); }, "frameId"},
        {"FrameSetSubclass", [](uint32_t id) { FrameSetSubclass(id, 0, TraceProc<2>, 0); }, "frameId"},
        {"FrameUnsubclass", [](uint32_t id) { FrameUnsubclass(id, 0); }, "frameId"},
        {"FrameSetClassFlags", [](uint32_t id) { FrameSetClassFlags(id, TraceProc<1>, 1, 0); }, "frameId"},
        {"FrameHasClass", [](uint32_t id) { FrameHasClass(id, TraceProc<1>); }, "frameId"},
        {"FrameGetParent", [](uint32_t id) { FrameGetParent(id); }, "frameId"},
        {"FrameGetChild", [](uint32_t id) { FrameGetChild(id, 5); }, nullptr},
        {"FrameGetCode", [](uint32_t id) { FrameGetCode(id); }, "frameId"},
        {"FrameGetRelative", [](uint32_t id) { FrameGetRelative(id, FRAME_REL_FIRST_CHILD, 0); }, "frameId"},
        {"FrameContains", [](uint32_t id) { FrameContains(id, 1); }, "frameId"},
        {"FrameSetLayer", [](uint32_t id) { FrameSetLayer(id, 1); }, "frameId"},
        {"FrameSetChildOrder", [](uint32_t id) { FrameSetChildOrder(id, FRAME_ORDER_AFTER, 0); }, "frameId"},
        {"FrameActivate", [](uint32_t id) { FrameActivate(id); }, "frameId"},
        {"FrameSetTimer", [](uint32_t id) { FrameSetTimer(id, 1, 1.0f); }, "frameId"},
        {"FrameKillTimer", [](uint32_t id) { FrameKillTimer(id, 1); }, "frameId"},
        {"FrameSetTip", [](uint32_t id) { FrameSetTip(id, 0, TraceProc<2>, nullptr, 0); }, "frameId"},
        {"FrameSetTipPlacement", [](uint32_t id) { FrameSetTipPlacement(id, 0, 0, {0, 0}); }, "frameId"},
        {"FrameClearTip", [](uint32_t id) { FrameClearTip(id); }, "frameId"},
        {"FrameHasTip", [](uint32_t id) { FrameHasTip(id); }, "frameId"},
        {"FrameSetTitle", [](uint32_t id) { FrameSetTitle(id, L"\x0100"); }, "frameId"},
        {"FrameSetHotkey", [](uint32_t id) { FrameSetHotkey(id, L"\x0100"); }, "frameId"},
        {"FrameGetTitle", [](uint32_t id) { FrameGetTitle(id); }, "frameId"},
        {"FrameGetHotkeyText", [](uint32_t id) { FrameGetHotkeyText(id); }, "frameId"},
        {"FrameMarginsPlace", [&](uint32_t id) { FrameMarginsPlace(id, FRAME_MARGINS_LEFT, &margins, &mp); },
         "frameId"},
        {"FrameMarginsMeasure",
         [&](uint32_t id) { FrameMarginsMeasure(id, FRAME_MARGINS_LEFT, &margins, &occupied, &mp); }, "frameId"},
        {"FrameAddLayerRect", [&](uint32_t id) { FrameAddLayerRect(id, 0, 0, rect, 0, nullptr); }, "frameId"},
        {"FrameGetPlacement", [](uint32_t id) { FrameGetPlacement(id, nullptr, nullptr, nullptr, nullptr); },
         nullptr},
        {"FrameGetPosition", [&](uint32_t id) { FrameGetPosition(id, &pos); }, nullptr},
        {"FrameSetPosition", [&](uint32_t id) { FrameSetPosition(id, pos); }, nullptr},
        {"FrameGetInsets", [](uint32_t id) { FrameGetInsets(id); }, nullptr},
        {"FrameGetClientRect", [](uint32_t id) { FrameGetClientRect(id); }, nullptr},
        {"FrameGetMinSize", [](uint32_t id) { FrameGetMinSize(id); }, nullptr},
        {"FrameSetMinSize", [&](uint32_t id) { FrameSetMinSize(id, &dims); }, nullptr},
        {"FrameSetMaxSize", [&](uint32_t id) { FrameSetMaxSize(id, &dims); }, nullptr},
        {"FrameSetChildOffset", [](uint32_t id) { FrameSetChildOffset(id, {0, 0}); }, nullptr},
        {"FrameGetPreferredSize", [](uint32_t id) { FrameGetPreferredSize(id); }, nullptr},
        {"FrameMeasure", [](uint32_t id) { FrameMeasure(id, {10, 10}); }, nullptr},
        {"FrameSetSize", [](uint32_t id) { FrameSetSize(id, {10, 10}); }, "frameId"},
        {"FrameSetWidth", [](uint32_t id) { FrameSetWidth(id, 10); }, "frameId"},
        {"FrameSetHeight", [](uint32_t id) { FrameSetHeight(id, 10); }, "frameId"},
        {"FrameSetRect", [](uint32_t id) { FrameSetRect(id, {0, 0}, {10, 10}); }, "frameId"},
        {"FrameSetAnchoredRect",
         [](uint32_t id) { FrameSetAnchoredRect(id, {0, 0}, {10, 10}, FRAME_POS_LEFT | FRAME_POS_BOTTOM); },
         "frameId"},
        {"FrameMove", [](uint32_t id) { FrameMove(id, {0, 0}); }, "frameId"},
        {"FrameInvalidateSize", [](uint32_t id) { FrameInvalidateSize(id); }, nullptr},
        {"FrameInvalidateLayout", [](uint32_t id) { FrameInvalidateLayout(id); }, nullptr},
        {"FrameMapPoint", [](uint32_t id) { FrameMapPoint(id, {0, 0}, 1); }, nullptr},
        {"FrameMapNormalizedPoint", [](uint32_t id) { FrameMapNormalizedPoint(id, {0, 0}); }, nullptr},
        {"FrameSetProjection", [](uint32_t id) { FrameSetProjection(id, 1, 100, 0); }, nullptr},
        {"FrameAddLayoutItem", [](uint32_t id) { FrameAddLayoutItem(id, 1, 0, -1); }, "frameId"},
        {"FrameApplyForm", [](uint32_t id) { FrameApplyForm(id, L"None"); }, nullptr},
        {"FrameAddModels", [](uint32_t id) { FrameAddModels(id, 0, nullptr, 0); }, "frameId"},
        {"FrameInvalidate", [](uint32_t id) { FrameInvalidate(id); }, "frameId"},
        {"FrameInvalidateLayers", [](uint32_t id) { FrameInvalidateLayers(id, 1); }, "frameId"},
        {"FrameGetOpacity", [](uint32_t id) { FrameGetOpacity(id); }, "frameId"},
        {"FrameSetOpacity", [](uint32_t id) { FrameSetOpacity(id, 1); }, "frameId"},
        {"FrameFadeOpacity", [](uint32_t id) { FrameFadeOpacity(id, 0, 1, 1, 0); }, "frameId"},
        {"FrameSetTextStyle", [](uint32_t id) { FrameSetTextStyle(id, 0); }, "frameId"},
        {"FrameGetTextHeight", [](uint32_t id) { FrameGetTextHeight(id); }, "frameId"},
        {"FrameRequestText", [](uint32_t id) { FrameRequestText(id, L"\x0100", 1); }, "frameId"},
        {"FrameAddText",
         [&](uint32_t id) { FrameAddText(id, L"x", -1, rect, 0, 0, 0, {0}, nullptr, nullptr, 6); }, "frameId"},
        {"FrameMeasureText", [&](uint32_t id) { FrameMeasureText(id, L"x", -1, rect, 0, 0, nullptr); }, "frameId"},
        {"FrameSetFocus", [](uint32_t id) { FrameSetFocus(id); }, nullptr},
        {"FrameRegisterKey", [](uint32_t id) { FrameRegisterKey(id, 65, 0); }, "frameId"},
        {"FrameUnregisterKey", [](uint32_t id) { FrameUnregisterKey(id, 65, 0); }, "frameId"},
        {"FrameUnregisterAllKeys", [](uint32_t id) { FrameUnregisterAllKeys(id); }, "frameId"},
        {"FrameRegisterKeyHook", [](uint32_t id) { FrameRegisterKeyHook(id, 0); }, "frameId"},
        {"FrameUnregisterKeyHook", [](uint32_t id) { FrameUnregisterKeyHook(id); }, "frameId"},
        {"FrameSetMouseFlags", [](uint32_t id) { FrameSetMouseFlags(id, 0, 0); }, "frameId"},
        {"FrameDragBegin", [](uint32_t id) { FrameDragBegin(id, 0, 0, 0, nullptr, 0); }, "sourceFrameId",
         "sourceFrame"},
        {"FrameSetCursor", [](uint32_t id) { FrameSetCursor(id, 0); }, "frameId"},
        {"FrameSetCursorFile", [](uint32_t id) { FrameSetCursorFile(id, L"c.tga"); }, "frameId"},
        {"FrameSetCursorArtFile", [&](uint32_t id) { FrameSetCursorArtFile(id, L"c.tga", hotspot); }, "frameId"},
        {"FrameClearCursor", [](uint32_t id) { FrameClearCursor(id); }, "frameId"},
    };
    for (const Case& c : cases) {
        // Names the function in a failure message; otherwise every failure would point at the same
        // two lines of the loop.
        SCOPED_TRACE(c.name);
        // For functions that take 0 as the root, the call with 0 is skipped altogether, so this
        // table says nothing about what they do with it.
        if (c.zeroText)
            EXPECT_ASSERTS(c.call(0), c.zeroText);
        // Taking 0 as the root does not excuse a dead id: those functions must assert here too.
        EXPECT_ASSERTS(c.call(dead), c.deadText);
    }
    (void)result;
    // The ids a few functions accept whatever they are.
    EXPECT_FALSE(FrameIsValid(dead));
    EXPECT_FALSE(FrameIsValid(0));
    // Destroying the same id a second time is accepted, so it is called without expecting an
    // assertion.
    FrameDestroy(dead);
    // Only the first id of FrameContains must name a frame, as the table checks. A dead or zero
    // second id simply counts as not contained.
    EXPECT_FALSE(FrameContains(live, dead));
    EXPECT_FALSE(FrameContains(live, 0));
    // 0 is valid here as the root, so what is refused is mapping from a frame to itself.
    EXPECT_ASSERTS(FrameMapPoint(0, {0, 0}, 0), "srcFrameId != dstFrameId");
    // The frame is live, so this assertion comes from the null output pointer and not from the id.
    EXPECT_ASSERTS(FrameGetPosition(live, nullptr), "position");
}

}  // namespace
