// A group of a skill list: its entries laid out as a grid of cells in the
// icon views. Game thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/frame/frame.h"

// The grid of the icon views, given to the group's entry list as its layout
// and measure: cells of the first entry's measured size, as many columns as
// fit the width (at least one), the grid centred, filled row by row from
// the top left.
void SkillListGroupGridLayout(uint32_t frameId, TArray<uint32_t>* items, const FrameMsgLayout* msg);
void SkillListGroupGridMeasure(uint32_t frameId, TArray<uint32_t>* items, const FrameMsgMeasure* msg);
