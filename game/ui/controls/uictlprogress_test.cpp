// The progress bar skins on the frame system with the graphics and text
// fakes. The fill strips, the selection border and the sampled curves are
// also written to uigeom/ for tools/checks/check_ui_geometry.py, which works them
// out again on its own.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/controls/ctlprogress.h"
#include "engine/frame/frame_int.h"
#include "game/ui/controls/uictl2_int.h"
#include "game/ui/controls/uictl_test.h"
#include "game/ui/controls/uictlprogress.h"
#include "game/ui/controls/uictlprogress_int.h"

namespace {

using uictltest::s_art;
using uictltest::s_artCalls;

// Drives the four progress bar skins through frame messages, with fakes in place of graphics and
// text, and compares what they draw with the bare geometry and curve functions. A typical test
// makes a bar with Bar, sends it skin messages, advances time with ticks, and reads back the
// models on the bar's layers or the recorded graphics calls. A message's effect on the layers is
// checked after Paint, while alpha and colour changes are checked straight after a tick. The
// recorded calls are shared state, so tests that count them reset the log first. The last test
// writes samples to a text file for an outside checker.
void* V(uint32_t value) {
    return reinterpret_cast<void*>((uintptr_t)value);
}

class UiCtlProgressTest : public uictltest::UiCtlTest {
protected:
    // Sends the maximum before the current value, then paints, so the layers already hold the
    // bar's models when the caller looks at them. Tests that count graphics calls made during
    // creation have to reset the log before calling this.
    uint32_t Bar(FrameProc proc, uint32_t styles, FrameSize size, uint32_t current, uint32_t maximum) {
        const uint32_t bar = Make(parent, styles, 3, proc);
        FrameSetRect(bar, {100, 100}, size);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_MAX, V(maximum), nullptr);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CURRENT, V(current), nullptr);
        Paint();
        return bar;
    }
    // The text goes through ctltest::Coded first, because the caption message gets a coded string
    // and not the plain characters. Nothing is painted here; the caller paints when it wants the
    // text drawn.
    void Caption(uint32_t bar, const wchar_t* text) {
        const std::wstring coded = ctltest::Coded(text);
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_CAPTION, const_cast<wchar_t*>(coded.c_str()), nullptr);
    }
    // Sends the tick straight to this one frame, so the test alone decides how much time the bar
    // sees and other frames stand still. Both fields of the tick carry the same time.
    void TickSeconds(uint32_t bar, float seconds) {
        FrameMsgTick tick = {seconds, seconds};
        IFrameSend(FrameFromId(bar), FRAME_MSG_TICK, &tick, nullptr);
    }
};

// A source without a material, which is enough for the strip geometry. The cell height is fixed at
// 16 and the head positions are in texels from the cell's left edge.
IUiCtlFillSource Source(float uMin, float vTop, float uMax, float vBottom, float cellWidth, float headStart,
                        float headEnd) {
    return {nullptr, uMin, vTop, uMax, vBottom, cellWidth, 16, headStart, headEnd};
}

// ---------------------------------------------------------------------------
// Fill strips

TEST_F(UiCtlProgressTest, FillAtZeroStartsTheCellItsHeadStartLeftOfTheBar) {
    // With a head start of 180 in a cell 256 wide, an empty bar puts the cell's left edge at 0 -
    // 180 = -180 and its right edge at 256 - 180 = 76.
    const IUiCtlFillSource action = Source(0, 0, 1, 1, 256, 180, 186);
    IUiCtlFillStrip strip;
    IUiCtlBuildFillStrip(action, {0, 0, 300, 16}, 0, 100, &strip);
    // The cell runs from -180 to 76: the middle quad shows texels 180..256,
    // and the last column is stretched from 76 to the bar's right edge.
    ASSERT_EQ(strip.vertexCount, 6u);
    ASSERT_EQ(strip.indexCount, 12u);
    const float xs[3] = {0, 76, 300};
    // The bar's left edge cuts the cell at texel 180, so u starts at 180 / 256 = 0.703125. The
    // last two columns share u = 1, which is what stretches the cell's final column over the rest
    // of the bar.
    const float us[3] = {180.0f / 256, 1, 1};
    for (int c = 0; c < 3; ++c) {
        for (int row = 0; row < 2; ++row) {
            // Vertices come in column pairs of five floats each. Row 0 lies at the rectangle's y1
            // with the top of the cell (v = 0), row 1 at y0 with its bottom.
            const float* v = strip.vertices + (c * 2 + row) * 5;
            EXPECT_FLOAT_EQ(v[0], xs[c]) << c;
            EXPECT_FLOAT_EQ(v[1], row ? 0.0f : 16.0f) << c;
            EXPECT_FLOAT_EQ(v[3], us[c]) << c;
            EXPECT_FLOAT_EQ(v[4], row ? 1.0f : 0.0f) << c;
        }
    }
    // Two triangles for each pair of neighbouring columns: vertices 0 to 3 make the first quad, 2
    // to 5 the second, sharing the middle column.
    const uint16_t indices[12] = {0, 2, 1, 2, 3, 1, 2, 4, 3, 4, 5, 3};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(strip.indices[i], indices[i]) << i;
    // A maximum of 0 draws the empty fill: the same strip.
    IUiCtlFillStrip empty;
    // The value 57 must have no influence when the maximum is 0; the fraction counts as 0 instead
    // of being divided out.
    IUiCtlBuildFillStrip(action, {0, 0, 300, 16}, 57, 0, &empty);
    ASSERT_EQ(empty.vertexCount, strip.vertexCount);
    for (uint32_t i = 0; i < strip.vertexCount * 5; ++i)
        EXPECT_FLOAT_EQ(empty.vertices[i], strip.vertices[i]) << i;
}

// Checks the vertex count for each position of the cell relative to the bar, and the rules that
// hold for all of them: the strip spans the bar exactly, its columns never run backwards and no
// vertex leaves the rectangle.
TEST_F(UiCtlProgressTest, FillStripShapes) {
    const IUiCtlFillSource stat = Source(0.25f, 0, 0.75f, 0.5f, 16, 5, 4);
    // The source covers only part of its texture and its cell is 16 wide, so the 8 wide bar is
    // narrower than the cell and needs a single quad. The last case pairs the largest 32-bit value
    // with a maximum of 1, so an unclamped fraction would push the fill far outside the bar.
    const struct {
        FrameRect r;
        uint32_t value, maximum;
        uint32_t vertices;
    } cases[] = {
        {{0, 0, 200, 10}, 50, 100, 8},   // the cell inside: both edge columns stretched
        {{0, 0, 200, 10}, 0, 100, 6},    // at the left: the cell starts left of the bar
        {{0, 0, 200, 10}, 100, 100, 6},  // at the right: it ends right of it
        {{0, 0, 8, 10}, 1, 2, 4},        // a bar narrower than the cell
        {{0, 0, 200, 10}, 150, 100, 6},  // above the maximum: as full, inside the bar
        {{0, 0, 200, 10}, 0xffffffffu, 1, 6},
    };
    for (const auto& c : cases) {
        IUiCtlFillStrip strip;
        IUiCtlBuildFillStrip(stat, c.r, c.value, c.maximum, &strip);
        EXPECT_EQ(strip.vertexCount, c.vertices) << c.value << "/" << c.maximum;
        // Columns are vertices / 2 and quads are one fewer, with six indices each: 8 vertices make
        // 4 columns, 3 quads and 18 indices.
        EXPECT_EQ(strip.indexCount, (c.vertices / 2 - 1) * 6);
        // Edge to edge, left to right.
        EXPECT_FLOAT_EQ(strip.vertices[0], c.r.x0);
        EXPECT_FLOAT_EQ(strip.vertices[(strip.vertexCount - 1) * 5], c.r.x1);
        // Steps over the columns by their first vertex. Equal positions are allowed, so a column
        // of zero width passes.
        for (uint32_t i = 2; i < strip.vertexCount; i += 2)
            EXPECT_LE(strip.vertices[(i - 2) * 5], strip.vertices[i * 5]) << c.value << "/" << c.maximum;
        for (uint32_t i = 0; i < strip.vertexCount; ++i) {
            EXPECT_GE(strip.vertices[i * 5], c.r.x0) << c.value << "/" << c.maximum;
            EXPECT_LE(strip.vertices[i * 5], c.r.x1) << c.value << "/" << c.maximum;
        }
    }
}

// ---------------------------------------------------------------------------
// Action skin

TEST_F(UiCtlProgressTest, ActionWithoutSkinDrawsThePlaceholder) {
    vhtest::FakeGrReset();
    const uint32_t bar = Bar(UiCtlProgressActionProc, 0, {200, 20}, 30, 100);
    const std::vector<std::string> colors = CallsStarting("GrBuildMaterialColor(");
    // The placeholder is two quads in two opaque colours. Calls are matched by their beginning
    // (rfind from position 0), so the arguments after the colour are not compared.
    ASSERT_EQ(colors.size(), 2u);
    EXPECT_EQ(colors[0].rfind("GrBuildMaterialColor(0xffff00ff", 0), 0u);
    EXPECT_EQ(colors[1].rfind("GrBuildMaterialColor(0xff800080", 0), 0u);
    EXPECT_EQ(Layer(bar, 4).Count(), 2u);
    // With a skin, one strip of the skin's fill source.
    FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, V(2), nullptr);
    Paint();
    ASSERT_EQ(Layer(bar, 4).Count(), 1u);
    // Materials are compared through the fake's object behind the handle, since the model and the
    // fill source need not hold the same handle. The next check makes sure that the match is not
    // between two missing materials.
    EXPECT_EQ(vhtest::FakeGrModelMaterial(Layer(bar, 4)[0], 0), vhtest::FakeGrMaterialObject(IUiCtlActionFillSource(2).material));
    EXPECT_NE(IUiCtlActionFillSource(2).material, nullptr);
    // Back to none: the placeholder at once, no cross-fade.
    FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, V(4), nullptr);
    Paint();
    EXPECT_EQ(Layer(bar, 4).Count(), 2u);
    EXPECT_EQ(Layer(bar, 5).Count(), 0u);
}

TEST_F(UiCtlProgressTest, TextOnlyOnBarsHighEnough) {
    // The text height is 16: 0.85 x 16 = 13.6. The client rectangle is the
    // frame less the insets (2 top and bottom for both skins).
    const struct {
        FrameProc proc;
        uint32_t styles;
        float height;
        bool text;
    } cases[] = {
        {UiCtlProgressActionProc, 0, 4 + 13.5f, false}, {UiCtlProgressActionProc, 0, 4 + 13.7f, true},
        {UiCtlProgressStatProc, 0, 4 + 13.5f, false},   {UiCtlProgressStatProc, 0, 4 + 14, true},
        {UiCtlProgressStatProc, 0x8000, 4 + 6, true},   {UiCtlProgressActionProc, 0x8000, 4 + 6, false},
    };
    for (const auto& c : cases) {
        vhtest::FakeGrReset();
        const uint32_t bar = Bar(c.proc, c.styles, {200, c.height}, 30, 100);
        Caption(bar, L"Skill");
        // Drops the calls of the paint inside Bar, so the texts counted below come from the paint
        // that follows the caption.
        vhtest::FakeGrReset();
        Paint();
        const std::vector<std::string> texts = TextsDrawn();
        EXPECT_EQ(!texts.empty(), c.text) << c.height << " " << std::hex << c.styles;
        // Without this the bar would still be there for the next case, and its text could be
        // counted as that case's.
        FrameDestroy(bar);
    }
}

// Follows both of the action skin's animations tick by tick and compares the alpha on the model
// with the curve functions, then checks that each animation takes its model away once it is over.
TEST_F(UiCtlProgressTest, ActionCrossFadeAndFlashCurves) {
    const uint32_t bar = Bar(UiCtlProgressActionProc, 0, {200, 20}, 30, 100);
    FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, V(0), nullptr);
    Paint();
    // Both skins real: the old one stays on layer 5 for 0.3 s.
    FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, V(1), nullptr);
    Paint();
    ASSERT_EQ(Layer(bar, 5).Count(), 1u);
    // The handle is kept across the ticks: a tick changes the alpha of the existing model, and no
    // paint happens until the fade has ended.
    const HGrModel previous = Layer(bar, 5)[0];
    EXPECT_EQ(vhtest::FakeGrModelMaterial(previous, 0), vhtest::FakeGrMaterialObject(IUiCtlActionFillSource(0).material));
    const float steps[] = {0.05f, 0.1f, 0.1f};
    float left = 0.3f;
    for (float step : steps) {
        TickSeconds(bar, step);
        left -= step;
        // The old look fades out, so its alpha is one minus the curve. After the first step 0.25 s
        // are left: c = 1/6, the curve gives about 0.074 and the alpha is 255 x 0.926 = 236,
        // rounded down. With 0.05 s left it is 18.
        const uint32_t alpha = (uint32_t)(255.0f * (1 - IUiCtlSmoothFade(left, 0.3f)));
        EXPECT_EQ(vhtest::FakeGrModelAlpha(previous), alpha) << left;
    }
    // Brings the total to 0.35 s, past the fade's 0.3 s, so the next paint must leave layer 5
    // empty.
    TickSeconds(bar, 0.1f);
    Paint();
    EXPECT_EQ(Layer(bar, 5).Count(), 0u);
    // The frame's opacity reaches the fill's alpha.
    FrameSetOpacity(bar, 0.5f);
    Paint();
    ASSERT_EQ(Layer(bar, 4).Count(), 1u);
    // Half of 255 is 127.5, and the tolerance accepts both 127 and 128.
    EXPECT_NEAR((double)vhtest::FakeGrModelAlpha(Layer(bar, 4)[0]), 127.5, 0.5);
    // Full opacity again, as the flash alphas below are compared with the bare curve and a lower
    // opacity could scale them.
    FrameSetOpacity(bar, 1.0f);
    Paint();
    // The flash rises for 0.2 s and falls for 1 s.
    FrameSendMessage(bar, UI_CTL_PROGRESS_ACTION_MSG_FLASH, nullptr, nullptr);
    Paint();
    ASSERT_EQ(Layer(bar, 9).Count(), 1u);
    EXPECT_EQ(s_artCalls.empty() ? 0u : s_artCalls.back().artId, 205423u);
    const HGrModel flash = Layer(bar, 9)[0];
    float t = 0;
    for (int i = 0; i < 70; ++i) {
        TickSeconds(bar, 0.01666f);
        // The time is summed step by step and not computed as i x 0.01666, because the bytes must
        // match exactly and float sums differ slightly from products. Seventy steps reach about
        // 1.166 s, still inside the flash.
        t += 0.01666f;
        if (t >= 1.2f)
            break;
        EXPECT_EQ(vhtest::FakeGrModelAlpha(flash), (uint32_t)(255.0f * IUiCtlActionFlashIntensity(t))) << t;
    }
    // Takes the time to about 1.27 s, past the 1.2 s at which the flash is over.
    TickSeconds(bar, 0.1f);
    Paint();
    EXPECT_EQ(Layer(bar, 9).Count(), 0u);
}

// ---------------------------------------------------------------------------
// Stat skin

TEST_F(UiCtlProgressTest, StatFillSourceChoice) {
    // With no colour (8), skins 0 and 6 give their own number, while 7 and 8 give 8 and 9. Skin 5
    // with a colour gives 10 plus the colour id, so id 3 gives 13. Skin 9, and skins 2 and 9 with
    // a colour, give 18, which is the index of "none".
    const struct {
        uint32_t skin, colorId, index;
    } cases[] = {
        {0, 8, 0}, {6, 8, 6}, {7, 8, 8}, {8, 8, 9}, {9, 8, 18},
        {5, 3, 13}, {5, 0, 10}, {5, 7, 17}, {2, 3, 18}, {9, 3, 18},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IUiCtlStatFillSourceIndex(c.skin, c.colorId), c.index) << c.skin << " " << c.colorId;
    // Through a bar: colour id 3 and skin 5 draw fill source 13.
    const uint32_t bar = Bar(UiCtlProgressStatProc, 0, {200, 20}, 30, 100);
    // Colour and skin are set one after the other and painted only once both are in place, so the
    // combination in between is never drawn.
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR_ID, V(3), nullptr);
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, V(5), nullptr);
    Paint();
    ASSERT_EQ(Layer(bar, 4).Count(), 1u);
    EXPECT_EQ(vhtest::FakeGrModelMaterial(Layer(bar, 4)[0], 0), vhtest::FakeGrMaterialObject(IUiCtlStatFillSource(13).material));
    // Skin 2 ignores the colour: the placeholder's two quads.
    FrameSendMessage(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, V(2), nullptr);
    Paint();
    // Colour id 3 is still set here, and skin 2 together with it maps to index 18, so there is no
    // fill source to draw.
    EXPECT_EQ(Layer(bar, 4).Count(), 2u);
}

// The bar serves only to bring up the stat skin's class, whose init makes the fill sources. The
// log is reset before that, so the adjusted textures counted are those made from there on.
TEST_F(UiCtlProgressTest, TeamHealthFillsAreTintedWithTheTeamColours) {
    vhtest::FakeGrReset();
    const uint32_t bar = Bar(UiCtlProgressStatProc, 0, {200, 20}, 30, 100);
    (void)bar;
    // Eight team health cells: colour ids 7, 1, ..., 7.
    EXPECT_EQ(CallsStarting("GrTextureAdjustColor(").size(), 8u);
    for (uint32_t i = 0; i < 18; ++i)
        EXPECT_NE(IUiCtlStatFillSource(i).material, nullptr) << i;
}

// ---------------------------------------------------------------------------
// Mission and effect skins

TEST_F(UiCtlProgressTest, MissionColourBlend) {
    const uint32_t bar = Bar(UiCtlProgressMissionProc, 0, {200, 20}, 30, 100);
    const uint32_t green = 0xff00ff00;
    FrameSendMessage(bar, UI_CTL_PROGRESS_MISSION_MSG_SET_FILL_COLOR, const_cast<uint32_t*>(&green), nullptr);
    Paint();
    ASSERT_EQ(Layer(bar, 4).Count(), 1u);
    // From white to green over 0.5 s.
    float left = 0.5f;
    // Steps of 0.125 s are exact in binary, so the time left runs 0.375, 0.25, 0.125 and exactly
    // 0. At 0.25 the fade is 0.5, so red and blue go from 255 to 127 (127.5 rounded down) and the
    // colour is 0xff7fff7f.
    for (int i = 0; i < 4; ++i) {
        vhtest::FakeGrReset();
        TickSeconds(bar, 0.125f);
        left -= 0.125f;
        const std::vector<std::string> colors = CallsStarting("GrModelSetColor(");
        ASSERT_FALSE(colors.empty());
        char hex[16];
        std::snprintf(hex, sizeof(hex), "0x%08x", IUiCtlBlendColor(0xffffffff, green, left));
        EXPECT_NE(colors.back().find(hex), std::string::npos) << colors.back() << " " << hex;
    }
    // The last argument is the time left, not the time gone: 0 gives the target colour and the
    // full 0.5 s the starting one.
    EXPECT_EQ(IUiCtlBlendColor(0xffffffff, green, 0), green);
    EXPECT_EQ(IUiCtlBlendColor(0xffffffff, green, 0.5f), 0xffffffffu);
}

TEST_F(UiCtlProgressTest, EffectForegroundAndFlash) {
    const FrameRect r = {10, 0, 110, 3};
    const FrameRect half = IUiCtlEffectForeground(r, 0.5f, 1.0f);
    // The rectangle is 100 wide from x = 10, so half of it ends at 60. At fraction 0 the quad
    // keeps a width of 0.001 and ends at 10.001 instead of collapsing.
    EXPECT_FLOAT_EQ(half.x1, 60);
    const FrameRect none = IUiCtlEffectForeground(r, 0, 1.0f);
    EXPECT_FLOAT_EQ(none.x1, 10.001f);
    // Only the colour bytes go to white; the alpha byte 0x80 stays as it was. A flash of 0 returns
    // the colour unchanged.
    EXPECT_EQ(IUiCtlEffectBrighten(0x80000000, 1.0f), 0x80ffffffu);
    EXPECT_EQ(IUiCtlEffectBrighten(0x80204060, 0.0f), 0x80204060u);
    // The spring comes back to 0 without overshoot.
    float value = 1, velocity = 0;
    // 120 ticks are about 2 s, four times the half-life passed in. The value is checked at each
    // tick, since an undershoot in the middle would not show in the final value.
    for (int i = 0; i < 120; ++i) {
        IUiCtlSpringStep(&value, &velocity, 0, 0.5f, 0.01666f);
        ASSERT_GE(value, 0.0f) << i;
    }
    EXPECT_LT(value, 0.01f);
    const uint32_t bar = Bar(UiCtlProgressEffectProc, 0, {200, 3}, 50, 100);
    Paint();
    EXPECT_EQ(Layer(bar, 4).Count(), 2u);
    EXPECT_EQ(CallsStarting("GrModelClone(").size(), 2u);
}

// ---------------------------------------------------------------------------
// The geometry and curves for the independent reference.

void WriteStrip(FILE* f, const IUiCtlFillSource& s, const FrameRect& r, uint32_t value, uint32_t maximum) {
    IUiCtlFillStrip strip;
    IUiCtlBuildFillStrip(s, r, value, maximum, &strip);
    std::fprintf(f, "strip %.9g %.9g %.9g %.9g %.9g %.9g %.9g | %.9g %.9g %.9g %.9g | %u %u | %u", s.uMin, s.vTop,
                 s.uMax, s.vBottom, s.cellWidth, s.headStart, s.headEnd, r.x0, r.y0, r.x1, r.y1, value, maximum,
                 strip.vertexCount);
    for (uint32_t i = 0; i < strip.vertexCount * 5; ++i)
        std::fprintf(f, " %.9g", strip.vertices[i]);
    std::fprintf(f, " | %u", strip.indexCount);
    for (uint32_t i = 0; i < strip.indexCount; ++i)
        std::fprintf(f, " %u", strip.indices[i]);
    std::fprintf(f, "\n");
}

// A skin's own animation ends while the bar runs: the bar goes on filling
// (or draining) on the ticks it shares with the skin.
TEST_F(UiCtlProgressTest, RunningBarOutlivesTheSkinsAnimation) {
    // The run is 1100 ticks of 0.01 s, or 11 s. Filling 2500 at 1000 per second takes 2.5 s, well
    // after the action flash ends at 1.2 s, and draining 2500 at 250 per second takes 10 s, so
    // both bars have time to reach their end.
    const struct {
        const char* name;
        FrameProc proc;
        uint32_t flashMsg;
        float speed;
        uint32_t start, expected;
    } cases[] = {
        {"action", UiCtlProgressActionProc, UI_CTL_PROGRESS_ACTION_MSG_FLASH, 1000, 0, 2500},
        {"effect", UiCtlProgressEffectProc, UI_CTL_PROGRESS_EFFECT_MSG_FLASH, -250, 2500, 0},
    };
    for (const auto& c : cases) {
        const uint32_t bar = Bar(c.proc, 0, {200, 16}, c.start, 2500);
        FrameSendMessage(bar, c.flashMsg, nullptr, nullptr);
        float speed = c.speed;
        FrameSendMessage(bar, CTL_PROGRESS_MSG_SET_SPEED, &speed, nullptr);
        for (int i = 0; i < 1100; ++i) {
            FrameMsgTick tick = {0.01f, 0.01f};
            // The tick goes out as a broadcast and not straight to the bar as in TickSeconds, so
            // the bar must still be reached by it after the flash has ended.
            IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
        }
        // A start value that neither case expects, so an unanswered message fails the check
        // instead of passing as 0.
        uint32_t current = 12345;
        FrameSendMessage(bar, CTL_PROGRESS_MSG_GET_CURRENT, nullptr, &current);
        EXPECT_EQ(current, c.expected) << c.name;
        FrameDestroy(bar);
    }
}

TEST_F(UiCtlProgressTest, WriteReferenceData) {
    // The path is relative to the working directory and fopen makes no folders, so uigeom must
    // exist already or the test fails on the next line.
    FILE* f = std::fopen("uigeom/ui_geometry.txt", "w");
    ASSERT_NE(f, nullptr);
    const IUiCtlFillSource sources[] = {
        Source(0, 0, 1, 1, 256, 180, 186),         // action
        Source(0.125f, 0.25f, 0.625f, 0.75f, 256, 180, 186),
        Source(0, 0, 1, 1, 16, 5, 4),              // stat
        Source(0.5f, 0, 1, 0.5f, 16, 5, 4),
        Source(0, 0, 1, 1, 16, 6, 5),              // base and marker
    };
    // Besides plain bars these include fractional and negative origins, a width of 1 pixel, widths
    // below the 16 wide cell and one of 1024.
    const FrameRect rects[] = {
        {0, 0, 300, 16}, {10, 5, 210, 21}, {-3.5f, 0, 96.5f, 8}, {0, 0, 8, 10}, {100, 200, 101, 210},
        {0, 0, 5.25f, 3}, {33, 0, 1057, 12},
    };
    // Includes a maximum of 0, a value above the maximum, fractions that are not exact in binary
    // and the ends of the 32-bit range, where a product in 32 bits would overflow. With 5 sources
    // and 7 rectangles the 14 pairs make 490 strip lines.
    const uint32_t values[][2] = {
        {0, 100}, {1, 100}, {50, 100}, {99, 100}, {100, 100}, {57, 0}, {3, 7}, {1, 3}, {2, 3},
        {0xffffffffu, 0xffffffffu}, {1, 0xffffffffu}, {150, 100}, {12345, 65536}, {5, 10},
    };
    for (const IUiCtlFillSource& s : sources) {
        for (const FrameRect& r : rects) {
            for (const auto& v : values)
                WriteStrip(f, s, r, v[0], v[1]);
        }
    }
    for (const float inset : {0.12987f, 0.051948f}) {
        IUiCtlBorderGeoset sets[2];
        IUiCtlBuildSelectionBorder(inset, sets);
        for (int set = 0; set < 2; ++set) {
            std::fprintf(f, "border %.9g %d", inset, set);
            for (float v : sets[set].vertices)
                std::fprintf(f, " %.9g", v);
            std::fprintf(f, " |");
            for (uint16_t i : IUiCtlBorderGeoset::s_indices)
                std::fprintf(f, " %u", i);
            std::fprintf(f, "\n");
        }
    }
    // The curves on a fixed tick sequence of 1/60 s.
    const float tick = 0.01666f;
    float t = 0;
    // The 81 samples run to about 1.33 s, past the end of all three curves, so the time left goes
    // negative and the clamped ends are recorded too.
    for (int i = 0; i <= 80; ++i, t += tick) {
        std::fprintf(f, "fade %.9g %.9g %.9g\n", 0.3f - t, 0.3f, IUiCtlSmoothFade(0.3f - t, 0.3f));
        std::fprintf(f, "flash %.9g %.9g\n", t, IUiCtlActionFlashIntensity(t));
        std::fprintf(f, "blend %u %u %.9g %u\n", 0xff204080u, 0x80ff10c0u, 0.5f - t,
                     IUiCtlBlendColor(0xff204080u, 0x80ff10c0u, 0.5f - t));
    }
    float value = 1, velocity = 0;
    for (int i = 0; i < 80; ++i) {
        // Each line holds the state before and after one step, so a step can be checked alone
        // without carrying rounding over from earlier ones. The target 0 and half-life 0.5 are
        // literals in the format string and must stay equal to the arguments of the call.
        const float v0 = value, w0 = velocity;
        IUiCtlSpringStep(&value, &velocity, 0, 0.5f, tick);
        std::fprintf(f, "spring %.9g %.9g 0 0.5 %.9g %.9g %.9g\n", v0, w0, tick, value, velocity);
    }
    std::fclose(f);
}

}  // namespace
