// A skill list group's grid of entries.
#include "game/ui/game/controls/gmctlsklistgroup.h"

#include <cmath>

namespace {

uint32_t SkillListGroupGridColumns(float width, float cellWidth) {
    if (cellWidth <= 0)
        return 1;
    const float columns = std::floor(width / cellWidth);
    return columns >= 1 ? (uint32_t)columns : 1;
}

}  // namespace

void SkillListGroupGridLayout(uint32_t, TArray<uint32_t>* items, const FrameMsgLayout* msg) {
    if (!items || !items->Count())
        return;
    const FrameSize cell = FrameMeasure((*items)[0], {0, 0});
    const float width = msg->clientWidth;
    const uint32_t columns = SkillListGroupGridColumns(width, cell.width);
    const float left = (width - (float)columns * cell.width) / 2;
    for (unsigned i = 0; i < items->Count(); ++i) {
        const float x = left + (float)(i % columns) * cell.width;
        const float y = msg->clientHeight - (float)(i / columns + 1) * cell.height;
        FrameSetRect((*items)[i], {x, y}, cell);
    }
}

void SkillListGroupGridMeasure(uint32_t, TArray<uint32_t>* items, const FrameMsgMeasure* msg) {
    if (!msg->size)
        return;
    if (!items || !items->Count()) {
        *msg->size = {0, 0};
        return;
    }
    const FrameSize cell = FrameMeasure((*items)[0], {0, 0});
    const uint32_t columns = SkillListGroupGridColumns(msg->availWidth, cell.width);
    const uint32_t rows = (items->Count() + columns - 1) / columns;
    *msg->size = {cell.width * (float)columns, cell.height * (float)rows};
}
