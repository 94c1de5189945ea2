// The overlap avoidance: texts stacked upward once per pass, in the order
// of their centres, compared from the nearest below; hidden texts left out
// but kept; a property test over random crowds; and a pass that allocates
// nothing.
#include <random>
#include <string>
#include <vector>

#include "base/os/osalloc.h"
#include "game/ui/game/agenttext/at_test.h"

namespace {

using attest::AtTest;

std::vector<std::string> s_avoidTestTrace;
std::vector<uint32_t> s_avoidTestOrder;

std::string AvoidTestName(uint32_t frameId) {
    for (size_t i = 0; i < s_avoidTestOrder.size(); ++i) {
        if (s_avoidTestOrder[i] == frameId)
            return std::string(1, (char)('A' + i));
    }
    return "?";
}

void AvoidTestCompare(uint32_t moving, uint32_t below, bool overlap) {
    s_avoidTestTrace.push_back(AvoidTestName(moving) + " on " + AvoidTestName(below) +
                               (overlap ? ": overlap" : ": clear"));
}

const AtTestHooks s_avoidTestHooks = {AvoidTestCompare};

class AtAvoidTest : public AtTest {
protected:
    void SetUp() override {
        AtTest::SetUp();
        s_avoidTestTrace.clear();
        s_avoidTestOrder.clear();
        AtSetTestHooks(&s_avoidTestHooks);
    }

    // A 47 x 17 text (a box of 50 x 20) for a new agent at the normalized
    // point, at depth 1 so that the projection is exact.
    uint32_t Box(float x, float y, float w = 47, float h = 17) {
        const uint32_t agent = 100 + (uint32_t)s_avoidTestOrder.size();
        attest::SetAgent(agent, attest::FeetAt(x, y, 1));
        const uint32_t frame = MakeBox(agent, w, h);
        s_avoidTestOrder.push_back(frame);
        return frame;
    }
    static FrameRect BoxOf(uint32_t frame) { return Text(frame)->m_box; }
};

TEST_F(AtAvoidTest, TheLaterOfTwoEqualBoxesGoesOnTopOfTheOther) {
    const uint32_t a = Box(0, 0);
    const uint32_t b = Box(0, 0);
    AtAvoidUpdate(0);
    EXPECT_FLOAT_EQ(BoxOf(a).y0, 502);
    EXPECT_FLOAT_EQ(BoxOf(a).y1, 522);
    EXPECT_FLOAT_EQ(BoxOf(b).y0, 522);
    EXPECT_FLOAT_EQ(BoxOf(b).y1, 542);
    EXPECT_FLOAT_EQ(BoxOf(b).x0, BoxOf(a).x0);
    // The frames went where the boxes are.
    FrameLayoutPass();
    EXPECT_FLOAT_EQ(Rect(a).y0, 502);
    EXPECT_FLOAT_EQ(Rect(b).y0, 522);
    EXPECT_FLOAT_EQ(Rect(b).x0, 487);
    // The next pass starts from the anchors again and ends the same.
    AtAvoidUpdate(0);
    EXPECT_FLOAT_EQ(BoxOf(b).y0, 522);
}

TEST_F(AtAvoidTest, ThreeAtOnePointStackAndTheTopOneIsComparedWithTheLowestAgain) {
    Box(0, 0);
    const uint32_t b = Box(0, 0);
    const uint32_t c = Box(0, 0);
    AtAvoidUpdate(0);
    // B lands on A. C is compared with B first, which B's lift left edge
    // on edge with it, so C lands on A, then on B, and is compared with A
    // again.
    EXPECT_EQ(s_avoidTestTrace, (std::vector<std::string>{
                                    "B on A: overlap", "B on A: clear",                     //
                                    "C on B: clear", "C on A: overlap", "C on B: overlap",  //
                                    "C on B: clear", "C on A: clear",                       //
                                }));
    EXPECT_FLOAT_EQ(BoxOf(b).y0, 522);
    EXPECT_FLOAT_EQ(BoxOf(c).y0, 542);
}

TEST_F(AtAvoidTest, BoxesThatOnlyShareAnEdgeStay) {
    // Anchors 20 apart vertically (boxes 20 high), then 50 apart sideways
    // (boxes 50 wide): edge on edge; 19 apart they overlap by one.
    const struct {
        const char* what;
        FramePoint second;  // normalized, the first at (0, 0)
        float lift;
    } cases[] = {
        {"top on bottom", {0, 20.0f / 512}, 0},
        {"side by side", {50.0f / 512, 0}, 0},
        {"one unit over", {0, 19.0f / 512}, 1},
        {"corner on corner", {50.0f / 512, 20.0f / 512}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t a = Box(0, 0);
        const uint32_t b = Box(c.second.x, c.second.y);
        AtAvoidUpdate(0);
        EXPECT_FLOAT_EQ(BoxOf(a).y0, 502);
        EXPECT_FLOAT_EQ(BoxOf(b).y0, 502 + c.second.y * 512 + c.lift);
        FrameDestroy(a);
        FrameDestroy(b);
        s_avoidTestOrder.clear();
    }
}

TEST_F(AtAvoidTest, AnEntryIsPlacedAmongTheOthersByItsCentre) {
    // Created from the top down: the sort, not the creation order, decides
    // who moves. C (lowest) stays; B covers it and goes up; A then covers B.
    const uint32_t a = Box(0, 30.0f / 512);
    const uint32_t b = Box(0, 15.0f / 512);
    const uint32_t c = Box(0, 0);
    AtAvoidUpdate(0);
    EXPECT_FLOAT_EQ(BoxOf(c).y0, 502);
    EXPECT_FLOAT_EQ(BoxOf(b).y0, 522);
    EXPECT_FLOAT_EQ(BoxOf(a).y0, 542);
    EXPECT_EQ(s_avoidTestTrace.front(), "B on C: overlap");
}

TEST_F(AtAvoidTest, ATextGoingOffScreenStaysRegisteredAndNothingStacksOnIt) {
    const uint32_t a = Box(0, 0);
    const uint32_t b = Box(0, 0);
    AtAvoidUpdate(0);
    ASSERT_FLOAT_EQ(BoxOf(b).y0, 522);
    s_avoidTestTrace.clear();
    attest::SetAgent(Text(a)->m_agent, attest::FeetAt(3, 0, 1));
    AtAvoidUpdate(0);
    EXPECT_TRUE(Text(a)->m_flags & AT_FLAG_HIDDEN);
    EXPECT_FALSE(FrameIsShown(a));
    EXPECT_EQ(IAtAvoidFind(a), Text(a));
    EXPECT_EQ(IAtAvoidCount(), 2u);
    EXPECT_FLOAT_EQ(BoxOf(b).y0, 502);
    for (const std::string& line : s_avoidTestTrace)
        EXPECT_EQ(line.find("on A"), std::string::npos) << line;
    // Back on screen, the two stack again.
    s_avoidTestTrace.clear();
    attest::SetAgent(Text(a)->m_agent, attest::FeetAt(0, 0, 1));
    AtAvoidUpdate(0);
    EXPECT_FALSE(Text(a)->m_flags & AT_FLAG_HIDDEN);
    EXPECT_FLOAT_EQ(BoxOf(a).y0 + BoxOf(b).y0, 502 + 522);
}

TEST_F(AtAvoidTest, ADestroyedTextLeavesTheRegistryAndTheSortedList) {
    const uint32_t a = Box(0, 0);
    const uint32_t b = Box(0, 0);
    AtAvoidUpdate(0);
    FrameDestroy(a);
    EXPECT_EQ(IAtAvoidCount(), 1u);
    EXPECT_FALSE(IAtAvoidFind(a));
    AtAvoidUpdate(0);
    EXPECT_FLOAT_EQ(BoxOf(b).y0, 502);
}

TEST_F(AtAvoidTest, RandomCrowdsNeverOverlapAndNoBoxMovesDown) {
    AtSetTestHooks(nullptr);
    std::mt19937 random(20261217);
    std::uniform_real_distribution<float> place(-1.2f, 1.2f);
    std::uniform_real_distribution<float> near(-0.15f, 0.15f);
    std::uniform_real_distribution<float> size(5, 120);
    for (int crowd = 0; crowd < 20; ++crowd) {
        SCOPED_TRACE("crowd " + std::to_string(crowd));
        const uint32_t count = 2 + random() % 60;
        std::vector<uint32_t> frames;
        std::vector<FrameSize> sizes;
        // Half of each crowd around one spot, the rest anywhere.
        for (uint32_t i = 0; i < count; ++i) {
            const bool packed = i % 2 == 0;
            const FrameSize s = {size(random), size(random) / 4};
            attest::SetAgent(1000 + i, attest::FeetAt(packed ? near(random) : place(random),
                                                      packed ? near(random) : place(random), 1));
            frames.push_back(MakeBox(1000 + i, s.width, s.height));
            sizes.push_back(s);
        }
        for (int pass = 0; pass < 5; ++pass) {
            AtAvoidUpdate(0);
            for (uint32_t i = 0; i < count; ++i) {
                const AtBase* t = Text(frames[i]);
                if (t->m_flags & AT_FLAG_HIDDEN)
                    continue;
                // Its own place, from the anchor: the box may only be higher.
                EXPECT_GE(t->m_box.y0, t->m_anchor.y - (sizes[i].height + 3) / 2);
                EXPECT_NEAR(t->m_box.y1 - t->m_box.y0, sizes[i].height + 3, 1e-3);
                for (uint32_t j = 0; j < i; ++j) {
                    const AtBase* u = Text(frames[j]);
                    if (u->m_flags & AT_FLAG_HIDDEN)
                        continue;
                    const bool overlap = std::max(t->m_box.x0, u->m_box.x0) < std::min(t->m_box.x1, u->m_box.x1) &&
                                         std::max(t->m_box.y0, u->m_box.y0) < std::min(t->m_box.y1, u->m_box.y1);
                    EXPECT_FALSE(overlap) << i << " and " << j;
                }
            }
            // Between passes some agents move, some leave the screen.
            for (uint32_t i = 0; i < count; ++i) {
                if (random() % 4 == 0)
                    attest::SetAgent(1000 + i, attest::FeetAt(near(random), place(random), 1));
            }
        }
        for (uint32_t frame : frames)
            FrameDestroy(frame);
        EXPECT_EQ(IAtAvoidCount(), 0u);
    }
}

TEST_F(AtAvoidTest, APassAllocatesNothing) {
    AtSetTestHooks(nullptr);
    // 200 plates in a crowd, laid out once so that every frame has its place.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> near(-0.3f, 0.3f);
    for (uint32_t i = 0; i < 200; ++i) {
        attest::SetAgent(1 + i, attest::FeetAt(near(random), near(random)));
        ASSERT_TRUE(MakePlate(1 + i, L"Plate name", nullptr, -3, true, true));
    }
    AtAvoidUpdate(0);
    FrameLayoutPass();
    AtAvoidUpdate(0);
    MemTakePeakBytesInUse();
    const size_t inUse = MemGetBytesInUse();
    for (int pass = 0; pass < 1000; ++pass)
        AtAvoidUpdate(0);
    EXPECT_EQ(MemTakePeakBytesInUse(), inUse);
    EXPECT_EQ(MemGetBytesInUse(), inUse);
}

}  // namespace
