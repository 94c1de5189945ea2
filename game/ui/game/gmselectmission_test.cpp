// The select mission dialog's choices: the random entry and the random foe
// draw a listed mission and a listed option value from the seeded
// generator, a single mission and option are always chosen, a listed
// selection is returned as it is, and the foe panel's mission names.
#include <set>

#include "base/rtl/random.h"
#include "game/const/constmission.h"
#include "game/ui/game/gmselectmission.h"
#include "testsupport/vh_test.h"

namespace {

TArray<uint32_t> SmMissions(std::initializer_list<uint32_t> ids) {
    TArray<uint32_t> missions;
    for (uint32_t id : ids)
        missions.Add(id);
    return missions;
}

TArray<SelectMissionFoeOption> SmOptions(std::initializer_list<uint32_t> values) {
    TArray<SelectMissionFoeOption> options;
    for (uint32_t value : values)
        options.Add({value, 900 + value, 950 + value});
    return options;
}

TEST(SelectMission, RandomEntryAndRandomFoeDrawListedChoices) {
    const TArray<uint32_t> missions = SmMissions({12, 40, 77, 300});
    const TArray<SelectMissionFoeOption> options = SmOptions({5, 6, 9});
    const std::set<uint32_t> listedMissions = {12, 40, 77, 300}, listedValues = {5, 6, 9};
    std::set<uint32_t> seenMissions, seenValues;
    RandomSeed(0x1234, 0x5678);
    for (uint32_t draw = 0; draw < 64; ++draw) {
        const uint32_t mission = SelectMissionChooseMission(missions, SELECT_MISSION_RANDOM);
        const uint32_t value = SelectMissionChooseFoe(options, SELECT_MISSION_RANDOM);
        EXPECT_TRUE(listedMissions.count(mission)) << mission;
        EXPECT_TRUE(listedValues.count(value)) << value;
        seenMissions.insert(mission);
        seenValues.insert(value);
    }
    // The draws come from the generator: they reach every entry.
    EXPECT_EQ(seenMissions, listedMissions);
    EXPECT_EQ(seenValues, listedValues);
    // The same seed draws the same.
    RandomSeed(3, 21);
    const uint32_t first = SelectMissionChooseMission(missions, SELECT_MISSION_RANDOM);
    RandomSeed(3, 21);
    EXPECT_EQ(SelectMissionChooseMission(missions, SELECT_MISSION_RANDOM), first);
}

TEST(SelectMission, SingleMissionAndOptionAreAlwaysChosen) {
    const TArray<uint32_t> missions = SmMissions({55});
    const TArray<SelectMissionFoeOption> options = SmOptions({8});
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        RandomSeed(seed, seed + 100);
        EXPECT_EQ(SelectMissionChooseMission(missions, SELECT_MISSION_RANDOM), 55u);
        EXPECT_EQ(SelectMissionChooseFoe(options, SELECT_MISSION_RANDOM), 8u);
    }
}

TEST(SelectMission, ListedSelectionsAreReturnedAsTheyAre) {
    const TArray<uint32_t> missions = SmMissions({12, 40});
    const TArray<SelectMissionFoeOption> options = SmOptions({5, 6, 9});
    EXPECT_EQ(SelectMissionChooseMission(missions, 40), 40u);
    const uint32_t values[] = {5, 6, 9};
    for (uint32_t selection = 1; selection <= 3; ++selection)
        EXPECT_EQ(SelectMissionChooseFoe(options, selection), values[selection - 1]);
    EXPECT_ASSERTS(SelectMissionChooseFoe(options, 4), "foeOptionIndex < m_foeOptions.Count()");
}

TEST(SelectMission, FoePanelNamesTheMission) {
    EXPECT_EQ(SelectMissionNameText(SELECT_MISSION_RANDOM), 841u);
    EXPECT_EQ(SelectMissionNameText(40), ConstMissionGet(40)->nameText);
    EXPECT_ASSERTS(SelectMissionNameText(MISSIONS), "mission < MISSIONS");
}

}  // namespace
