// Floating texts: the plain texts' rise and fade, the side step, the model
// floaters' splines against the reference, their base scale and start.
#include <cmath>

#include "engine/frame/frame_int.h"
#include "game/ui/game/agenttext/at_test.h"
#include "testsupport/fakegr.h"

namespace {

#include "game/ui/game/agenttext/atfloat_reference.inc"

using attest::AtTest;

class AtFloatTest : public AtTest {
protected:
    uint32_t MakeFloat(uint32_t agentId, const wchar_t* text, uint32_t flag = 1, uint32_t color = 0xFF20C040) {
        m_texts.push_back(ctltest::Coded(text));
        AtFloatMsg record = {agentId, 0, m_texts.back().c_str(), color, 0, flag};
        return AtFloatCreate(parent, record);
    }
    uint32_t MakeNumber(uint32_t agentId, int32_t number) {
        AtNumberMsg record = {};
        record.agentId = agentId;
        record.number = number;
        return AtNumberCreate(parent, record);
    }
    static void Update(float seconds) {
        uint32_t result[2] = {};
        FrameMsgUpdate update = {seconds, seconds, result};
        IFrameBroadcast(FRAME_MSG_UPDATE, &update, nullptr);
    }
    static AtFloat* Float(uint32_t frame) { return IAtFloatFind(frame); }
    static AtModelFloat* Model(uint32_t frame) { return static_cast<AtModelFloat*>(IAtFloatFind(frame)); }

    std::vector<std::wstring> m_texts;
};

TEST_F(AtFloatTest, AFastTextFadesInRisesAndEndsPastItsTravel) {
    attest::SetAgent(7, {0, 0, 20});
    const uint32_t frame = MakeFloat(7, L"Critical");
    ASSERT_TRUE(frame);
    AtFloat* text = Float(frame);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->m_kind, 0u);
    EXPECT_FALSE(FrameIsEnabled(frame));
    EXPECT_TRUE(FrameGetChild(frame, AT_CHILD_FLOAT_TEXT));
    // Kind 0 rises 40 units a second: (seconds of the update, travelled
    // after it, alpha).
    const struct {
        float seconds;
        float travelled;
        uint32_t alpha;
    } steps[] = {
        {0.03125f, 1.25f, 128},    // half of the fade-in (t = 0.025)
        {0.03125f, 2.5f, 255},     // t = 0.05: full
        {0.5625f, 25.0f, 255},     // t = 0.5: the fade-out starts after
        {0.3125f, 37.5f, 128},     // t = 0.75
        {0.3125f, 50.0f, 0},       // the end of the travel, not past it
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.travelled);
        Update(step.seconds);
        ASSERT_TRUE(FrameIsValid(frame));
        text = Float(frame);
        ASSERT_TRUE(text);
        EXPECT_FLOAT_EQ(text->m_offset.y + 15, step.travelled);
        EXPECT_EQ(text->m_color >> 24, step.alpha);
        EXPECT_EQ(text->m_color & 0xFFFFFF, 0x20C040u);
    }
    // 1.25 s at 40 units a second: the next update ends it.
    Update(0.001f);
    EXPECT_FALSE(Float(frame));
    EXPECT_EQ(IAtFloatCount(), 0u);
}

TEST_F(AtFloatTest, ASlowTextUsesTheSecondRow) {
    attest::SetAgent(7, {0, 0, 20});
    const uint32_t frame = MakeFloat(7, L"Slow", 0);
    ASSERT_EQ(Float(frame)->m_kind, 1u);
    Update(0.5f);  // 25 units a second: t = 0.25, full
    EXPECT_EQ(Float(frame)->m_color >> 24, 255u);
    Update(1.0f);  // travelled 37.5, t = 0.75, still full
    EXPECT_EQ(Float(frame)->m_color >> 24, 255u);
    Update(0.25f);  // 43.75, t = 0.875: half
    EXPECT_EQ(Float(frame)->m_color >> 24, 128u);
    Update(0.26f);
    EXPECT_FALSE(Float(frame));
}

TEST_F(AtFloatTest, NewTextsStepAlternatelyRightAndLeftOutOfTheOnesUp) {
    attest::SetAgent(7, {0, 0, 20});
    const uint32_t first = MakeFloat(7, L"Same");
    const uint32_t second = MakeFloat(7, L"Same");
    const uint32_t third = MakeFloat(7, L"Same");
    const float w = Float(first)->m_box.x1 - Float(first)->m_box.x0;
    ASSERT_GT(w, 3);
    EXPECT_FLOAT_EQ(Float(first)->m_offset.x, 0);
    // The second steps right by the overlap (its whole width) and the margin
    // of 4; the third steps left out of the first and then the margin.
    EXPECT_FLOAT_EQ(Float(second)->m_offset.x, w + 4);
    EXPECT_FLOAT_EQ(Float(second)->m_box.x0, Float(first)->m_box.x1);
    EXPECT_FLOAT_EQ(Float(third)->m_offset.x, -w - 4);
    EXPECT_FLOAT_EQ(Float(third)->m_box.x1, Float(first)->m_box.x0);
    // The margin shows once the next update has taken the offset in.
    Update(0.01f);
    EXPECT_FLOAT_EQ(Float(second)->m_box.x0, Float(first)->m_box.x1 + 4);
    EXPECT_FLOAT_EQ(Float(third)->m_box.x1, Float(first)->m_box.x0 - 4);
    EXPECT_EQ(IAtFloatCount(), 3u);
}

TEST_F(AtFloatTest, TheCurvesEqualTheReferenceInSinglePrecision) {
    uint32_t seen = 0;
    for (const AtSplineRefCurve& ref : AT_SPLINE_REF_CURVES) {
        SCOPED_TRACE(testing::Message() << "spline " << ref.spline << " curve " << ref.curve);
        const FloaterCurve& curve = AtFloaterCurve(ref.spline, ref.curve);
        ASSERT_EQ(curve.count, ref.keyCount);
        EXPECT_EQ(curve.smooth, ref.smooth);
        for (uint32_t k = 0; k < ref.keyCount; ++k) {
            EXPECT_EQ(curve.keys[k].time, ref.keys[k][0]) << k;
            EXPECT_EQ(curve.keys[k].value, ref.keys[k][1]) << k;
        }
        for (uint32_t p = 0; p < ref.pointCount; ++p) {
            const AtSplineRefPoint& point = ref.points[p];
            EXPECT_EQ(FloaterCurveEvaluate(curve.keys, curve.count, point.t, curve.smooth), point.value)
                << "t = " << point.t;
        }
        ++seen;
    }
    EXPECT_EQ(seen, FLOATER_SPLINES * AT_CURVES);
    for (uint32_t s = 0; s < FLOATER_SPLINES; ++s)
        EXPECT_EQ(AtFloaterDuration(s), 1.25f) << s;
    // A one-key curve is its value everywhere; no keys give 0.
    const FloaterKey one[] = {{0.5f, 3.0f}};
    for (float t : {-1.0f, 0.0f, 0.5f, 0.75f, 9.0f}) {
        EXPECT_EQ(FloaterCurveEvaluate(one, 1, t, 0), 3.0f);
        EXPECT_EQ(FloaterCurveEvaluate(one, 1, t, 1), 3.0f);
    }
    EXPECT_EQ(FloaterCurveEvaluate(one, 0, 0.5f, 1), 0.0f);
    // Two keys at one time: no division by their distance.
    const FloaterKey same[] = {{0.5f, 1.0f}, {0.5f, 2.0f}, {1.0f, 4.0f}};
    EXPECT_EQ(FloaterCurveEvaluate(same, 3, 0.5f, 0), 1.0f);
    EXPECT_TRUE(std::isfinite(FloaterCurveEvaluate(same, 3, 0.5f, 1)));
}

TEST_F(AtFloatTest, ThePositiveSplineStartsAlmostTransparentAndLives) {
    attest::SetAgent(7, {0, 0, 20});
    const uint32_t frame = MakeNumber(7, 5);
    AtModelFloat* floater = Model(frame);
    ASSERT_TRUE(floater);
    ASSERT_TRUE(floater->m_model);
    EXPECT_EQ(floater->m_spline, 0u);
    EXPECT_EQ(vhtest::FakeGrScale(GR_TRANSFORM_MODEL).x, 0.0025f);  // invisibly small until the first tick
    Update(0);
    ASSERT_TRUE(FrameIsValid(frame));
    EXPECT_FLOAT_EQ(FrameGetOpacity(frame), 0.001f);
    EXPECT_FLOAT_EQ(floater->m_scale, 0.757401f * floater->m_baseScale);
    EXPECT_FLOAT_EQ(floater->m_offset.y, floater->m_baseOffset.y + floater->m_baseScale * 42.1021f);
    EXPECT_FLOAT_EQ(vhtest::FakeGrScale(GR_TRANSFORM_MODEL).x, floater->m_scale);
    // It ends on the first update past its 1.25 s.
    Update(0.625f);
    Update(0.625f);
    ASSERT_TRUE(FrameIsValid(frame));
    EXPECT_TRUE(Model(frame));
    Update(0.001f);
    EXPECT_FALSE(Model(frame));
}

TEST_F(AtFloatTest, TheBaseScaleFollowsTheSizePreferenceAndTheCameraDistance) {
    const MathVec3 agent = {0, 0, 20};
    attest::SetAgent(7, agent);
    attest::SetPrefValue(7, 100);
    const struct {
        const char* what;
        float distanceSq;
        float scale;
    } cases[] = {
        {"at the agent", 0, 1.65f},
        {"1,000,000 away", 1000000, 1.5f * (1.1f - 0.1f)},
        {"just short of the floor", 7600000, 1.5f * (1.1f - 0.3f * 7600000 / 3000000)},
        {"on the floor", 7700000, 0.5f},
        {"far", 1e9f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        attest::SetCameraEye({0, std::sqrt(c.distanceSq), 20});
        const uint32_t frame = MakeNumber(7, -1);
        ASSERT_TRUE(Model(frame));
        EXPECT_NEAR(Model(frame)->m_baseScale, c.scale, 1e-5f);
        EXPECT_EQ(Model(frame)->m_flags & AT_FLAG_THREE_QUARTER, (uint32_t)AT_FLAG_THREE_QUARTER);
        FrameDestroy(frame);
    }
    // No view: no distance factor. The preference at 0 gives 0.7.
    attest::SetPrefValue(7, 0);
    const uint32_t far = MakeNumber(8, -1);
    EXPECT_FLOAT_EQ(Model(far)->m_baseScale, 0.7f);
}

TEST_F(AtFloatTest, ASecondFloaterBesideAnUnplacedFirstGoesRightByItsWidth) {
    // Behind the camera: the first number is never placed (its box stays 0).
    attest::SetAgent(7, {0, 0, -50});
    attest::SetCameraEye({0, 0, 20});
    const uint32_t first = MakeNumber(7, -12);
    ASSERT_TRUE(Model(first));
    const FrameRect zero = Model(first)->m_box;
    EXPECT_EQ(zero.x0, 0);
    EXPECT_EQ(zero.x1, 0);
    attest::SetAgent(7, {0, 0, 20});
    const uint32_t second = MakeNumber(7, -12);
    AtModelFloat* floater = Model(second);
    ASSERT_TRUE(floater);
    const float step = floater->m_modelSize.width * floater->m_baseScale + 10;
    EXPECT_FLOAT_EQ(floater->m_offset.x, step);
    EXPECT_FLOAT_EQ(floater->m_baseOffset.x, step);
    EXPECT_FLOAT_EQ(floater->m_pos.x, floater->m_box.x0);
    EXPECT_FLOAT_EQ((floater->m_box.x0 + floater->m_box.x1) / 2, 512 + step);
    // A third one, with two up, steps by overlap as the plain texts do: the
    // unplaced first and the second beside it leave its place free.
    const uint32_t third = MakeNumber(7, -12);
    EXPECT_FLOAT_EQ(Model(third)->m_offset.x, 0);
}

TEST_F(AtFloatTest, AnUnplacedAgentsFloaterKeepsItsTimeAndEnds) {
    attest::SetAgent(7, {0, 0, 20});
    const uint32_t frame = MakeNumber(7, -3);
    attest::DropAgent(7);
    Update(1.0f);
    ASSERT_TRUE(Model(frame));
    EXPECT_FALSE(FrameIsShown(frame));
    EXPECT_FLOAT_EQ(Model(frame)->m_time, 1.0f);
    Update(0.3f);
    EXPECT_FALSE(Model(frame));
}

}  // namespace
