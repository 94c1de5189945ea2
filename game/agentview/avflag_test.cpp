// Flag markers against the ghost stand-in: the table growing to a flag, the
// marker's model, ground point, lifetime and flags, its replacement and
// removal, hidden views placing none, and a marker that ends by itself.
#include <string>
#include <vector>

#include "game/agentview/av.h"
#include "game/agentview/avflag.h"
#include "game/agentview/avmanager.h"
#include "game/agentview/avstandin.h"
#include "game/agentview/avtestview.h"

namespace {

using Calls = std::vector<std::string>;

class AvFlagTest : public avtest::AvFixture {
protected:
    void SetUp() override {
        AvFixture::SetUp();
        fake.altitude = 7.0f;
        AvStandInResetGhostCalls();
        ghostsBefore = AvStandInGhostCount();
    }
    void TearDown() override {
        for (uint32_t flag = 0; flag < AV_FLAGS; ++flag)
            AvFlagClear(flag);
        EXPECT_EQ(AvStandInGhostCount(), ghostsBefore) << "every marker released";
        AvStandInResetGhostCalls();
        AvFixture::TearDown();
    }
    void Set(uint32_t flag, float x, float y) {
        const AvMapPoint p = {x, y, 1};
        AvFlagSet(flag, &p);
    }
    std::vector<bool> Markers() {
        std::vector<bool> out;
        for (uint32_t flag = 0; flag < AvFlagCount(); ++flag)
            out.push_back(AvFlagHasMarker(flag));
        return out;
    }

    size_t ghostsBefore = 0;
};

TEST_F(AvFlagTest, SettingAFlagGrowsTheTableAndPlacesItsMarkerOnTheGround) {
    EXPECT_EQ(AvFlagCount(), 0u);
    Set(5, 2.5f, -3.0f);
    EXPECT_EQ(Markers(), (std::vector<bool>{false, false, false, false, false, true}));
    // Its model, sequence 0, the point on the ground, forever, without
    // preloading.
    EXPECT_EQ(AvStandInGhostCalls(), (Calls{"GhostCreate 254695 0 2.5 -3 7 inf 2"}));

    Set(2, 1.0f, 1.0f);
    AvFlagClear(5);
    EXPECT_EQ(AvFlagCount(), 6u) << "clearing leaves the table";
    EXPECT_EQ(Markers(), (std::vector<bool>{false, false, true, false, false, false}));
    EXPECT_EQ(AvStandInGhostCalls().back(), "GhostRelease 254695");
}

TEST_F(AvFlagTest, EachFlagHasItsMarkerModel) {
    const uint32_t files[AV_FLAGS] = {254690, 254695, 254696, 254697, 254695, 254695, 254695, 254695};
    for (uint32_t flag = 0; flag < AV_FLAGS; ++flag) {
        AvStandInResetGhostCalls();
        Set(flag, 0, 0);
        ASSERT_EQ(AvStandInGhostCalls().size(), 1u);
        EXPECT_EQ(AvStandInGhostCalls()[0], "GhostCreate " + std::to_string(files[flag]) + " 0 0 0 7 inf 2")
            << "flag " << flag;
        EXPECT_EQ(AvFlagModelFile(flag), files[flag]);
    }
    EXPECT_EQ(AvFlagCount(), AV_FLAGS);
}

TEST_F(AvFlagTest, SettingAFlagAgainMovesItsMarker) {
    Set(0, 1, 2);
    Set(0, 3, 4);
    EXPECT_EQ(AvStandInGhostCalls(), (Calls{"GhostCreate 254690 0 1 2 7 inf 2", "GhostRelease 254690",
                                            "GhostCreate 254690 0 3 4 7 inf 2"}));
    EXPECT_EQ(AvStandInGhostCount(), ghostsBefore + 1);
}

TEST_F(AvFlagTest, ClearingAFlagWithoutAMarkerDoesNothing) {
    AvFlagClear(3);  // beyond the table
    Set(1, 0, 0);
    AvStandInResetGhostCalls();
    AvFlagClear(0);  // in the table, no marker
    AvFlagClear(7);
    EXPECT_TRUE(AvStandInGhostCalls().empty());
    EXPECT_EQ(Markers(), (std::vector<bool>{false, true}));
}

// While the views are hidden the old marker goes and none comes; showing
// them again brings back nothing until the flag is set again.
TEST_F(AvFlagTest, HiddenViewsRemoveTheOldMarkerAndPlaceNone) {
    Set(1, 0, 0);
    AvManagerPushHidden();
    AvStandInResetGhostCalls();
    Set(1, 5, 5);
    Set(4, 5, 5);
    EXPECT_EQ(AvStandInGhostCalls(), (Calls{"GhostRelease 254695"}));
    EXPECT_EQ(Markers(), (std::vector<bool>{false, false})) << "no growth while hidden";
    AvManagerPopHidden();
    EXPECT_EQ(Markers(), (std::vector<bool>{false, false}));
    Set(1, 6, 6);
    EXPECT_EQ(Markers(), (std::vector<bool>{false, true}));
    EXPECT_EQ(AvStandInGhostCalls().back(), "GhostCreate 254695 0 6 6 7 inf 2");
}

// A marker whose ghost ends by itself leaves its entry empty; the flag can
// be cleared and set as usual afterwards.
TEST_F(AvFlagTest, AMarkerThatEndsByItselfLeavesItsEntry) {
    Set(2, 0, 0);
    Set(3, 0, 0);
    ASSERT_GE(AvStandInGhostCount(), ghostsBefore + 2);
    // The stand-in keeps ghosts in creation order: flag 2's is second last.
    AvStandInResetGhostCalls();
    AvStandInEndGhost(AvStandInLastGhost(1));
    EXPECT_EQ(Markers(), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(AvStandInGhostCalls(), (Calls{"GhostRelease 254696"}));
    AvFlagClear(2);
    EXPECT_EQ(AvStandInGhostCalls().size(), 1u) << "nothing left to release";
    Set(2, 1, 1);
    EXPECT_EQ(Markers(), (std::vector<bool>{false, false, true, true}));
}

// The end of the agent views takes the markers with the ghosts and frees
// the table; flags set afterwards start a new one.
TEST_F(AvFlagTest, TheEndOfTheViewsTakesEveryMarker) {
    Set(3, 0, 0);
    Set(6, 0, 0);
    AvShutdown();
    EXPECT_EQ(AvFlagCount(), 0u);
    EXPECT_EQ(AvStandInGhostCount(), 0u);
    AvInit();
    Set(1, 0, 0);
    EXPECT_EQ(Markers(), (std::vector<bool>{false, true}));
}

}  // namespace
