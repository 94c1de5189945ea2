// Highlights, the animated selection, the labelled edit box, the divider,
// the group header, the hint frame and the drop-down menu on the frame
// system with the graphics and text fakes.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/services/profile.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctllist.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/grtrans.h"
#include "game/ui/controls/uictl2_int.h"
#include "game/ui/controls/uictl_test.h"
#include "game/ui/controls/uictldropmenu.h"
#include "game/ui/controls/uictlgroupheader.h"
#include "game/ui/controls/uictlhighlight.h"
#include "game/ui/controls/uictlhint.h"

namespace {

using uictltest::s_art;
using uictltest::s_artCalls;

// Notifications with their params: "<child code>:<id>=<param>".
std::vector<std::string> s_notes;

// Only ids from FRAME_NOTIFY_EX up are recorded and answered with 1; lower ids and other messages
// go on to FrameDefProc. Child 6 sending id 6 with a null param gives "6:6=0".
int NoteParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const auto* notify = static_cast<const FrameMsgNotify*>(param);
        if (notify->notifyId >= FRAME_NOTIFY_EX) {
            // The param is printed as an integer, which suits notifications that carry a small
            // value in the pointer itself, such as an open state or a menu value. A pointer to
            // real data would print as an address and make no stable expectation.
            s_notes.push_back(std::to_string(notify->childCode) + ":" + std::to_string(notify->notifyId) + "=" +
                              std::to_string((uintptr_t)notify->param));
            return 1;
        }
    }
    return FrameDefProc(hdr, param, out);
}

class UiCtlMoreTest : public uictltest::UiCtlTest {
protected:
    // The base fixture has to run first because it provides the parent that the notes frame is
    // made under. s_notes has static storage and would otherwise bring the previous test's entries
    // along.
    void SetUp() override {
        UiCtlTest::SetUp();
        s_notes.clear();
        notes = Make(parent, 0, 9, NoteParentProc);
        FrameSetMouseFlags(notes, 0, 0xFF);
        FrameSetRect(notes, {0, 0}, {1024, 1024});
    }
    // Forms loaded through IFrameLoadFormsFromProfile, as the group header fixture does, are kept
    // outside the fixture object. The reset stops them from reaching the next test.
    void TearDown() override {
        UiCtlTest::TearDown();
        IFrameFormReset();
    }
    // Puts proc on top of a plain frame as a subclass, so the look bits arrive as class flags and
    // not as frame styles. The divider and the animated selection, in contrast, get theirs as
    // styles through Make. The corner at (100, 100) and the 200 x 100 default are what the hit
    // test numbers rest on.
    uint32_t Pushed(FrameProc proc, uint32_t classFlags, FrameSize size = {200, 100}) {
        const uint32_t id = Make(parent, 0, 0, ctltest::LogParentProc);
        FrameSubclass(id, proc, classFlags);
        FrameSetRect(id, {100, 100}, size);
        return id;
    }
    uint32_t notes = 0;
};

// ---------------------------------------------------------------------------
// Hint frame

TEST_F(UiCtlMoreTest, HintLooksInsetsAndCloseButton) {
    // Bit 0x1 adds the close button and raises the top inset from 12 to 26. Bit 0x2 picks 151819
    // and wins over 0x4, as 0x6 and 0x7 show; 0x4 counts only without 0x2, as in 0x5.
    const struct {
        uint32_t flags;
        uint32_t art;
        float top;
        bool close;
    } cases[] = {
        {0x0, 151817, 12, false}, {0x1, 151817, 26, true},  {0x2, 151819, 12, false},
        {0x4, 344369, 12, false}, {0x6, 151819, 12, false}, {0x7, 151819, 26, true},
        {0x5, 344369, 26, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IUiCtlHintArt(c.flags), c.art) << c.flags;
        const uint32_t id = Pushed(UiCtlHintProc, c.flags);
        const FrameInsets insets = FrameGetInsets(id);
        EXPECT_EQ(insets.left, 10) << c.flags;
        EXPECT_EQ(insets.bottom, 12) << c.flags;
        EXPECT_EQ(insets.right, 10) << c.flags;
        EXPECT_EQ(insets.top, c.top) << c.flags;
        const std::vector<std::string> art = Repaint(id);
        // An ASSERT leaves the test at once, so art[0] below is not read from an empty vector.
        ASSERT_FALSE(art.empty()) << c.flags;
        EXPECT_EQ(art[0], "thirds " + std::to_string(c.art) + " 32x32 L1") << c.flags;
        if (c.close) {
            ASSERT_EQ(art.size(), 2u) << c.flags;
            // The button list of the look: the warning list for 0x2.
            const uint32_t list = (c.flags & 0x2) || (c.flags & 0x4) ? 151820 : 151818;
            // Either look bit selects 151820, so flags 0x7 and 0x5 share that list and only the
            // bare 0x1 uses 151818.
            EXPECT_EQ(art[1], "image " + std::to_string(list) + " #0 L2") << c.flags;
            // 18 and 2 in from the right, 26 and 10 down from the top.
            const FrameRect f = s_artCalls[0].rect;
            // y grows upwards, so y1 is the top edge. Measured from the lower left corner of a 200
            // x 100 rectangle, the button covers x 182..198 and y 74..90, the same square
            // HintHitTest probes. Drawing and hit testing have to keep agreeing on it.
            EXPECT_EQ(s_artCalls[1].rect.x0, f.x1 - 18);
            EXPECT_EQ(s_artCalls[1].rect.x1, f.x1 - 2);
            EXPECT_EQ(s_artCalls[1].rect.y0, f.y1 - 26);
            EXPECT_EQ(s_artCalls[1].rect.y1, f.y1 - 10);
        } else {
            EXPECT_EQ(art.size(), 1u) << c.flags;
        }
        FrameDestroy(id);
    }
}

// The button's square is half open: 182 and 74 belong to it, 198 and 90 do not. The cases sit just
// on either side of each edge, so a swapped comparison shows up.
TEST_F(UiCtlMoreTest, HintHitTest) {
    // A 200 x 100 frame: the button is x 182..198, y 74..90.
    const struct {
        uint32_t flags;
        float x, y;
        int result;
    } cases[] = {
        {0x1, 182, 74, 2},   {0x1, 197.9f, 89.9f, 2}, {0x1, 181.9f, 80, 1}, {0x1, 198, 80, 1},
        {0x1, 190, 73.9f, 1}, {0x1, 190, 90, 1},      {0x3, 190, 80, 2},
        // Not closable: the result is left alone everywhere.
        {0x0, 190, 80, 1},   {0x2, 190, 80, 1},       {0x6, 190, 80, 1},
    };
    // The last argument is the result found so far. IUiCtlHintHitTest hands that 1 back unless the
    // point is on a button that exists, when it answers 2.
    for (const auto& c : cases)
        EXPECT_EQ(IUiCtlHintHitTest(c.flags, c.x, c.y, 200, 100, 1), c.result) << c.flags << " " << c.x << "," << c.y;
    // Through the frame: the close button's nonclient part.
    const uint32_t closable = Pushed(UiCtlHintProc, 0x1);
    Paint();
    // The frame's corner is added because FrameHitTest gets the point outside the frame's own
    // coordinates: local (190, 80) becomes (290, 180).
    EXPECT_EQ(FrameHitTest(closable, {100 + 190, 100 + 80}), 2);
    const uint32_t plain = Pushed(UiCtlHintProc, 0x0);
    Paint();
    EXPECT_EQ(FrameHitTest(plain, {100 + 190, 100 + 80}), 1);
}

// ---------------------------------------------------------------------------
// Highlight

TEST_F(UiCtlMoreTest, HighlightArtMaterialAndInsets) {
    // The table fixes which look wins when several bits are set: 0x8 first, then 0x2, then 0x4,
    // then 0x10. So 0xa and 0x18 look like 0x8, 0x6 like 0x2 and 0x14 like 0x4. Texture op 4 and
    // the larger insets go with 0x8 alone.
    const struct {
        uint32_t flags;
        uint32_t art;
        uint32_t op;
        FrameInsets insets;
    } cases[] = {
        {0x0, 134696, 7, {6, 4, 6, 4}},  {0x2, 134698, 7, {6, 4, 6, 4}},  {0x4, 134697, 7, {6, 4, 6, 4}},
        {0x8, 156340, 4, {4, 9, 4, 10}}, {0xa, 156340, 4, {4, 9, 4, 10}}, {0x10, 191395, 7, {6, 4, 6, 4}},
        {0x6, 134698, 7, {6, 4, 6, 4}},  {0x14, 134697, 7, {6, 4, 6, 4}}, {0x18, 156340, 4, {4, 9, 4, 10}},
    };
    for (const auto& c : cases) {
        const uint32_t id = Pushed(UiCtlHighlightProc, c.flags);
        const FrameInsets insets = FrameGetInsets(id);
        EXPECT_EQ(insets.left, c.insets.left) << c.flags;
        EXPECT_EQ(insets.bottom, c.insets.bottom) << c.flags;
        EXPECT_EQ(insets.right, c.insets.right) << c.flags;
        EXPECT_EQ(insets.top, c.insets.top) << c.flags;
        const std::vector<std::string> art = Repaint(id);
        ASSERT_EQ(art.size(), 1u) << c.flags;
        EXPECT_EQ(art[0], "thirds " + std::to_string(c.art) + " 32x32 L0") << c.flags;
        EXPECT_EQ(s_artCalls[0].textureOp, c.op) << c.flags;
        FrameDestroy(id);
    }
}

TEST_F(UiCtlMoreTest, HighlightOverlayDrawsOnLayerNineOnly) {
    const uint32_t id = Pushed(UiCtlHighlightProc, 0x1 | 0x8);
    // This paint uses up what is pending from creation, so each PaintPending below reports only
    // the layers invalidated just before it.
    Paint();
    // Layer 0 alone: nothing.
    FrameInvalidateLayers(id, 0x1);
    EXPECT_TRUE(PaintPending(id).empty());
    // Layer 9: the overlay art, whatever 0x8 says.
    FrameInvalidateLayers(id, 0x200);
    // Bit n of the mask stands for layer n: 0x200 is 1 << 9, as 0x1 is layer 0.
    const std::vector<std::string> art = PaintPending(id);
    ASSERT_EQ(art.size(), 1u);
    EXPECT_EQ(art[0], "thirds 144524 32x32 L9");
    EXPECT_EQ(s_artCalls[0].textureOp, 4u);
    // No insets of its own: the frame's defaults (0).
    const FrameInsets insets = FrameGetInsets(id);
    EXPECT_EQ(insets.left, 0);
    EXPECT_EQ(insets.top, 0);
}

TEST_F(UiCtlMoreTest, HighlightHalfTransparent) {
    const uint32_t half = Pushed(UiCtlHighlightProc, 0x20 | 0x2);
    // The reset empties the call log, so the count covers this one repaint and not the creation
    // before it.
    vhtest::FakeGrReset();
    Repaint(half);
    EXPECT_EQ(CallsStarting("GrModelSetColor").size(), 1u);
    ASSERT_FALSE(CallsStarting("GrModelSetColor").empty());
    // Only the alpha byte differs from opaque white: 0x80 is 128 of 255, about one half. Without
    // 0x20 the colour is not set at all, which the second half of the test checks.
    EXPECT_NE(CallsStarting("GrModelSetColor")[0].find("0x80ffffff"), std::string::npos);
    const uint32_t full = Pushed(UiCtlHighlightProc, 0x2);
    vhtest::FakeGrReset();
    Repaint(full);
    EXPECT_TRUE(CallsStarting("GrModelSetColor").empty());
}

// ---------------------------------------------------------------------------
// Animated selection

TEST_F(UiCtlMoreTest, AnimSelectionBorderGeometry) {
    for (const bool slow : {false, true}) {
        // The calls of the previous round must be dropped here, or the counts of geosets and
        // textures below would double on the second pass.
        vhtest::FakeGrReset();
        const uint32_t id = Make(parent, slow ? 0x1000 : 0, 0, UiCtlAnimSelectionProc);
        FrameSetRect(id, {100, 100}, {200, 50});
        const std::vector<std::string> geosets = CallsStarting("GrGeosetCreate(");
        ASSERT_EQ(geosets.size(), 2u);
        EXPECT_EQ(geosets[0], "GrGeosetCreate(10, 0x101, 24, 0)");
        // The two geosets get along with a single texture load.
        const std::vector<std::string> textures = CallsStarting("GrTextureCreateFromFile");
        ASSERT_EQ(textures.size(), 1u);
        Paint();
        // The selection adds one model to layer 9, and that model carries both geosets.
        TArray<HGrModel>& layer = Layer(id, 9);
        ASSERT_EQ(layer.Count(), 1u);
        // The model's first geoset is the border's first: v 0.5 outside, 1 inside.
        IUiCtlBorderGeoset expected[2];
        // Style 0x1000 changes the border as well as the speed. 0.12987 is 2.5 times 0.051948, the
        // same ratio as between the speeds 0.5 and 0.2.
        IUiCtlBuildSelectionBorder(slow ? 0.051948f : 0.12987f, expected);
        const vhtest::FakeGrGeoset& g = vhtest::FakeGrModelGeoset(layer[0]);
        // The create call above names 10 vertices and 24 indices, so 50 floats make five for each
        // vertex.
        ASSERT_EQ(g.vertices.size(), 50u);
        for (size_t i = 0; i < 50; ++i)
            EXPECT_FLOAT_EQ(g.vertices[i], expected[0].vertices[i]) << i;
        ASSERT_EQ(g.indices.size(), 24u);
        for (size_t i = 0; i < 24; ++i)
            EXPECT_EQ(g.indices[i], IUiCtlBorderGeoset::s_indices[i]) << i;
        FrameDestroy(id);
    }
}

TEST_F(UiCtlMoreTest, AnimSelectionRunsAtItsSpeedAndStaysInRange) {
    for (const bool slow : {false, true}) {
        const uint32_t id = Make(parent, slow ? 0x1000 : 0, 0, UiCtlAnimSelectionProc);
        FrameSetRect(id, {100, 100}, {200, 50});
        // One second moves the texture 0.5 (0.2 with style 0x1000).
        FrameMsgTimer timer = {0, 1.0f};
        // Sending the message directly fixes the step at exactly one second, whatever the test
        // clock says.
        IFrameSend(FrameFromId(id), FRAME_MSG_TIMER, &timer, nullptr);
        // The texture is shifted by the negative of the offset, hence the minus sign here and in
        // the other readings. Starting from 0, one second gives 0.5 * 1 or 0.2 * 1.
        EXPECT_NEAR(-vhtest::FakeGrTranslation(GR_TRANSFORM_TEXTURE).x, slow ? 0.2f : 0.5f, 1e-6f);
        // A long run of ticks: always in [0, 1).
        timer.seconds = 0.01666f;
        // 20000 steps of 0.01666 s are about 333 seconds, which wraps the offset some 166 times at
        // speed 0.5 and 66 times at 0.2. Rounding errors have time to pile up near the wrap, where
        // a result of exactly 1 would break the half-open range.
        for (int i = 0; i < 20000; ++i) {
            IFrameSend(FrameFromId(id), FRAME_MSG_TIMER, &timer, nullptr);
            const float offset = -vhtest::FakeGrTranslation(GR_TRANSFORM_TEXTURE).x;
            ASSERT_GE(offset, 0.0f) << i;
            ASSERT_LT(offset, 1.0f) << i;
        }
        FrameDestroy(id);
    }
    // The rule itself over awkward steps.
    const struct {
        // The cases are chosen for the wrap: a step of 1e6 s covers 500000 whole turns, 0.99999994
        // is the largest float below 1 and gets a step too small to matter, and several sums land
        // on 1 exactly or within rounding.
        float offset, speed, seconds;
    } cases[] = {
        {0, 0.5f, 1e6f}, {0.99999994f, 0.5f, 1e-9f}, {0.5f, 0.5f, 1}, {0.7f, 0.2f, 1.5f}, {0, 0.2f, 12345.678f},
        {0.99f, 0.5f, 0.02f},
    };
    for (const auto& c : cases) {
        const float next = IUiCtlAnimSelectionAdvance(c.offset, c.speed, c.seconds);
        EXPECT_GE(next, 0.0f) << c.offset << " " << c.seconds;
        EXPECT_LT(next, 1.0f) << c.offset << " " << c.seconds;
    }
    // 0.7 + 0.2 * 1.5 is 1 and has to come back as 0. A result just below 1 would pass the range
    // check above but fails here. The last case, 0.25 + 0.05, does not wrap.
    EXPECT_NEAR(IUiCtlAnimSelectionAdvance(0.7f, 0.2f, 1.5f), 0.0f, 1e-6f);
    EXPECT_NEAR(IUiCtlAnimSelectionAdvance(0.99f, 0.5f, 0.02f), 0.0f, 1e-6f);
    EXPECT_NEAR(IUiCtlAnimSelectionAdvance(0.25f, 0.5f, 0.1f), 0.3f, 1e-6f);
}

// The offsets the selection set, read as each timer message returns.
std::vector<float> s_offsets;
// Filled in step with s_offsets, one entry for each timer message, so the sum is the time the
// selection has been told about.
std::vector<float> s_timerSeconds;

// FrameDefProc has to run first: it passes the message down to the selection below this subclass,
// which sets the new texture shift. Reading the shift before that call would give the offset of
// the previous timer message.
int TimerSpyProc(const FrameMsgHdr* hdr, void* param, void* out) {
    const int result = FrameDefProc(hdr, param, out);
    if (hdr->msgId == FRAME_MSG_TIMER) {
        s_timerSeconds.push_back(static_cast<const FrameMsgTimer*>(param)->seconds);
        s_offsets.push_back(-vhtest::FakeGrTranslation(GR_TRANSFORM_TEXTURE).x);
    }
    return result;
}

TEST_F(UiCtlMoreTest, AnimSelectionTimerOnTheClock) {
    s_offsets.clear();
    s_timerSeconds.clear();
    const uint32_t id = Make(parent, 0x1000, 0, UiCtlAnimSelectionProc);
    FrameSubclass(id, TimerSpyProc, 0);
    FrameSetRect(id, {100, 100}, {200, 50});
    // A second of 17 ms updates: the timer fires on each and restarts itself.
    for (int i = 0; i < 60; ++i)
        Tick(17);
    // 60 updates may give slightly fewer timer messages, so two are allowed to be absent.
    ASSERT_GE(s_offsets.size(), 58u);
    float seconds = 0;
    for (float s : s_timerSeconds)
        seconds += s;
    // The expected offset comes from the seconds actually delivered, not from 60 * 0.017, so a
    // lost first tick does not matter. For the full 1.02 s it would be 0.2 * 1.02 = 0.204. The
    // wide tolerance covers the sum of many float steps.
    EXPECT_NEAR(s_offsets.back(), std::fmod(0.2f * seconds, 1.0f), 1e-4f);
}

// ---------------------------------------------------------------------------
// Labelled edit box

TEST_F(UiCtlMoreTest, LabelEditForwardsEditMessages) {
    // The create struct holds only a pointer into this string, so the string has to stay alive as
    // a named local while the control is made.
    const std::wstring label = ctltest::Coded(L"Name");
    const UiCtlLabelEditCreate create = {0, label.c_str()};
    const uint32_t id = Make(notes, 0, 4, UiCtlLabelEditProc, &create);
    FrameSetRect(id, {100, 100}, {300, 30});
    Paint();
    const uint32_t edit = FrameGetChild(id, UI_CTL_LABEL_EDIT_CHILD_EDIT);
    const uint32_t text = FrameGetChild(id, UI_CTL_LABEL_EDIT_CHILD_LABEL);
    ASSERT_NE(edit, 0u);
    ASSERT_NE(text, 0u);
    EXPECT_TRUE(FrameHasClass(edit, UiCtlEditProc));
    // Comparing with the whole mask demands both style bits; a test for nonzero would accept one
    // of them.
    EXPECT_EQ(FrameTestStyles(edit, 0x300), 0x300u);
    // Message 78 through the composite sets the edit box's text; 71 reads it back.
    FrameSendMessage(id, CTL_EDIT_MSG_SET_TEXT, const_cast<wchar_t*>(L"hello"), nullptr);
    wchar_t viaComposite[16] = {};
    wchar_t viaEdit[16] = {};
    // The buffer's capacity, 16 characters, travels in the param pointer itself. Asking the
    // composite and the edit box must give the same text and the same return value.
    const int a = FrameSendMessage(id, CTL_EDIT_MSG_GET_TEXT, (void*)(uintptr_t)16, viaComposite);
    const int b = FrameSendMessage(edit, CTL_EDIT_MSG_GET_TEXT, (void*)(uintptr_t)16, viaEdit);
    EXPECT_EQ(std::wstring(viaComposite), L"hello");
    EXPECT_EQ(std::wstring(viaEdit), L"hello");
    EXPECT_EQ(a, b);
    uint32_t length = 0;
    FrameSendMessage(id, CTL_EDIT_MSG_GET_TEXT_LENGTH, nullptr, &length);
    // The length leaves out the terminator: "hello" is 5.
    EXPECT_EQ(length, 5u);
    // The label sits left of the edit box, which takes the rest of the width.
    const FrameRect labelRect = FrameFromId(text)->geometry.frameRect;
    const FrameRect editRect = FrameFromId(edit)->geometry.frameRect;
    // The two may touch but not overlap, hence less or equal.
    EXPECT_LE(labelRect.x1, editRect.x0);
    EXPECT_NEAR(editRect.x1, FrameFromId(id)->geometry.frameRect.x1, 0.01f);
    // The label's size is what it measures.
    const FrameSize size = UiCtlLabelEditGetLabelSize(id);
    EXPECT_GT(size.width, 0);
    EXPECT_GT(size.height, 0);
    // Disabling the composite disables the edit box.
    FrameEnable(id, 0);
    EXPECT_FALSE(FrameIsEnabled(edit));
}

// ---------------------------------------------------------------------------
// Divider

TEST_F(UiCtlMoreTest, DividerPlainArtAndInsets) {
    // Insets are given in multiples of the pixel size, so the expectations hold at whatever scale
    // the frame system runs. Style 0x1000 changes only the art, 0x4000 moves the insets to the
    // other two sides, and 0x2000 switches to art without insets and keeps that when 0x4000 is
    // added.
    const float p = FrameGetPixelSize();
    const struct {
        uint32_t styles;
        uint32_t art;
        FrameInsets insets;
    } cases[] = {
        {0x0, 143760, {0, 3 * p, 0, 4 * p}},
        {0x1000, 329728, {0, 3 * p, 0, 4 * p}},
        {0x4000, 143760, {3 * p, 0, 3 * p, 0}},
        {0x2000, 294789, {0, 0, 0, 0}},
        {0x6000, 294789, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const uint32_t id = Make(parent, c.styles, 0, UiCtlBoxProc);
        FrameSetRect(id, {100, 100}, {200, 20});
        const FrameInsets insets = FrameGetInsets(id);
        EXPECT_FLOAT_EQ(insets.left, c.insets.left) << c.styles;
        EXPECT_FLOAT_EQ(insets.bottom, c.insets.bottom) << c.styles;
        EXPECT_FLOAT_EQ(insets.right, c.insets.right) << c.styles;
        EXPECT_FLOAT_EQ(insets.top, c.insets.top) << c.styles;
        Repaint(id);
        ASSERT_EQ(s_artCalls.size(), 1u) << c.styles;
        EXPECT_EQ(s_artCalls[0].artId, c.art) << c.styles;
        // Bit 0x2000 alone decides how the art is drawn, so 0x2000 and 0x6000 both take this
        // branch.
        if (c.styles & 0x2000) {
            EXPECT_EQ(s_artCalls[0].kind, UI_CTL_ART_NINE_SLICE);
            EXPECT_EQ(s_artCalls[0].border.left, 5);
            EXPECT_EQ(s_artCalls[0].border.bottom, 0);
            EXPECT_EQ(s_artCalls[0].artDims.width, 32u);
            EXPECT_EQ(s_artCalls[0].artDims.height, 16u);
        } else {
            // One texel row stretched over the rectangle.
            EXPECT_EQ(s_artCalls[0].kind, UI_CTL_ART_QUAD);
            EXPECT_EQ(s_artCalls[0].texSize.x, 32);
            EXPECT_EQ(s_artCalls[0].texSize.y, 1);
            EXPECT_EQ(s_artCalls[0].artDims.height, 4u);
        }
        FrameDestroy(id);
    }
}

TEST_F(UiCtlMoreTest, VerticalDividerIsTurnedIntoPlace) {
    const uint32_t id = Make(parent, 0x4000, 0, UiCtlBoxProc);
    FrameSetRect(id, {100, 100}, {100, 4});
    Paint();
    vhtest::FakeGrReset();
    Repaint(id);
    ASSERT_EQ(s_artCalls.size(), 1u);
    const FrameRect draw = s_artCalls[0].rect;
    // The frame is 100 x 4 but the art is laid out as 4 x 100: width and height are exchanged
    // before the turn.
    EXPECT_FLOAT_EQ(draw.x1 - draw.x0, 4);
    EXPECT_FLOAT_EQ(draw.y1 - draw.y0, 100);
    // The quarter turn maps the drawn rule onto the frame's rectangle.
    const FrameRect frame = FrameFromId(id)->geometry.frameRect;
    // This is the frame's 100 x 4 rectangle moved to the corner of the drawn one; the two frame.x0
    // terms cancel, which leaves draw.x0.
    const FrameRect local = {frame.x0 - frame.x0 + draw.x0, draw.y0, draw.x0 + 100, draw.y0 + 4};
    float rows[3][4];
    IUiCtlDividerRotation(local, draw, rows);
    const float xs[2] = {draw.x0, draw.x1}, ys[2] = {draw.y0, draw.y1};
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (float x : xs) {
        for (float y : ys) {
            // Each row holds three basis factors and then the translation in column 3. The third
            // factor belongs to z, which is 0 here, so it is left out.
            const float tx = rows[0][0] * x + rows[0][1] * y + rows[0][3];
            const float ty = rows[1][0] * x + rows[1][1] * y + rows[1][3];
            // A quarter turn exchanges the corners, so the box is rebuilt from the minimum and
            // maximum over the four of them instead of comparing corner with corner.
            minX = std::min(minX, tx);
            maxX = std::max(maxX, tx);
            minY = std::min(minY, ty);
            maxY = std::max(maxY, ty);
        }
    }
    EXPECT_FLOAT_EQ(minX, local.x0);
    EXPECT_FLOAT_EQ(maxX, local.x1);
    EXPECT_FLOAT_EQ(minY, local.y0);
    EXPECT_FLOAT_EQ(maxY, local.y1);
    // The paint stored that turn into the model, between a push and a pop.
    const std::vector<std::string>& calls = vhtest::FakeGrCalls();
    // calls.size() stands for "not found". The chain of strict comparisons at the end puts the
    // four calls in order, and its last link, pop below calls.size(), proves that each of them was
    // found.
    size_t push = calls.size(), basis = calls.size(), store = calls.size(), pop = calls.size();
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == "GrTransformPush(2)")
            push = i;
        else if (calls[i].rfind("GrTransformApplyBasis(2, {0, -1, 0, ", 0) == 0)
            basis = i;
        else if (calls[i].rfind("GrModelSetTransform(", 0) == 0 && basis < calls.size())
            store = std::min(store, i);
        else if (calls[i] == "GrTransformPop(2, 1)")
            pop = i;
    }
    EXPECT_LT(push, basis);
    EXPECT_LT(basis, store);
    EXPECT_LT(store, pop);
    EXPECT_LT(pop, calls.size());
}

TEST_F(UiCtlMoreTest, DividerMeasuresItsThickness) {
    const float p = FrameGetPixelSize();
    const struct {
        uint32_t styles;
        float width, height;
    } cases[] = {
        {0x0, 0, p}, {0x2000, 0, 12 * p}, {0x4000, p, 0}, {0x6000, 12 * p, 0},
    };
    for (const auto& c : cases) {
        const uint32_t id = Make(parent, c.styles, 0, UiCtlBoxProc);
        FrameSize size = {0, 0};
        // The divider is offered 300 x 200 and must not use it: it reports its thickness on one
        // axis, 1 pixel or 12 with 0x2000, and 0 on the other.
        FrameMsgMeasure measure = {300, 200, &size};
        IFrameSend(FrameFromId(id), FRAME_MSG_MEASURE, &measure, nullptr);
        EXPECT_FLOAT_EQ(size.width, c.width) << c.styles;
        EXPECT_FLOAT_EQ(size.height, c.height) << c.styles;
        FrameDestroy(id);
    }
}

// ---------------------------------------------------------------------------
// Group header

class UiCtlGroupHeaderTest : public UiCtlMoreTest {
protected:
    void SetUp() override {
        UiCtlMoreTest::SetUp();
        // The form of the game's data: the toggle at the left, the name beside it.
        HProfile profile = ProfileCreate();
        const wchar_t* section = L"UiCtlGroupHeader";
        // A profile entry holds several values, and the last argument of ProfileSetString selects
        // which one is written. The loops therefore store each array value by value.
        const wchar_t* defSize[] = {L"200", L"20"};
        const wchar_t* open[] = {L"2", L"2", L"16", L"16", L"LT"};
        const wchar_t* name[] = {L"22", L"0", L"170", L"20", L"LRT"};
        for (unsigned i = 0; i < 2; ++i)
            ProfileSetString(profile, section, L"DefSize", defSize[i], i);
        for (unsigned i = 0; i < 5; ++i) {
            ProfileSetString(profile, section, L"CheckOpen", open[i], i);
            ProfileSetString(profile, section, L"TxtName", name[i], i);
        }
        // The form has to be loaded before Header() creates a control that is laid out by it. Once
        // it is loaded the profile is no longer needed and can be closed.
        IFrameLoadFormsFromProfile(profile);
        HandleClose(profile);
    }
    uint32_t Header(uint32_t styles, const std::wstring& name) {
        // FrameCreate gets a bare pointer, so the coded name is kept in a member and outlives the
        // call. A second Header() in the same test would overwrite it.
        coded = ctltest::Coded(name);
        // Child code 5 under the notes frame is the 5 in the "5:6=1" expectations.
        const uint32_t id = FrameCreate(notes, styles, 5, UiCtlGroupHeaderProc, const_cast<wchar_t*>(coded.c_str()),
                                        nullptr);
        FrameSetRect(id, {100, 500}, {200, 20});
        Paint();
        return id;
    }
    static uint32_t IsOpen(uint32_t id) {
        // 99 is neither open nor closed, so a message that nobody answers fails both kinds of
        // expectation.
        uint32_t open = 99;
        FrameSendMessage(id, UI_CTL_GROUP_HEADER_MSG_IS_OPEN, nullptr, &open);
        return open;
    }
    std::wstring coded;
};

TEST_F(UiCtlGroupHeaderTest, ClickingTheNameToggles) {
    const uint32_t id = Header(0, L"Quests");
    const uint32_t name = FrameGetChild(id, UI_CTL_GROUP_HEADER_CHILD_NAME);
    const uint32_t open = FrameGetChild(id, UI_CTL_GROUP_HEADER_CHILD_OPEN);
    ASSERT_NE(name, 0u);
    ASSERT_NE(open, 0u);
    // The form placed both.
    EXPECT_GT(FrameFromId(name)->geometry.frameRect.x1 - FrameFromId(name)->geometry.frameRect.x0, 100);
    EXPECT_EQ(IsOpen(id), 0u);
    s_notes.clear();
    Click(Centre(name));
    EXPECT_EQ(IsOpen(id), 1u);
    // A user's click reports notification 6 with the new state as its param: 1 after opening, 0
    // after closing.
    EXPECT_EQ(s_notes, std::vector<std::string>{"5:6=1"});
    s_notes.clear();
    Click(Centre(name));
    EXPECT_EQ(IsOpen(id), 0u);
    EXPECT_EQ(s_notes, std::vector<std::string>{"5:6=0"});
    // Message 72 sets the state without a notification.
    s_notes.clear();
    FrameSendMessage(id, UI_CTL_GROUP_HEADER_MSG_SET_OPEN, (void*)1, nullptr);
    EXPECT_EQ(IsOpen(id), 1u);
    EXPECT_TRUE(s_notes.empty());
}

TEST_F(UiCtlGroupHeaderTest, FixedHeaderCannotBeToggledFromTheName) {
    const uint32_t id = Header(0x1000, L"Skills");
    const uint32_t name = FrameGetChild(id, UI_CTL_GROUP_HEADER_CHILD_NAME);
    const uint32_t open = FrameGetChild(id, UI_CTL_GROUP_HEADER_CHILD_OPEN);
    EXPECT_FALSE(FrameIsShown(open));
    EXPECT_FALSE(FrameIsEnabled(name));
    s_notes.clear();
    Click(Centre(name));
    EXPECT_EQ(IsOpen(id), 0u);
    // Other notifications are tolerated; only a toggle report, id 6, is ruled out.
    for (const std::string& note : s_notes)
        EXPECT_EQ(note.find(":6="), std::string::npos) << note;
}

TEST_F(UiCtlGroupHeaderTest, NameIsCopiedIntoAGrownArray) {
    const uint32_t id = Header(0, L"Guild members");
    TArray<wchar_t> name;
    // The array starts with 2 elements, too few for the name, so the control has to grow it. 14 is
    // the 13 characters of "Guild members" plus the terminator, which the wstring constructor
    // below relies on.
    name.SetCount(2, 2);
    FrameSendMessage(id, UI_CTL_GROUP_HEADER_MSG_GET_NAME, nullptr, &name);
    ASSERT_GE(name.Count(), 14u);
    EXPECT_EQ(std::wstring(name.Ptr()), L"Guild members");
    // A new name through message 73.
    const std::wstring other = ctltest::Coded(L"Heroes");
    FrameSendMessage(id, UI_CTL_GROUP_HEADER_MSG_SET_NAME, const_cast<wchar_t*>(other.c_str()), nullptr);
    TArray<wchar_t> again;
    FrameSendMessage(id, UI_CTL_GROUP_HEADER_MSG_GET_NAME, nullptr, &again);
    ASSERT_GE(again.Count(), 7u);
    EXPECT_EQ(std::wstring(again.Ptr()), L"Heroes");
}

// ---------------------------------------------------------------------------
// Drop-down menu

// The caller's button: a toggle that reports a press while up (7, it goes
// down) and a press while down (6); message 72 puts it up again.
// (The menu keeps its guard in the button's user word.)
bool s_buttonDown;

// The state is a file variable because the user word belongs to the menu, so just one such button
// can be in use at a time. Only mouse button 0 counts.
int MenuButtonProc(const FrameMsgHdr* hdr, void* param, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN:
        if (static_cast<const FrameMsgMouse*>(param)->button == 0) {
            // The old state is taken before it is overwritten and decides the report: the first
            // press sends 7 and the next, without a reset between them, sends 6.
            const bool down = s_buttonDown;
            s_buttonDown = true;
            FrameNotifyParent(hdr->frameId, down ? FRAME_NOTIFY_EX : FRAME_NOTIFY_EX + 1, nullptr, nullptr);
        }
        return 1;
    case UI_CTL_DROP_MENU_BUTTON_MSG_RESET:
        s_buttonDown = false;
        return 1;
    default:
        return FrameDefProc(hdr, param, out);
    }
}

class UiCtlDropMenuTest : public UiCtlMoreTest {
protected:
    uint32_t Menu() {
        // A test that ended with the button down would otherwise make the first press here report
        // 6 instead of 7.
        s_buttonDown = false;
        static const UiCtlDropMenuCreate create = {MenuButtonProc, nullptr};
        const uint32_t id = Make(notes, 0, 6, UiCtlDropMenuProc, &create);
        FrameSetRect(id, {100, 600}, {120, 24});
        Paint();
        return id;
    }
    static uint32_t Button(uint32_t menu) {
        uint32_t button = 0;
        FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, nullptr, &button);
        return button;
    }
    // The list exists only while the menu is open, so 0 from here means closed.
    static uint32_t List(uint32_t menu) { return FrameGetChild(menu, UI_CTL_DROP_MENU_CHILD_LIST); }
    // Expects an open menu, as both callers arrange. The texts and entries are fixture members
    // because the menu is given pointers to them; the two UiCtlDropMenuEntry locals last only for
    // the sends. The result is entry 41, a separator and the disabled entry 42, in that order.
    void Fill(uint32_t menu) {
        texts[0] = ctltest::Coded(L"Invite");
        texts[1] = ctltest::Coded(L"Kick");
        entries[0] = {0, nullptr, nullptr, texts[0].c_str()};
        entries[1] = {0, nullptr, nullptr, texts[1].c_str()};
        const UiCtlDropMenuEntry first = {41, nullptr, &entries[0]};
        const UiCtlDropMenuEntry second = {42, nullptr, &entries[1]};
        FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_ADD_ENTRY, const_cast<UiCtlDropMenuEntry*>(&first), nullptr);
        FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR, nullptr, nullptr);
        FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_ADD_DISABLED_ENTRY, const_cast<UiCtlDropMenuEntry*>(&second),
                         nullptr);
        Paint();
    }
    std::wstring texts[2];
    UiCtlDropMenuEntryCreate entries[2];
};

TEST_F(UiCtlDropMenuTest, ClickOpensAndAClickOnTheButtonClosesWithoutReopening) {
    const uint32_t menu = Menu();
    const uint32_t button = Button(menu);
    ASSERT_NE(button, 0u);
    EXPECT_EQ(List(menu), 0u);
    s_notes.clear();
    // The button is up, so this press reports 7, which opens the list, and the menu tells its own
    // parent with id 6.
    Click(Centre(button));
    ASSERT_NE(List(menu), 0u);
    EXPECT_TRUE(FrameHasClass(List(menu), UiCtlTipProc));
    EXPECT_EQ(s_notes, std::vector<std::string>{"6:6=0"});
    Fill(menu);
    // The click on the button while the menu is open closes it and, in the
    // same update, does not open it again.
    s_notes.clear();
    Click(Centre(button));
    EXPECT_EQ(List(menu), 0u);
    // The guard word; the button was put up again.
    EXPECT_EQ(FrameGetUserData(button), 1u);
    EXPECT_FALSE(s_buttonDown);
    EXPECT_TRUE(s_notes.empty());
    // The next update clears the guard; a click opens it again.
    Tick(17);
    // With the guard cleared and the button up again, the next press reports 7 as the first one
    // did.
    EXPECT_EQ(FrameGetUserData(button), 0u);
    Click(Centre(button));
    EXPECT_NE(List(menu), 0u);
}

TEST_F(UiCtlDropMenuTest, EntriesColoursAndChoice) {
    const uint32_t menu = Menu();
    Click(Centre(Button(menu)));
    Fill(menu);
    const uint32_t list = List(menu);
    ASSERT_NE(list, 0u);
    uint32_t first = 0, separator = 0, second = 0;
    CtlFrameListFindItem(list, CTL_FRAMELIST_REL_FIRST, 0, &first, nullptr);
    ASSERT_NE(first, 0u);
    // The walk over siblings relies on the order in which Fill() added the items: entry,
    // separator, entry.
    separator = FrameGetRelative(list, FRAME_REL_NEXT_CHILD, first);
    second = FrameGetRelative(list, FRAME_REL_NEXT_CHILD, separator);
    ASSERT_NE(second, 0u);
    EXPECT_TRUE(FrameHasClass(separator, UiCtlBoxProc));
    EXPECT_EQ(FrameGetUserData(first), 41u);
    EXPECT_EQ(FrameGetUserData(second), 42u);
    EXPECT_FALSE(FrameIsEnabled(second));
    // Grey text on the disabled entry, the plain colour on the other.
    GrColor color = {};
    FrameSendMessage(FrameGetChild(second, 1), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color.argb, 0xffa0a0a0u);
    FrameSendMessage(FrameGetChild(first, 1), CTLTEXT_MSG_GET_COLOR, nullptr, &color);
    EXPECT_EQ(color.argb, 0xfff0f0f0u);
    // Choosing the first entry closes the menu and tells its value.
    // The list hangs under the control.
    EXPECT_FLOAT_EQ(FrameFromId(list)->geometry.frameRect.y1, FrameFromId(menu)->geometry.frameRect.y0);
    // y grows upwards, so the list's top edge y1 meets the control's bottom edge y0, and the left
    // edges line up.
    EXPECT_FLOAT_EQ(FrameFromId(list)->geometry.frameRect.x0, FrameFromId(menu)->geometry.frameRect.x0);
    s_notes.clear();
    Click(Centre(first));
    EXPECT_EQ(List(menu), 0u);
    // A choice is reported as id 7 with the entry's value as param, and no id 6 is sent along with
    // it.
    EXPECT_EQ(s_notes, std::vector<std::string>{"6:7=41"});
}

TEST_F(UiCtlDropMenuTest, DisablingAndMessage74Close) {
    const uint32_t menu = Menu();
    Click(Centre(Button(menu)));
    ASSERT_NE(List(menu), 0u);
    // Disabling the menu must also take down the open list, or its entries could still be clicked.
    FrameEnable(menu, 0);
    EXPECT_EQ(List(menu), 0u);
    EXPECT_FALSE(FrameIsEnabled(Button(menu)));
    FrameEnable(menu, 1);
    EXPECT_TRUE(FrameIsEnabled(Button(menu)));
    // An update passes first, since a guard still set in the button would keep the next click from
    // opening the list.
    Tick(17);
    Click(Centre(Button(menu)));
    ASSERT_NE(List(menu), 0u);
    s_notes.clear();
    FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_CLOSE, nullptr, nullptr);
    EXPECT_EQ(List(menu), 0u);
    EXPECT_EQ(s_notes, std::vector<std::string>{"6:6=0"});
    // Closed already: nothing.
    s_notes.clear();
    FrameSendMessage(menu, UI_CTL_DROP_MENU_MSG_CLOSE, nullptr, nullptr);
    EXPECT_TRUE(s_notes.empty());
}

}  // namespace
