// The item tool tips bound to the real item client: an item whose basic data
// has arrived but not yet its detail gets a tip without a name, and the
// name once the detail is there.
#include <string>

#include "engine/controls/ctl.h"
#include "engine/text/text.h"
#include "game/ui/game/gmgold_test.h"
#include "game/ui/game/gmtip.h"

namespace {

constexpr uint32_t GM_TIP_WORLD_T_ITEM = 71;

// The coded text of a tip's name line (the tip always makes the line).
std::wstring GmTipWorldName(uint32_t tip) {
    TArray<wchar_t> coded;
    CtlTextMlGetCodedText(FrameGetChild(tip, GM_TIP_ITEM_CHILD_NAME), &coded);
    return coded.Count() ? coded.Ptr() : L"";
}

using GmTipItemWorldTest = GmGoldFrameTest;

TEST_F(GmTipItemWorldTest, AnItemWithoutItsDetailHasNoNameUntilTheDetailArrives) {
    bool existed = false;
    ASSERT_TRUE(ItemCliItemSetBasic(GM_TIP_WORLD_T_ITEM, 1000 + GM_TIP_WORLD_T_ITEM, 2, 0, 0, 0, 0, 0, 0, &existed));
    const GmTipItemParams item = {GM_TIP_WORLD_T_ITEM, 255};
    const GmTipItemCountParams count = {GM_TIP_WORLD_T_ITEM, 4, 255};
    const GmTipItemStackParams stack = {GM_TIP_WORLD_T_ITEM, 10, 255};
    const struct {
        const char* label;
        FrameProc proc;
        const void* record;
    } cases[] = {
        {"item", GmTipItemProc, &item},
        {"count", GmTipItemCountProc, &count},
        {"stack", GmTipItemStackProc, &stack},
    };
    for (const auto& c : cases) {
        const uint32_t tip = Create(c.proc, 0, 9, const_cast<void*>(c.record));
        ASSERT_NE(tip, 0u) << c.label;
        EXPECT_EQ(GmTipWorldName(tip), L"") << c.label;
        FrameDestroy(tip);
    }

    const std::wstring base = TextEncodeId(30071);
    ASSERT_TRUE(ItemCliItemSetDetail(GM_TIP_WORLD_T_ITEM, 0, 12, base.c_str(), 0, nullptr));
    const std::wstring single = ItemCliGetName(GM_TIP_WORLD_T_ITEM, 255 & ~ITEM_NAME_FOR_COUNT, 0);
    const uint32_t tip = Create(GmTipItemProc, 0, 9, const_cast<GmTipItemParams*>(&item));
    ASSERT_NE(tip, 0u);
    EXPECT_EQ(GmTipWorldName(tip), ItemCliGetName(GM_TIP_WORLD_T_ITEM, 255, 0));
    EXPECT_NE(GmTipWorldName(tip), single);  // the name for the quantity
    FrameDestroy(tip);
}

}  // namespace
