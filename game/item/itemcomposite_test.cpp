// A changed item reaches the composites that show it.
#include <cstdint>

#include "base/rtl/time.h"
#include "game/composite/composite.h"
#include "game/composite/cpsbase.h"
#include "game/composite/cpsmonster.h"
#include "game/item/itemtest.h"
#include "testsupport/archivefixture.h"

namespace {

// The composites' models look their files up in the archive.
const auto* const s_itemCompositeArchive = ::testing::AddGlobalTestEnvironment(
    new vhtest::DefaultArchiveEnvironment(L"vh_itemcomposite_archive"));

class ItemCompositeTest : public itemtest::ItemTest {};

// Item 5 in a composite's slot 2: a basic message that changes its file
// refreshes the slot; a new item refreshes nothing.
TEST_F(ItemCompositeTest, ChangedItemsRefreshTheSlotsHoldingThem) {
    TimeSetReal(TimeSecondsToFileTime(800000000), 0);
    bool existed = false;
    ASSERT_TRUE(ItemCliItemSetBasic(5, 2000, 0, 3, 0xE038, 0, 0, 0, 50, &existed));
    const float origin[3] = {0, 0, 0};
    CCompositeMonster* monster = CompositeMonsterCreate(0x75000, 0, origin);
    monster->IncRef();
    CompositeBaseSetSlot(monster, 2, 5, 0);
    EXPECT_EQ(CompositeBaseGetSlotData(monster, 2).fileId, 2000u);

    ASSERT_TRUE(ItemCliItemSetBasic(5, 2001, 0, 3, 0xE038, 0, 0, 0, 51, &existed));
    EXPECT_TRUE(existed);
    EXPECT_EQ(CompositeBaseGetSlotData(monster, 2).fileId, 2001u);
    EXPECT_EQ(CompositeBaseGetSlotData(monster, 2).value, 51u);

    ASSERT_TRUE(ItemCliItemSetBasic(6, 2002, 0, 0, 0, 0, 0, 0, 0, &existed));
    EXPECT_FALSE(existed);
    EXPECT_EQ(CompositeBaseGetSlotItem(monster, 2), 5u);
    EXPECT_EQ(CompositeBaseGetSlotData(monster, 2).fileId, 2001u);
    monster->DecRef();
}

}  // namespace
