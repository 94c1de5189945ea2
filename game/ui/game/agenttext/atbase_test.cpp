// The agent texts' base: the anchor of a text on its agent's projected
// point, the box clamped into the view, the creation limit on agent ids and
// the module's start and stop.
#include <cmath>

#include "base/rtl/log.h"
#include "game/ui/game/agenttext/at_test.h"
#include "testsupport/fakegr.h"
#include "testsupport/logcapture.h"

namespace {

using attest::AtTest;

class AtBaseTest : public AtTest {};

TEST_F(AtBaseTest, TheAnchorFollowsTheProjectedPointAndHidesOffScreen) {
    // Agents of height 20; the graphics fake's identity transforms project
    // a world point (x, y, z) to (x / z, y / z) at depth w = z, after the
    // anchor's height is taken off z (the world's z points down). The view
    // and the parent are 1024 x 1024, so a normalized point n lands at
    // (n + 1) * 512.
    const struct {
        const char* what;
        uint32_t flags;
        MathVec3 position;
        bool shown;
        FramePoint anchor;
    } cases[] = {
        {"right border x' = 1", 0, {10, 0, 8}, true, {1024, 512}},
        {"left border x' = -1", 0, {-10, 0, 8}, true, {0, 512}},
        {"top border y' = 1", 0, {0, 10, 8}, true, {512, 1024}},
        {"bottom border y' = -1", 0, {0, -10, 8}, true, {512, 0}},
        {"just past the right border", 0, {10.1f, 0, 8}, false, {}},
        {"just past the top border", 0, {0, 10.1f, 8}, false, {}},
        // x' = -5 / -10 = 0.5 and y' = 0 would be in range.
        {"behind the camera, w < 0", 0, {-5, 0, -12}, false, {}},
        {"on the camera plane, w = 0", 0, {0, 0, -2}, false, {}},
        // Below the feet: w = z + 2 = 10.
        {"neither flag: z + 2", 0, {5, 0, 8}, true, {768, 512}},
        // Over the head: w = z - (20 + 12) = 10.
        {"flag 0x20: height + 12", AT_FLAG_ABOVE_HEAD, {5, 0, 42}, true, {768, 512}},
        // Three quarters: w = z - (15 + 12) = 10.
        {"flag 0x40: three quarters + 12", AT_FLAG_THREE_QUARTER, {5, 0, 37}, true, {768, 512}},
        // 0x20 wins over 0x40.
        {"both flags: the head", AT_FLAG_ABOVE_HEAD | AT_FLAG_THREE_QUARTER, {-5, 5, 42}, true, {256, 768}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        attest::SetAgent(7, c.position, 20);
        const uint32_t frame = MakeBox(7, 40, 10, c.flags);
        AtBase* text = Text(frame);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->ComputeAnchor(), c.shown);
        EXPECT_EQ((text->m_flags & AT_FLAG_HIDDEN) == 0, c.shown);
        EXPECT_EQ(FrameIsShown(frame), c.shown);
        if (c.shown) {
            EXPECT_FLOAT_EQ(text->m_anchor.x, c.anchor.x);
            EXPECT_FLOAT_EQ(text->m_anchor.y, c.anchor.y);
        }
        FrameDestroy(frame);
    }
}

TEST_F(AtBaseTest, AnAgentThatLosesItsViewHidesItsTextAndShowsItAgain) {
    attest::SetAgent(7, attest::FeetAt(0, 0), 20);
    const uint32_t frame = MakeBox(7, 40, 10);
    AtAvoidUpdate(0);
    EXPECT_TRUE(FrameIsShown(frame));
    attest::DropAgent(7);
    AtAvoidUpdate(0);
    EXPECT_FALSE(FrameIsShown(frame));
    EXPECT_TRUE(Text(frame)->m_flags & AT_FLAG_HIDDEN);
    // Still registered while hidden.
    EXPECT_EQ(IAtAvoidCount(), 1u);
    attest::SetAgent(7, attest::FeetAt(0.5f, 0), 20);
    AtAvoidUpdate(0);
    EXPECT_TRUE(FrameIsShown(frame));
    EXPECT_FLOAT_EQ(Text(frame)->m_anchor.x, 768);
}

TEST_F(AtBaseTest, TheBoxIsCentredOnTheAnchorAndKeptInsideTheViewsSides) {
    // Boxes are the measured size + 3; the view is 1000 wide here (the
    // parent stays 1024, so anchors still land at (n + 1) * 512).
    attest::SetViewSize({1000, 700});
    const struct {
        const char* what;
        float x;     // normalized
        float w, h;  // measured
        FrameRect box;
    } cases[] = {
        {"in the middle", 0, 97, 17, {512 - 50, 512 - 10, 512 + 50, 512 + 10}},
        {"past the right edge: right at 999", 0.95f, 97, 17, {899, 502, 999, 522}},
        {"past the left edge: left at 1", -1, 97, 17, {1, 502, 101, 522}},
        // Wider than the view: the right edge is kept, the left lies past 1.
        {"wider than the view", 0, 1997, 17, {999 - 2000, 502, 999, 522}},
        {"wider than the view, far left", -1, 1997, 17, {999 - 2000, 502, 999, 522}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        attest::SetAgent(7, {c.x, 0, -1});
        const uint32_t frame = MakeBox(7, c.w, c.h);
        AtBase* text = Text(frame);
        text->UpdatePosition();
        EXPECT_FLOAT_EQ(text->m_box.x0, c.box.x0);
        EXPECT_FLOAT_EQ(text->m_box.y0, c.box.y0);
        EXPECT_FLOAT_EQ(text->m_box.x1, c.box.x1);
        EXPECT_FLOAT_EQ(text->m_box.y1, c.box.y1);
        // Without a main-line child the frame goes to the box's corner.
        EXPECT_FLOAT_EQ(text->m_pos.x, c.box.x0);
        EXPECT_FLOAT_EQ(text->m_pos.y, c.box.y0);
        FrameDestroy(frame);
    }
}

TEST_F(AtBaseTest, TheOffsetMovesTheBoxAndAHiddenTextKeepsItsLastBox) {
    attest::SetAgent(7, {0, 0, -1});
    const uint32_t frame = MakeBox(7, 17, 7);
    AtBase* text = Text(frame);
    text->m_offset = {30, -40};
    text->UpdatePosition();
    EXPECT_FLOAT_EQ(text->m_box.x0, 512 + 30 - 10);
    EXPECT_FLOAT_EQ(text->m_box.y0, 512 - 40 - 5);
    const FrameRect before = text->m_box;
    attest::SetAgent(7, {5, 0, -1});
    text->UpdatePosition();
    EXPECT_TRUE(text->m_flags & AT_FLAG_HIDDEN);
    EXPECT_FLOAT_EQ(text->m_box.x0, before.x0);
}

TEST_F(AtBaseTest, TextsForAgentIdsFromTheKindsRangeAreNeverMade) {
    vhtest::LogCapture log;
    const struct {
        uint32_t agentId;
        bool made;
    } cases[] = {{1, true}, {0xFFFFFF, true}, {0x1000000, false}, {0x2000005, false}, {0xFFFFFFFF, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.agentId);
        const uint32_t frame = MakePlate(c.agentId, L"Name");
        EXPECT_EQ(frame != 0, c.made);
        if (frame) {
            EXPECT_EQ(FrameGetCode(frame), AT_CODE_NAME + c.agentId);
            FrameDestroy(frame);
        }
    }
    EXPECT_EQ(log.Count(LOG_WARNING, L"Agent text: agent id"), 3u);
    EXPECT_EQ(IAtAvoidCount(), 0u);
}

TEST_F(AtBaseTest, APlateMadeWithAnOversizedIdFollowsNothing) {
    // A caller that makes the frame itself: the plate lives but stays hidden.
    vhtest::LogCapture log;
    attest::SetAgent(0x1000007, attest::FeetAt(0, 0));
    attest::SetAgent(7, attest::FeetAt(0, 0));
    const std::wstring name = ctltest::Coded(L"Name");
    AtNameMsg record = {};
    record.agentId = 0x1000007;
    record.name = name.c_str();
    const uint32_t frame = FrameCreate(parent, AT_NAME_STYLES, 5, AtNameProc, &record, nullptr);
    AtAvoidUpdate(0);
    EXPECT_FALSE(FrameIsShown(frame));
    EXPECT_EQ(Text(frame)->m_agent, 0u);
    EXPECT_EQ(log.Count(LOG_WARNING, L"Name plate: agent id 16777223"), 1u);
}

TEST_F(AtBaseTest, InitAndShutdownMakeAndReleaseTheTwoBackgrounds) {
    // The fixture started the module.
    ASSERT_TRUE(IAtBaseGetBackground(0));
    ASSERT_TRUE(IAtBaseGetBackground(1));
    EXPECT_EQ(vhtest::FakeGrMaterialColor(IAtBaseGetBackground(0)).argb, 0x40000000u);
    EXPECT_EQ(vhtest::FakeGrMaterialColor(IAtBaseGetBackground(1)).argb, 0x80000000u);
    EXPECT_ASSERTS(AtInit(), "!s_backgroundMaterial[0]");
    // Shutdown deletes the texts still registered, with their frames.
    attest::SetAgent(7, attest::FeetAt(0, 0));
    const uint32_t frame = MakePlate(7, L"Name");
    ASSERT_EQ(IAtAvoidCount(), 1u);
    AtShutdown();
    EXPECT_EQ(IAtAvoidCount(), 0u);
    EXPECT_FALSE(FrameIsValid(frame));
    EXPECT_FALSE(IAtBaseGetBackground(0));
    EXPECT_ASSERTS(AtShutdown(), "s_backgroundMaterial[0]");
    AtInit();
    MakePlate(7, L"Name");
    EXPECT_ASSERTS(AtAvoidInit(), "!s_avoidCount");
}

}  // namespace
