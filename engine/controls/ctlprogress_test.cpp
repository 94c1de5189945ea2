/*
 * Drives progress bars through their messages and checks the graphics calls, drawn texts and
 * parent notifications that result. The fixture builds a bar and paints it once; a test then
 * resets the fake graphics log, sends messages and paints again, so that the log holds only what
 * those messages caused to be redrawn. Text decoding is also faked and completes when the test
 * ticks it. Notifications gather in s_heard, which a test clears between runs of the bar. The last
 * test puts a skin procedure over the bar and looks at the record it receives.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "engine/controls/ctlprogress.h"
#include "testsupport/vh_test.h"

namespace {

using namespace ctltest;

// Turns a rectangle into one string, so that a single comparison covers all four edges and a
// failure prints them all.
std::string CtlprogressStr(const FrameRect& r) {
    char text[96];
    snprintf(text, sizeof(text), "%g %g %g %g", r.x0, r.y0, r.x1, r.y1);
    return text;
}

// The counterpart of the bar's AsValue: the number itself is the message parameter, not the
// address of one.
void* FromUint(uint32_t value) {
    return reinterpret_cast<void*>((uintptr_t)value);
}

class CtlProgress : public CtlTest {
protected:
    // The bar is child 3 of the parent, which is the 3 in the notification text "3:6". The closing
    // paint uses up the first redraw, so a test that resets the log afterwards sees only later
    // changes.
    uint32_t MakeBar(uint32_t styles, FrameSize size, uint32_t current, uint32_t maximum) {
        const uint32_t bar = Make(parent, styles, 3, CtlProgressProc);
        FrameSetRect(bar, {100, 100}, size);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, FromUint(maximum), nullptr);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, FromUint(current), nullptr);
        Paint();
        return bar;
    }
    static uint32_t Current(uint32_t bar) {
        // A start value that no test uses, so a message left unanswered cannot pass for a real 0.
        uint32_t current = 12345;
        FrameSendMessage(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
        return current;
    }
    // The fill's model on layer 4 (the only one there).
    static HGrModel Fill(uint32_t bar) {
        TArray<HGrModel>& fill = Layer(bar, CTL_LAYER_BOX);
        EXPECT_EQ(fill.Count(), 1u);
        // The expectation above does not end the test, so an empty layer gives null here instead
        // of an index out of range.
        return fill.Count() ? fill[0] : nullptr;
    }
    static std::vector<std::string> Captions() { return TextsDrawn(); }
};

// The fill is the base's flat quad of content layer 4 over the value's
// part of the bar; the automatic captions use integer division.
TEST_F(CtlProgress, FillAndAutomaticCaptions) {
    struct Case {
        uint32_t styles;
        uint32_t current, maximum;
        float fillRight;
        const char* caption;
    };
    // The bar is 200 wide, so with a maximum of 200 the fill's right edge equals the value. The
    // cases also cover rounding down (18.5 to 18), both styles at once, where the percentage wins,
    // and a maximum of 0, which must give an empty fill without dividing.
    const Case cases[] = {
        {CTL_PROGRESS_STYLE_PERCENT, 37, 200, 37, "18%"},
        {CTL_PROGRESS_STYLE_FRACTION, 37, 200, 37, "37 / 200"},
        {CTL_PROGRESS_STYLE_PERCENT | CTL_PROGRESS_STYLE_FRACTION, 100, 200, 100, "50%"},
        {CTL_PROGRESS_STYLE_PERCENT, 0, 0, 0, "0%"},
        {CTL_PROGRESS_STYLE_FRACTION, 5, 0, 0, "5 / 0"},
        {0, 150, 200, 150, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " of " + std::to_string(c.maximum));
        // The log is cleared for each case, otherwise the single material call expected below
        // would be counted together with those of earlier bars.
        vhtest::FakeGrReset();
        const uint32_t bar = MakeBar(c.styles, {200, 20}, c.current, c.maximum);
        const Quad fill = QuadOf(Fill(bar));
        EXPECT_EQ(fill.xy.x0, 0);
        EXPECT_EQ(fill.xy.x1, c.fillRight);
        EXPECT_EQ(fill.xy.y0, 0);
        EXPECT_EQ(fill.xy.y1, 20);
        EXPECT_EQ(CallsStarting("GrBuildMaterialColor("),
                  (std::vector<std::string>{"GrBuildMaterialColor(0xff808080, 0x3e0, 0x0)"}));
        if (c.caption)
            EXPECT_EQ(Captions(), (std::vector<std::string>{c.caption}));
        else
            EXPECT_TRUE(Captions().empty());
        // Without this the next case's paint would still have the old bar under the same parent.
        FrameDestroy(bar);
    }
}

// A value change redraws the fill, and with an automatic caption the
// caption too; setting the same value redraws nothing.
TEST_F(CtlProgress, ValueChangesRedrawWhatShowsThem) {
    const uint32_t bar = MakeBar(CTL_PROGRESS_STYLE_PERCENT, {200, 20}, 10, 100);
    vhtest::FakeGrReset();
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_PERCENT, FromUint(75), nullptr);
    Paint();
    EXPECT_EQ(Current(bar), 75u);
    // 75 of 100 on a bar 200 wide ends at 150.
    EXPECT_EQ(QuadOf(Fill(bar)).xy.x1, 150);
    EXPECT_EQ(Captions(), (std::vector<std::string>{"75%"}));
    vhtest::FakeGrReset();
    // Both values equal the stored ones, so neither handler invalidates a layer and the paint has
    // nothing to do.
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, FromUint(75), nullptr);
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, FromUint(100), nullptr);
    Paint();
    EXPECT_TRUE(vhtest::FakeGrCalls().empty());
    // A bar without an automatic caption redraws only its fill.
    const uint32_t plain = MakeBar(0, {200, 20}, 10, 100);
    const std::wstring coded = Coded(L"Loading");
    FrameSendMessage(plain, CTL_PROGRESS_MSG_SET_CAPTION, const_cast<wchar_t*>(coded.c_str()), nullptr);
    // Painting before the reset takes care of any redraw the caption asked for, leaving the value
    // change as the only cause of what follows.
    Paint();
    vhtest::FakeGrReset();
    FrameSendMessage(plain, CTL_PROGRESS_MSG_SET_CURRENT, FromUint(20), nullptr);
    Paint();
    EXPECT_TRUE(Captions().empty());
    // 20 of 100 across 200; the fill was rebuilt while no caption was drawn, so only the box layer
    // was invalidated.
    EXPECT_EQ(QuadOf(Fill(plain)).xy.x1, 40);
    EXPECT_EQ(CtlProgressGetMax(plain), 100u);
    EXPECT_ASSERTS(FrameSendMessage(plain, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, nullptr), "curr");
    EXPECT_ASSERTS(FrameSendMessage(plain, CTL_PROGRESS_MSG_GET_MAX, nullptr, nullptr), "max");
    EXPECT_ASSERTS(FrameSendMessage(plain, CTL_PROGRESS_MSG_SET_SPEED, nullptr, nullptr), "incrementsPerSecond");
}

// A running bar moves by whole steps of the ticks' elapsed time and stops
// at its end with one notification 6; it stays registered for ticks.
TEST_F(CtlProgress, RunningBarsStopAtTheirEnd) {
    const uint32_t bar = MakeBar(0, {200, 20}, 0, 100);
    CtlProgressSetSpeed(bar, 10);
    // Each tick is worth 2.5 steps. The half steps must be carried over: 39 ticks make 97.5 and
    // show 97, while dropping the halves would give only 78.
    for (int i = 0; i < 39; ++i)
        Tick(250);
    EXPECT_EQ(Current(bar), 97u);  // 9.75 s
    EXPECT_TRUE(s_heard.empty());
    Tick(250);
    EXPECT_EQ(Current(bar), 100u);
    EXPECT_EQ(s_heard, (std::vector<std::string>{"3:6"}));
    // The bar still receives these ticks, but its speed is 0 by now, so neither the value nor the
    // count of notifications may change.
    for (int i = 0; i < 8; ++i)
        Tick(250);
    EXPECT_EQ(Current(bar), 100u);
    EXPECT_EQ(s_heard.size(), 1u);
    Paint();
    EXPECT_EQ(QuadOf(Fill(bar)).xy.x1, 200);

    // Toward zero; a step never passes the end.
    s_heard.clear();
    CtlProgressSetSpeed(bar, -30);
    Tick(250);  // 7.5 steps: 7
    EXPECT_EQ(Current(bar), 93u);
    // With the first tick this makes 14, or 105 steps for a value of 100. After 13 ticks 3 are
    // left and the last tick offers 8, so the step must be cut to 3 or the unsigned value would
    // wrap.
    for (int i = 0; i < 13; ++i)
        Tick(250);
    EXPECT_EQ(Current(bar), 0u);
    EXPECT_EQ(s_heard, (std::vector<std::string>{"3:6"}));

    // A value above the maximum stops at once; a small speed waits for
    // its first whole step.
    s_heard.clear();
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, FromUint(150), nullptr);
    CtlProgressSetSpeed(bar, 5);
    // 0.1 s at 5 per second is only half a step, which shows that a value above the maximum ends
    // the run without waiting for a whole one.
    Tick(100);
    EXPECT_EQ(s_heard, (std::vector<std::string>{"3:6"}));
    EXPECT_EQ(Current(bar), 150u);
    s_heard.clear();
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, FromUint(10), nullptr);
    CtlProgressSetSpeed(bar, 0.5f);
    // Half a step, kept as time; the second tick completes it and moves the value from 10 to 11.
    Tick(1000);
    EXPECT_EQ(Current(bar), 10u);
    Tick(1000);
    EXPECT_EQ(Current(bar), 11u);
    EXPECT_TRUE(s_heard.empty());
}

// The caption shows on a horizontal bar at least 0.85 text heights high.
TEST_F(CtlProgress, CaptionNeedsRoomAndAHorizontalBar) {
    // The text height is 12, so the caption needs a bar of 0.85 x 12 = 10.2: a height of 10 is too
    // low and 11 is enough.
    FrameDefineFont(0, 0, 1, 0, {6, 12}, 0, nullptr, nullptr);
    FrameDefineTextStyle(1, 1, 0, {0xff102030}, nullptr);
    struct Case {
        FrameSize size;
        bool shown;
    };
    // The third bar has ample height but is vertical; the last is square, which counts as
    // horizontal and shows its caption.
    const Case cases[] = {{{200, 10}, false}, {{200, 11}, true}, {{20, 200}, false}, {{200, 200}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + " x " + std::to_string(c.size.height));
        vhtest::FakeGrReset();
        const uint32_t bar = Make(parent, CTL_PROGRESS_STYLE_PERCENT, 3, CtlProgressProc);
        FrameSetTextStyle(bar, 1);
        FrameSetRect(bar, {100, 100}, c.size);
        // No maximum is sent, so the bar keeps its default of 100.
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, FromUint(50), nullptr);
        Paint();
        EXPECT_EQ(Captions().size(), c.shown ? 1u : 0u);
        FrameDestroy(bar);
    }
    // Measured: the available width by 1.5 text heights.
    const uint32_t bar = Make(parent, 0, 3, CtlProgressProc);
    FrameSetTextStyle(bar, 1);
    // The available height of 0 plays no part: the height comes from the text alone, 1.5 x 12 =
    // 18.
    const FrameSize size = FrameMeasure(bar, {300, 0});
    EXPECT_EQ(size.width, 300);
    EXPECT_EQ(size.height, 18);
}

// A vertical bar's fill is built in the turned rectangle and turned back
// upright by its model transform.
TEST_F(CtlProgress, VerticalFillIsTurnedUpright) {
    // The client rectangle {0, 0, 20, 200} is turned to {0, -20, 200, 0}, and 25 of 100 fills it
    // to x = 50.
    const uint32_t bar = MakeBar(0, {20, 200}, 25, 100);
    const HGrModel fill = Fill(bar);
    const Quad q = QuadOf(fill);
    EXPECT_EQ(CtlprogressStr(q.xy), CtlprogressStr({0, -20, 50, 0}));
    const std::vector<std::string>& calls = vhtest::FakeGrCalls();
    const std::string basis = "GrTransformApplyBasis(2, {0, -1, 0, 0} {1, 0, 0, 0} {0, 0, 1, 0})";
    const std::string stored = "GrModelSetTransform(" + vhtest::FakeGrModelName(fill) + ", 0)";
    const auto at = std::find(calls.begin(), calls.end(), basis);
    ASSERT_NE(at, calls.end());
    ASSERT_NE(at + 1, calls.end());
    // The transform must be stored in the model directly after the basis is applied; once the
    // transform is reset to identity, storing it would leave the fill lying on its side.
    EXPECT_EQ(*(at + 1), stored);

    // A rectangle away from the origin shows that the edges are both swapped and negated, which
    // zeros would hide.
    FrameRect rect = {10, 20, 30, 220};
    EXPECT_TRUE(CtlProgressRectIsVertical(rect));
    CtlProgressRectToHorizontal(&rect);
    EXPECT_EQ(CtlprogressStr(rect), CtlprogressStr({20, -30, 220, -10}));
    EXPECT_FALSE(CtlProgressRectIsVertical(rect));
    EXPECT_FALSE(CtlProgressRectIsVertical({0, 0, 10, 10}));
    // The rectangle was turned above and is now 200 wide and 20 high, so a second turn is refused.
    EXPECT_ASSERTS(CtlProgressRectToHorizontal(&rect), "CtlProgressRectIsVertical(*rect)");
    EXPECT_ASSERTS(CtlProgressRectToHorizontal(nullptr), "rect");
    EXPECT_ASSERTS(CtlProgressRectIsVertical({0, 0, -1, 10}), "MathRectIsValid(rect)");
}

// A coded caption is decoded; the same text again asks nothing; null
// clears it; a language change decodes it again; an automatic caption
// refuses one.
TEST_F(CtlProgress, CodedCaptions) {
    vhtest::FakeTextReset(1);
    const uint32_t bar = MakeBar(0, {200, 20}, 50, 100);
    const std::wstring coded = Coded(L"Loading");
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CAPTION, const_cast<wchar_t*>(coded.c_str()), nullptr);
    // The second send finds the same coded text stored and returns early. One pending request and
    // none cancelled show that it did not replace the first.
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CAPTION, const_cast<wchar_t*>(coded.c_str()), nullptr);
    EXPECT_EQ(vhtest::FakeTextPending(), 1u);
    EXPECT_EQ(vhtest::FakeTextCancelled(), 0u);
    // Delivers the decoded text to the bar; until then there is no caption to draw.
    vhtest::FakeTextTick();
    vhtest::FakeGrReset();
    Paint();
    EXPECT_EQ(Captions(), (std::vector<std::string>{"Loading"}));
    // The bar kept the coded text, so the broadcast alone is enough for a new request.
    FrameSetLanguage(0, 1);
    EXPECT_EQ(vhtest::FakeTextPending(), 1u);
    vhtest::FakeTextTick();
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CAPTION, nullptr, nullptr);
    vhtest::FakeGrReset();
    Paint();
    EXPECT_TRUE(Captions().empty());
    EXPECT_EQ(QuadOf(Fill(bar)).xy.x1, 100);  // the fill was not rebuilt
    const uint32_t percent = MakeBar(CTL_PROGRESS_STYLE_PERCENT, {200, 20}, 50, 100);
    EXPECT_ASSERTS(FrameSendMessage(percent, CTL_PROGRESS_MSG_SET_CAPTION, const_cast<wchar_t*>(coded.c_str()), nullptr),
                   "!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)");
}

// A skin above the bar gets the draw record and draws instead of it.
std::vector<std::string> s_ctlprogressDrawn;
// Answers the draw message itself and returns 1, which keeps the bar's default drawing from
// running. The other messages go on to the base, so the bar underneath still keeps the values and
// builds the record.
int DrawingSkinProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INFO)
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlProgressProc;
    if (hdr->msgId == CTL_PROGRESS_MSG_DRAW) {
        const auto* record = static_cast<const CtlProgressDrawRecord*>(param);
        char text[96];
        snprintf(text, sizeof(text), "%u of %u %ls %g x %g layers %#x", record->current, record->maximum,
                 record->text ? record->text : L"-", record->paint.clientWidth, record->paint.clientHeight,
                 record->paint.layers);
        s_ctlprogressDrawn.push_back(text);
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

TEST_F(CtlProgress, ASkinGetsTheDrawRecord) {
    s_ctlprogressDrawn.clear();
    const uint32_t bar = Make(parent, CTL_PROGRESS_STYLE_FRACTION, 3, DrawingSkinProc);
    FrameSetRect(bar, {100, 100}, {200, 20});
    FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, FromUint(7), nullptr);
    vhtest::FakeGrReset();
    Paint();
    ASSERT_FALSE(s_ctlprogressDrawn.empty());
    // The first 27 characters end at the l of "layers", which leaves the layer mask of this paint
    // out of the comparison.
    EXPECT_EQ(s_ctlprogressDrawn.back().substr(0, 27), "7 of 100 7 / 100 200 x 20 l");
    // The default drawing would have built a material for the fill.
    EXPECT_TRUE(CallsStarting("GrBuildMaterialColor(").empty());
    s_ctlprogressDrawn.clear();
    FrameSendMessage(bar, CTL_PROGRESS_MSG_REDRAW, FromUint(CTL_PROGRESS_PART_CAPTION), nullptr);
    Paint();
    ASSERT_EQ(s_ctlprogressDrawn.size(), 1u);
    // The caption is on layer 6, and bit 6 is 0x40; the fill's layer must not be in the mask when
    // only the caption is asked for.
    EXPECT_NE(s_ctlprogressDrawn[0].find("layers 0x40"), std::string::npos);
}

}  // namespace
