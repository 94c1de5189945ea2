/*
 * Resolves a selection into the mission id, foe value or name text it stands for, drawing a listed
 * entry from the shared random generator when the selection is 0. The functions keep no state of
 * their own.
 */
#include "game/ui/game/gmselectmission.h"

#include "base/os/oserr.h"
#include "base/rtl/random.h"
#include "game/const/constmission.h"

namespace {

constexpr uint32_t SELECT_MISSION_RANDOM_NAME_TEXT = 841;

}  // namespace

uint32_t SelectMissionChooseMission(const TArray<uint32_t>& missions, uint32_t itemCode) {
    ASSERT_TEXT(missions.Count(), "m_missions.Count()");
    if (itemCode != SELECT_MISSION_RANDOM)
        return itemCode;
    return missions[RandomUnsigned() % missions.Count()];
}

uint32_t SelectMissionChooseFoe(const TArray<SelectMissionFoeOption>& options, uint32_t selection) {
    ASSERT_TEXT(options.Count(), "m_foeOptions.Count()");
    if (selection == SELECT_MISSION_RANDOM)
        return options[RandomUnsigned() % options.Count()].value;
    // Selection 1 is option 0: with three options, selection 3 gives index 2, and selection 4
    // gives 3 and asserts.
    const uint32_t foeOptionIndex = selection - 1;
    ASSERT_TEXT(foeOptionIndex < options.Count(), "foeOptionIndex < m_foeOptions.Count()");
    return options[foeOptionIndex].value;
}

uint32_t SelectMissionNameText(uint32_t mission) {
    if (mission == SELECT_MISSION_RANDOM)
        return SELECT_MISSION_RANDOM_NAME_TEXT;
    ASSERT_TEXT(mission < MISSIONS, "mission < MISSIONS");
    return ConstMissionGet(mission)->nameText;
}
