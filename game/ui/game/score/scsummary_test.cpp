// The score summary: single and two-team modes, the lines each keeps, and
// which side pulses on a record.
#include "game/ui/game/score/scorecore.h"
#include "testsupport/vh_test.h"

namespace {

TEST(ScoreSummary, BothColourIdsZeroGiveOneWhiteLineWithoutTeamLines) {
    ScoreSummaryState state;
    const ScoreSummaryPlan plan = ScoreSummaryApply(&state, {0, L"Round 2", 0, nullptr});
    EXPECT_FALSE(plan.twoTeam);
    EXPECT_TRUE(plan.removeTeamLines);
    EXPECT_FALSE(plan.removeSingleLine);
    EXPECT_FALSE(plan.pulse[0]);
    EXPECT_FALSE(plan.pulse[1]);
}

TEST(ScoreSummary, PulsesOnlyTheSideWhoseTextChanged) {
    struct Step {
        ScoreSummaryInput record;
        bool pulseA, pulseB;
    };
    const Step steps[] = {
        {{2, L"10", 3, L"20"}, false, false},  // first two-team record
        {{2, L"10", 3, L"25"}, false, true},   // only B changed
        {{2, L"10", 3, L"30"}, false, true},   // again: the pulse restarts
        {{2, L"15", 3, L"30"}, true, false},
        {{2, L"15", 3, L"30"}, false, false},  // nothing changed
        {{2, nullptr, 3, L"31"}, false, true}, // A not given: no pulse on A
        {{2, L"16", 3, L"31"}, false, false},  // A given again after none
        {{0, L"Draw", 0, nullptr}, false, false},
    };
    ScoreSummaryState state;
    int index = 0;
    for (const Step& s : steps) {
        const ScoreSummaryPlan plan = ScoreSummaryApply(&state, s.record);
        EXPECT_EQ(plan.pulse[0], s.pulseA) << "step " << index;
        EXPECT_EQ(plan.pulse[1], s.pulseB) << "step " << index;
        ++index;
    }
}

TEST(ScoreSummary, SwitchingBetweenModesRemovesTheOtherModesLines) {
    ScoreSummaryState state;
    ScoreSummaryPlan plan = ScoreSummaryApply(&state, {0, L"Warm-up", 0, nullptr});
    EXPECT_TRUE(plan.removeTeamLines);
    plan = ScoreSummaryApply(&state, {1, L"0", 2, L"0"});
    EXPECT_TRUE(plan.twoTeam);
    EXPECT_TRUE(plan.removeSingleLine);  // the white line does not stay beside the teams
    EXPECT_FALSE(plan.removeTeamLines);
    plan = ScoreSummaryApply(&state, {0, L"Over", 0, nullptr});
    EXPECT_TRUE(plan.removeTeamLines);
    EXPECT_FALSE(plan.removeSingleLine);
}

TEST(ScoreSummary, OneTeamColourIsEnoughForTwoTeamMode) {
    for (ScoreSummaryInput record : {ScoreSummaryInput{1, L"a", 0, L"b"},
                                     ScoreSummaryInput{0, L"a", 5, L"b"}}) {
        ScoreSummaryState state;
        EXPECT_TRUE(ScoreSummaryApply(&state, record).twoTeam);
    }
}

TEST(ScoreSummary, PulseSitsTwelveInsideTheOuterEndAtMidHeight) {
    struct Case {
        uint32_t side;
        float x, y, w, h, wantX, wantY, wantSize;
    };
    const Case cases[] = {
        {0, 0, 10, 200, 16, 12, 18, 48},   // small text: at least 24 high
        {1, 200, 10, 200, 30, 388, 25, 60},
    };
    for (const Case& c : cases) {
        float px, py, size;
        ScoreSummaryPulsePlace(c.side, c.x, c.y, c.w, c.h, &px, &py, &size);
        EXPECT_FLOAT_EQ(px, c.wantX);
        EXPECT_FLOAT_EQ(py, c.wantY);
        EXPECT_FLOAT_EQ(size, c.wantSize);
    }
}

}  // namespace
