// The pre-game tests' recording card selection (uipregame_cardstandin_test.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "game/ui/uicardselect.h"

struct PregameCardRecord {
    uint32_t creates = 0;
    UiCardSelectParams params = {};
    std::vector<uint32_t> enabled;  // per card added
    uint32_t materials = 0;         // cards added with a material
    std::vector<uint32_t> texts;    // card index per text set
    uint32_t selected = (uint32_t)-1;
    uint32_t fadeRestarts = 0;
};

PregameCardRecord& PregameCards();
