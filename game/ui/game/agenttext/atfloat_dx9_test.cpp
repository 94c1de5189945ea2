// A floating number and a speech bubble drawn through the real Direct3D 9
// back end with the placeholder art of tools/content/make_ui_art.py, read
// from the screen under the window after Present: "-7" shows the minus
// cell's colour left of the seven, the seven's where the two glyphs
// overlap (it is drawn last) and right of them; the bubble shows its white
// body and, under the agent, its tail's colour. The agents stand at chosen
// points that the identity view and projection put on the screen.
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/math.h"
#include "engine/frame/frame_int.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "game/agentview/av.h"
#include "game/pref/prapi.h"
#include "game/ui/game/agenttext/at_int.h"
#include "testsupport/archivefixture.h"
#include "testsupport/ctlscreen.h"
#include "testsupport/uiartcolour.h"
#include "testsupport/vh_test.h"
#include "tools/content/artpack/artpack.h"

#ifndef VH_UI_ART_DIR
#error "VH_UI_ART_DIR names the folder of the placeholder art"
#endif

namespace {

using vhtest::CtlScreen;

constexpr uint32_t FLOAT_CLEAR = 0xff3060a0;
// The digit sheet of a loss with no source (material 3) and the bubble.
constexpr uint32_t FLOAT_DIGITS_LOSS = 265567;
constexpr uint32_t FLOAT_BUBBLE = 144538;

std::map<uint32_t, MathVec3> s_floatDx9Agents;

int FloatDx9ViewProc(const FrameMsgHdr* hdr, void* param, void* out) {
    return FrameDefProc(hdr, param, out);
}

std::wstring FloatDx9Coded(const wchar_t* literal) {
    return std::wstring{(wchar_t)WORD_VALUE_BASE, (wchar_t)CONCAT_LITERAL} + literal + (wchar_t)TERM_INTERMEDIATE;
}

}  // namespace

bool AvValidate(uint32_t agentId) {
    return s_floatDx9Agents.count(agentId) != 0;
}

void AvGetPosition(MathVec3* position, uint32_t agentId) {
    const auto found = s_floatDx9Agents.find(agentId);
    *position = found == s_floatDx9Agents.end() ? MathVec3{0, 0, 0} : found->second;
}

uint32_t AvGetCharFlags(uint32_t) {
    return 0;
}

// Sources of kind 3: a loss is drawn with material 3.
uint8_t AvGetCharKind(uint32_t) {
    return 3;
}

// The floating numbers' size at its largest.
uint32_t PrefGetValue(uint32_t pref) {
    return pref == 7 ? 100 : 0;
}

namespace {

TEST(AtFloatDx9Test, ANumbersGlyphsAndABubblesBodyAndTail) {
    vhtest::DefaultArchiveEnvironment archive(L"vh_atfloat_dx9_archive");
    archive.SetUp();
    uint32_t failed = 0;
    ASSERT_GT(ArtPackFolder(nullptr, VH_UI_ART_DIR, &failed), 40u);
    ASSERT_EQ(failed, 0u);
    CtlScreen screen;
    ASSERT_TRUE(screen.Start(true));
    const uint32_t view = FrameCreate(0, 0, 6, FloatDx9ViewProc, nullptr, L"GmView");
    FrameSetRect(view, {0, 0}, {(float)CtlScreen::W, (float)CtlScreen::H});
    FrameLayoutPass();
    AtInit();
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);

    // Agent 1 at the normalized point (-0.5, 0): the number's anchor (three
    // quarters of no height + 12 above) at depth 10. Agent 2's bubble over
    // the head (12 above) at (0.45, -0.3).
    s_floatDx9Agents[1] = {-5, 0, 22};
    s_floatDx9Agents[2] = {4.5f, -3, 22};
    AtNumberMsg number = {};
    number.agentId = 1;
    number.number = -7;
    const uint32_t digits = AtNumberCreate(view, number);
    ASSERT_TRUE(digits);
    // One update places it at the spline's start; no more come, so it stays.
    uint32_t result[2] = {};
    FrameMsgUpdate update = {0, 0, result};
    IFrameBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
    const auto* floater = static_cast<const AtModelFloat*>(IAtFloatFind(digits));
    ASSERT_TRUE(floater);
    ASSERT_TRUE(FrameIsShown(digits));
    const float s = floater->m_scale;
    ASSERT_GT(s, 1.0f);

    const std::wstring said = FloatDx9Coded(L"Hail");
    const AtMonologMsg speech = {2, said.c_str(), 0, 0};
    const uint32_t bubble = AtMonologCreate(view, speech);
    ASSERT_TRUE(bubble);
    ASSERT_TRUE(FrameIsShown(bubble));
    AtAvoidUpdate(0);
    FrameLayoutPass();

    // The number's model is drawn from its frame's bottom left: the minus
    // glyph over x in [-16, 16], the seven over [0, 32], y in [0, 32], all
    // times the scale.
    const FrameRect d = FrameFromId(digits)->geometry.frameRect;
    const int gy = (int)std::lround(d.y0 + 16 * s);
    const AtBase* text = IAtAvoidFind(bubble);
    ASSERT_TRUE(text);
    const FrameRect b = FrameFromId(bubble)->geometry.frameRect;
    const float tailLeft = std::max(std::min(text->m_anchor.x - text->m_pos.x - 4, (b.x1 - b.x0) - 12), 4.0f);
    const std::vector<vhtest::Spot> spots = {
        {"the minus glyph", (int)std::lround(d.x0 - 10 * s), gy, vhtest::UiArtColour(FLOAT_DIGITS_LOSS, 10)},
        {"the glyphs' overlap", (int)std::lround(d.x0 + 8 * s), gy, vhtest::UiArtColour(FLOAT_DIGITS_LOSS, 7)},
        {"the seven's right half", (int)std::lround(d.x0 + 26 * s), gy, vhtest::UiArtColour(FLOAT_DIGITS_LOSS, 7)},
        {"above the number", (int)std::lround(d.x0 + 8 * s), (int)std::lround(d.y0 + 40 * s), FLOAT_CLEAR},
        {"the bubble's left edge", (int)b.x0 + 2, (int)b.y0 + 5, 0xffffffff},
        {"the bubble's body right of the tail", (int)std::lround(b.x0 + tailLeft + 14), (int)b.y0 + 5, 0xffffffff},
        {"the tail under the agent", (int)std::lround(b.x0 + tailLeft + 4), (int)b.y0 + 5,
         vhtest::UiArtColour(FLOAT_BUBBLE, 0)},
        {"below the bubble", (int)std::lround(b.x0 + tailLeft + 4), (int)b.y0 - 3, FLOAT_CLEAR},
    };
    // The tail sits under the agent (4 either side of its x).
    EXPECT_NEAR(b.x0 + tailLeft + 4, text->m_anchor.x, 1.0f);
    std::vector<uint32_t> shown;
    const auto failure = vhtest::CatchAssertion(
        [&] { shown = screen.DrawUntilShown(FLOAT_CLEAR, [&](const auto& p) { return vhtest::SpotsShown(p, spots, 9); }); });
    ASSERT_FALSE(failure) << failure->expression << " at " << failure->path << ":" << failure->line;
    ASSERT_FALSE(shown.empty());
    vhtest::ExpectSpots(shown, spots, 9);

    FrameDestroy(view);
    AtShutdown();
    screen.Stop();
    archive.TearDown();
}

}  // namespace
