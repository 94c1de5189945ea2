#include <cstdint>
#include <string>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "engine/controls/ctlslider.h"
#include "testsupport/vh_test.h"

namespace {

using namespace ctltest;

// What the parent heard: "6", "7:<value>" and "8:<value>".
std::vector<std::string> s_ctlsliderNotes;

int SliderParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId >= FRAME_NOTIFY_EX) {
            std::string note = std::to_string(notify->notifyId);
            if (notify->notifyId != CTL_SLIDER_NOTIFY_PRESSED)
                note += ":" + std::to_string((int32_t)reinterpret_cast<intptr_t>(notify->param));
            s_ctlsliderNotes.push_back(note);
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

void* CtlsliderFromInt(int32_t value) {
    return reinterpret_cast<void*>((intptr_t)value);
}

class CtlSlider : public CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_ctlsliderNotes.clear();
        sliderParent = Make(0, 0, 0, SliderParentProc);
        FrameSetRect(sliderParent, {0, 0}, {1024, 1024});
    }

    // A slider at (100, 100) of `size` with a range and a value.
    uint32_t MakeSlider(uint32_t styles, FrameSize size, CtlSliderRange range, int32_t value) {
        const uint32_t slider = Make(sliderParent, styles | CTL_STYLE_TAB_STOP, 1, CtlSliderProc, &range);
        FrameSetRect(slider, {100, 100}, size);
        FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, CtlsliderFromInt(value), nullptr);
        Paint();
        return slider;
    }

    static int32_t Value(uint32_t slider) {
        int32_t value = -12345;
        FrameSendMessage(slider, CTL_SLIDER_MSG_GET_VALUE, nullptr, &value);
        return value;
    }

    // The thumb's model (layer 5) and how far its transform moves it.
    static float ThumbMove(uint32_t slider, bool vertical = false) {
        TArray<HGrModel>& thumb = Layer(slider, CTL_LAYER_THUMB);
        EXPECT_EQ(thumb.Count(), 1u);
        if (thumb.Count() != 1)
            return -1;
        const MathVec3 placement = vhtest::FakeGrModelPlacement(thumb[0]);
        return vertical ? placement.y : placement.x;
    }

    std::vector<std::string> TakeNotes() {
        std::vector<std::string> notes = std::move(s_ctlsliderNotes);
        s_ctlsliderNotes.clear();
        return notes;
    }

    uint32_t sliderParent = 0;
};

// A horizontal slider 110 x 16: the thumb 8 x 16 travels 102 units, the
// track is a band 4 thick across the middle.
TEST_F(CtlSlider, UnskinnedPartsAndTheThumbOnWholeValues) {
    const uint32_t slider = MakeSlider(0, {110, 16}, {0, 10}, 3);
    const Quad track = QuadOf(Layer(slider, CTL_LAYER_BOX)[0]);
    EXPECT_EQ(track.xy.x0, 0);
    EXPECT_EQ(track.xy.x1, 110);
    EXPECT_EQ(track.xy.y0, 6);
    EXPECT_EQ(track.xy.y1, 10);
    const Quad thumb = QuadOf(Layer(slider, CTL_LAYER_THUMB)[0]);
    EXPECT_EQ(thumb.xy.x0, 0);
    EXPECT_EQ(thumb.xy.x1, 8);
    EXPECT_EQ(thumb.xy.y0, 0);
    EXPECT_EQ(thumb.xy.y1, 16);
    EXPECT_NEAR(ThumbMove(slider), 30.6f, 1e-4f);
    const std::vector<std::string> colours = CallsStarting("GrBuildMaterialColor(");
    EXPECT_EQ(colours, (std::vector<std::string>{"GrBuildMaterialColor(0xff808080, 0x3e0, 0x0)",
                                                 "GrBuildMaterialColor(0xffc8c8c8, 0x3e0, 0x0)"}));
    // A value set moves the thumb's model without a new one.
    const HGrModel model = Layer(slider, CTL_LAYER_THUMB)[0];
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, CtlsliderFromInt(10), nullptr);
    EXPECT_NEAR(ThumbMove(slider), 102, 1e-4f);
    EXPECT_EQ(Layer(slider, CTL_LAYER_THUMB)[0], model);
    EXPECT_TRUE(TakeNotes().empty());

    // Disabled, the thumb takes the track's colour.
    vhtest::FakeGrReset();
    FrameEnable(slider, 0);
    FrameInvalidate(slider);
    Paint();
    EXPECT_EQ(CallsStarting("GrBuildMaterialColor("),
              (std::vector<std::string>{"GrBuildMaterialColor(0xffc8c8c8, 0x3e0, 0x0)",
                                        "GrBuildMaterialColor(0xffc8c8c8, 0x3e0, 0x0)"}));

    // Values outside the range, and a missing out record, are caller faults.
    EXPECT_ASSERTS(FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, CtlsliderFromInt(11), nullptr), "value <= m_range.max");
    EXPECT_ASSERTS(FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, CtlsliderFromInt(-1), nullptr), "value >= m_range.min");
    EXPECT_ASSERTS(FrameSendMessage(slider, CTL_SLIDER_MSG_GET_VALUE, nullptr, nullptr), "value");
}

// Pressing the track right of the thumb steps toward the pointer: once at
// once, again after 0.25 s, then every 1 / (max - min) s until the thumb
// reaches the pointer; every step notifies 7.
TEST_F(CtlSlider, HoldingTheTrackStepsTowardThePointer) {
    const uint32_t slider = MakeSlider(0, {110, 16}, {0, 10}, 3);
    // The thumb of value 7 is centred at 0.7 x 102 + 4 = 75.4.
    Press({100 + 75.4f, 108});
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"6", "7:4"}));
    Tick(240);
    EXPECT_TRUE(TakeNotes().empty());
    Tick(10);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7:5"}));
    std::vector<int32_t> values;
    for (int i = 0; i < 5; ++i) {
        Tick(100);
        values.push_back(Value(slider));
    }
    EXPECT_EQ(values, (std::vector<int32_t>{6, 7, 7, 7, 7}));
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7:6", "7:7"}));
    EXPECT_NEAR(ThumbMove(slider), 0.7f * 102, 1e-3f);
    Release({100 + 75.4f, 108});
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"8:7"}));

    // Held again and moved left while held: the target follows the pointer.
    Press({100 + 4, 108});
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"6", "7:6"}));
    MoveTo({100 + 0.5f * 102 + 4, 108}, 1);
    Tick(250);
    for (int i = 0; i < 4; ++i)
        Tick(100);
    EXPECT_EQ(Value(slider), 5);
    Release({100 + 0.5f * 102 + 4, 108});
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7:5", "8:5"}));
    // Released, nothing steps any more.
    Tick(250);
    Tick(100);
    EXPECT_TRUE(TakeNotes().empty());
}

// Dragging the thumb follows the pointer; the release snaps the fraction
// to the nearest whole value.
TEST_F(CtlSlider, ADragReleasedBetweenValuesSnapsToTheNearest) {
    const uint32_t slider = MakeSlider(0, {110, 16}, {0, 10}, 3);
    const float centre3 = 0.3f * 102 + 4;
    Press({100 + centre3, 108});
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"6"}));
    // Fraction 0.46: 5 by rounding, the thumb shown at 5.
    MoveTo({100 + 0.46f * 102 + 4, 108}, 1);
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7:5"}));
    EXPECT_NEAR(ThumbMove(slider), 51, 1e-3f);
    Release({100 + 0.46f * 102 + 4, 108});
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"8:5"}));

    // The fraction is now 0.5: stepping toward 0.62 stops at 0.6 (0.7 is
    // farther). From 0.46 it would go on to 0.66, which shows 7.
    Press({100 + 0.62f * 102 + 4, 108});
    for (int i = 0; i < 6; ++i)
        Tick(100);
    Release({100 + 0.62f * 102 + 4, 108});
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"6", "7:6", "8:6"}));
    EXPECT_EQ(Value(slider), 6);
}

// Keys: Right and Down add a step, Left and Up take one away, so Up on a
// vertical slider lowers the value although the value grows upward.
TEST_F(CtlSlider, ArrowKeysStepAndUpLowersAVerticalSlider) {
    const uint32_t slider = MakeSlider(CTL_SLIDER_STYLE_VERTICAL, {16, 110}, {0, 10}, 5);
    FrameSetFocus(slider);
    struct Case {
        uint32_t key;
        int32_t value;
    };
    const Case cases[] = {{CTL_KEY_UP, 4},    {CTL_KEY_LEFT, 3}, {CTL_KEY_DOWN, 4},
                          {CTL_KEY_RIGHT, 5}, {CTL_KEY_HOME, 5}, {CTL_KEY_A, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Key(c.key);
        EXPECT_EQ(Value(slider), c.value);
    }
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7:4", "7:3", "7:4", "7:5"}));
    // The vertical thumb moves up with the value: 0.5 x (110 - 16).
    EXPECT_NEAR(ThumbMove(slider, true), 47, 1e-3f);
    // The ends hold.
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, CtlsliderFromInt(0), nullptr);
    Key(CTL_KEY_UP);
    EXPECT_EQ(Value(slider), 0);
    EXPECT_TRUE(TakeNotes().empty());
}

TEST_F(CtlSlider, MeasuresHalfTheThicknessPerValue) {
    struct Case {
        uint32_t styles;
        CtlSliderRange range;
        FrameSize size;
    };
    const Case cases[] = {
        {0, {0, 100}, {800, 16}},
        {CTL_SLIDER_STYLE_VERTICAL, {0, 100}, {8, 400}},
        {0, {-5, 5}, {80, 16}},
        {0, {5, 5}, {0, 16}},
    };
    for (const Case& c : cases) {
        const uint32_t slider = Make(sliderParent, c.styles, 2, CtlSliderProc, &c.range);
        const FrameSize size = FrameMeasure(slider, {0, 0});
        EXPECT_EQ(size.width, c.size.width);
        EXPECT_EQ(size.height, c.size.height);
        FrameDestroy(slider);
    }
}

// A range of one value keeps it: no step, no timer, no division by zero.
TEST_F(CtlSlider, ARangeOfOneValueNeverSteps) {
    const uint32_t slider = MakeSlider(0, {110, 16}, {5, 5}, 5);
    EXPECT_EQ(Value(slider), 5);
    EXPECT_EQ(ThumbMove(slider), 0);
    FrameSetFocus(slider);
    Key(CTL_KEY_RIGHT);
    Key(CTL_KEY_LEFT);
    Press({100 + 90, 108});
    Tick(250);
    Tick(100);
    MoveTo({100 + 100, 108}, 1);
    Release({100 + 100, 108});
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"6", "8:5"}));
    EXPECT_EQ(Value(slider), 5);
    // Dragged, the thumb stays on the value.
    Press({100 + 4, 108});
    MoveTo({100 + 60, 108}, 1);
    Release({100 + 60, 108});
    EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"6", "8:5"}));
    EXPECT_EQ(ThumbMove(slider), 0);
}

// A new range moves nothing by itself but draws the thumb again and asks
// for a new size; a skin's metrics size the thumb.
int BigThumbSkinProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_INFO)
        *static_cast<FrameMsgClassInfo*>(param)->baseProc = CtlSliderProc;
    if (hdr->msgId == CTL_SLIDER_MSG_METRICS) {
        *static_cast<CtlSliderMetrics*>(out) = {6, 20, 10};
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

TEST_F(CtlSlider, SkinMetricsAndNewRanges) {
    const CtlSliderRange range = {0, 4};
    const uint32_t slider = Make(sliderParent, 0, 1, BigThumbSkinProc, &range);
    FrameSetRect(slider, {100, 100}, {90, 20});
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_VALUE, CtlsliderFromInt(2), nullptr);
    Paint();
    EXPECT_NEAR(ThumbMove(slider), 40, 1e-4f);  // 0.5 x (90 - 10)
    const Quad thumb = QuadOf(Layer(slider, CTL_LAYER_THUMB)[0]);
    EXPECT_EQ(thumb.xy.x1 - thumb.xy.x0, 10);
    EXPECT_EQ(FrameMeasure(slider, {0, 0}).width, 40);  // 4 x 20 / 2
    const CtlSliderRange wider = {0, 8};
    FrameSendMessage(slider, CTL_SLIDER_MSG_SET_RANGE, const_cast<CtlSliderRange*>(&wider), nullptr);
    Paint();
    EXPECT_EQ(Value(slider), 4);  // the fraction stays 0.5
    EXPECT_EQ(FrameMeasure(slider, {0, 0}).width, 80);
}

}  // namespace
