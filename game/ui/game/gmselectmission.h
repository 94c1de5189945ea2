// The select mission dialog: one mission out of a list (or a random one)
// and one foe option out of a second list (or a random one), returned to
// the opener.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"

enum : uint32_t {
    SELECT_MISSION_RANDOM = 0,  // the list's random entry; the foe list's random item
};

struct SelectMissionFoeOption {
    uint32_t value;        // returned to the opener
    uint32_t nameText;     // text ids
    uint32_t descriptionText;
};
static_assert(sizeof(SelectMissionFoeOption) == 12);

// The dialog's create parameter: at least one mission and one option.
struct SelectMissionCreate {
    TArray<uint32_t> missions;
    TArray<SelectMissionFoeOption> foeOptions;
};

// What the dialog sends its parent on confirm (notification 6).
struct SelectMissionResult {
    uint32_t mission;
    uint32_t foeValue;
};

// The mission of the list's selected item code: the code itself, or for
// the random entry one of the missions drawn with RandomUnsigned.
uint32_t SelectMissionChooseMission(const TArray<uint32_t>& missions, uint32_t itemCode);
// The value of the foe option at the drop list's selection (0 random: drawn
// with RandomUnsigned; else option selection - 1).
uint32_t SelectMissionChooseFoe(const TArray<SelectMissionFoeOption>& options, uint32_t selection);
// The name text the foe panel shows for a mission (841 for the random
// entry).
uint32_t SelectMissionNameText(uint32_t mission);
