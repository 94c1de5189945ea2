// The effect floater: its tracks against a transcription of their rules
// (tools/refs/gen_floater_tracks.py), its end on the frame system's tick
// and where its image goes.
#include <cmath>
#include <vector>

#include "engine/controls/ctl_test.h"
#include "engine/frame/frame_int.h"
#include "game/ui/game/gmfloater.h"
#include "testsupport/vh_test.h"

namespace {

#include "game/ui/game/gmfloater_reference.inc"

// Checks the track functions directly, then the whole floater through a host frame whose procedure
// records each end notification here. Ticks are broadcast by hand, so the tests choose the elapsed
// time themselves. The list outlives a single test, and the fixture empties it before each one.
std::vector<uint32_t> s_floaterNotices;

int FloaterTParentProc(const FrameMsgHdr* hdr, void* param, void* out) {
    // The floater's end (the frame system tells of other things too).
    if (hdr->msgId == FRAME_MSG_NOTIFY &&
        static_cast<const FrameMsgNotify*>(param)->notifyId == GM_EFFECT_FLOATER_NOTIFY_DONE) {
        s_floaterNotices.push_back(GM_EFFECT_FLOATER_NOTIFY_DONE);
        // The notification is handled here and does not go on to FrameDefProc.
        return 1;
    }
    return FrameDefProc(hdr, param, out);
}

TEST(GmFloaterTrackTest, TracksEvaluateAsTheTranscriptionSays) {
    for (const GmFloaterRefCase& c : GM_FLOATER_REF_CASES) {
        GmFloaterKey keys[6];
        // The second component is the first negated, so a mix-up of the two or a weight applied to
        // just one of them shows up.
        for (uint32_t i = 0; i < c.count; ++i)
            keys[i] = {c.keys[i].duration, c.keys[i].interpolation, {c.keys[i].value, -c.keys[i].value}};
        GmFloaterLoadedKey loaded[6];
        const float total = GmFloaterTrackLoad({c.count, keys}, loaded);
        // The reference's second sample time is the track's end, so it also serves as the expected
        // total.
        EXPECT_FLOAT_EQ(total, c.times[1]);
        for (int i = 0; i < 8; ++i) {
            float value[2];
            GmFloaterTrackEvaluate(loaded, c.count, c.times[i], value);
            // The tolerance is relative for large values and absolute below 1: 0.005 for a value
            // of 50, 0.0001 for 0.2.
            const float slack = 1e-4f * std::fmax(1.0f, std::fabs(c.values[i]));
            EXPECT_NEAR(value[0], c.values[i], slack) << "case of " << c.count << " keys at " << c.times[i];
            EXPECT_NEAR(value[1], -c.values[i], slack) << "y alike";
        }
    }
}

TEST(GmFloaterTrackTest, InterpolationZeroHoldsThenJumps) {
    // The first key carries a duration and an interpolation that loading must drop: the total is
    // 1, not 10.
    const GmFloaterKey keys[] = {{9.0f, 3, {1, 0}}, {1.0f, 0, {5, 0}}};
    GmFloaterLoadedKey loaded[2];
    EXPECT_FLOAT_EQ(GmFloaterTrackLoad({2, keys}, loaded), 1.0f) << "the first key's duration counts as 0";
    EXPECT_EQ(loaded[0].interpolation, 0u);
    float value[2];
    GmFloaterTrackEvaluate(loaded, 2, 0.999f, value);
    EXPECT_FLOAT_EQ(value[0], 1.0f);
    // At exactly 1.0 no key is later, so the last key's value is returned without interpolation.
    GmFloaterTrackEvaluate(loaded, 2, 1.0f, value);
    EXPECT_FLOAT_EQ(value[0], 5.0f);
}

TEST(GmFloaterTrackTest, FractionsOfTheFrameCoverTwiceItAtScaleFour) {
    const float offset[2] = {0.5f, 0.5f};
    const FrameRect r = GmEffectFloaterImageRect(4.0f, offset, {0.5f, 0.5f}, GM_EFFECT_FLOATER_STYLE_FRACTIONS, {100, 60});
    EXPECT_FLOAT_EQ(r.x1 - r.x0, 200);
    EXPECT_FLOAT_EQ(r.y1 - r.y0, 120);
    EXPECT_FLOAT_EQ((r.x0 + r.x1) / 2, 50);
    EXPECT_FLOAT_EQ((r.y0 + r.y1) / 2, 30);
    // Without the style the frame's size has no effect: 4 * 0.5 gives a width of 2.
    const FrameRect units = GmEffectFloaterImageRect(4.0f, offset, {0.5f, 0.5f}, 0, {100, 60});
    EXPECT_FLOAT_EQ(units.x1 - units.x0, 2);
}

class GmFloaterTest : public ctltest::CtlTest {
protected:
    void SetUp() override {
        CtlTest::SetUp();
        s_floaterNotices.clear();
    }
    static void Tick(float seconds) {
        // The elapsed field is what advances the floater; both fields get the same value here.
        FrameMsgTick tick = {seconds, seconds};
        IFrameBroadcast(FRAME_MSG_TICK, &tick, nullptr);
    }
};

TEST_F(GmFloaterTest, OneKeyTracksEndOnTheFirstTickAndSaySoOnce) {
    const uint32_t host = Make(parent, 0, 3, FloaterTParentProc);
    // A single key gives a total of 0, yet creation does not notify; the end comes with the first
    // tick, whatever its length.
    const GmFloaterKey one[] = {{0, 0, {1, 1}}};
    // The null model is allowed: the timing under test does not depend on anything being drawn.
    const GmEffectFloaterCreate record = {nullptr, {0, 0, 1, 1}, {1, 1}, {1, one}, {1, one}, {1, one}};
    const uint32_t floater = Make(host, 0x100, 0, GmEffectFloaterProc, &record);
    ASSERT_TRUE(floater);
    EXPECT_TRUE(s_floaterNotices.empty());
    Tick(0.02f);
    EXPECT_EQ(s_floaterNotices, (std::vector<uint32_t>{GM_EFFECT_FLOATER_NOTIFY_DONE}));
    Tick(0.02f);
    Tick(0.02f);
    EXPECT_EQ(s_floaterNotices.size(), 1u) << "the end is told once";
}

TEST_F(GmFloaterTest, TheLongestTrackDecidesTheEnd) {
    const uint32_t host = Make(parent, 0, 3, FloaterTParentProc);
    const GmFloaterKey one[] = {{0, 0, {1, 1}}};
    // The key times are 0, 0.05 and 0.15, so the scale track sets the end while the one-key tracks
    // merely hold their value.
    const GmFloaterKey longer[] = {{0, 0, {8, 0}}, {0.05f, 2, {48, 0}}, {0.1f, 2, {32, 0}}};
    const GmEffectFloaterCreate record = {nullptr, {0, 0, 1, 1}, {1, 1}, {1, one}, {1, one}, {3, longer}};
    Make(host, 0x100, 0, GmEffectFloaterProc, &record);
    Tick(0.1f);
    EXPECT_TRUE(s_floaterNotices.empty()) << "0.1 of 0.15 s";
    // The time would reach 0.2 and is clamped to 0.15, which ends the animation.
    Tick(0.1f);
    EXPECT_EQ(s_floaterNotices.size(), 1u);
}

}  // namespace
