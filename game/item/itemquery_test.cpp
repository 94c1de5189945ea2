// The item queries: record reads, values, the upgrade fit of components,
// the description's appendices and the type table's slots.
#include <cstdint>
#include <string>

#include "engine/text/text.h"
#include "game/const/constitem.h"
#include "game/item/itemtest.h"

using namespace ItemClient;
using itemtest::ItemTest;

namespace {

uint32_t ItemqueryWord(uint32_t modifierId, uint32_t value18) { return (modifierId << 20) | value18; }

class ItemQueryTest : public ItemTest {
protected:
    void TearDown() override {
        TextReleaseBuffers();
        ItemTest::TearDown();
    }

    // A detailed item of a type with flags, profession and code words.
    static CItem* Detailed(uint32_t itemId, uint32_t type, uint32_t flags,
                           std::initializer_list<uint32_t> code = {},
                           uint32_t profession = ITEM_PROFESSION_NONE) {
        MakeItem(itemId, type, flags);
        const std::wstring base = TextEncodeId(30000 + itemId);
        const std::vector<uint32_t> words(code);
        EXPECT_TRUE(ItemCliItemSetDetail(itemId, 40, 1, base.c_str(), (uint32_t)words.size(),
                                         words.data()));
        CItem* item = ItemCliItemFind(itemId);
        item->m_profession = (uint8_t)profession;
        return item;
    }
};

// The formula's extra byte counts only with a formula: none sent (0) and
// formula 1498 (none) both answer 0 whatever byte came with them.
TEST_F(ItemQueryTest, FormulaExtraIsZeroWithoutAFormula) {
    struct {
        uint32_t formulaPlusOne, extra, formula, expected;
    } const cases[] = {
        {0, 9, ITEM_FORMULA_NONE, 0},
        {ITEM_FORMULA_NONE + 1, 9, ITEM_FORMULA_NONE, 0},
        {6, 9, 5, 9},
    };
    for (const auto& c : cases) {
        bool existed;
        ASSERT_TRUE(ItemCliItemSetBasic(3, 1003, 2, 0, 0, c.formulaPlusOne, c.extra, 0, 0,
                                        &existed));
        EXPECT_EQ(ItemCliGetFormula(3), c.formula);
        EXPECT_EQ(ItemCliGetFormulaExtra(3), c.expected);
    }
}

// An item is detailed from its detail message until a new basic message
// drops the detail; an unknown id is not.
TEST_F(ItemQueryTest, DetailedFollowsTheDetailMessages) {
    EXPECT_FALSE(ItemCliIsDetailed(9));
    MakeItem(9, 2);
    EXPECT_FALSE(ItemCliIsDetailed(9));
    Detailed(9, 2, 0);
    EXPECT_TRUE(ItemCliIsDetailed(9));
    MakeItem(9, 2);
    EXPECT_FALSE(ItemCliIsDetailed(9));
    EXPECT_FALSE(ItemCliIsDetailed(10));
}

// GetValue answers the detail's value when item flag 0x40 is clear,
// GetValueAlt when it is set; an unknown or undetailed item gives false and
// 0 without asserting.
TEST_F(ItemQueryTest, ValuesByFlagAndForUnknownItems) {
    Detailed(1, 2, 0);
    Detailed(2, 2, 0x40);
    MakeItem(3, 2, 0);  // no detail
    struct {
        uint32_t itemId;
        bool value, alt;
    } const cases[] = {{1, true, false}, {2, false, true}, {3, false, false},
                       {99, false, false}, {ITEM_ID_MAX + 5, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.itemId);
        uint32_t value = 7, alt = 7;
        EXPECT_EQ(ItemCliGetValue(c.itemId, &value), c.value);
        EXPECT_EQ(value, c.value ? 40u : 0u);
        EXPECT_EQ(ItemCliGetValueAlt(c.itemId, &alt), c.alt);
        EXPECT_EQ(alt, c.alt ? 40u : 0u);
        // The definitions follow the same flag: item definition without
        // 0x40, loot definition with it.
        uint32_t itemDef = 7, lootDef = 7;
        EXPECT_EQ(ItemCliGetItemDef(c.itemId, &itemDef), c.value);
        EXPECT_EQ(itemDef, c.value ? 40u : 0u);
        EXPECT_EQ(ItemCliGetLootDef(c.itemId, &lootDef), c.alt);
        EXPECT_EQ(lootDef, c.alt ? 40u : 0u);
    }
    EXPECT_TRUE(ItemCliValidate(1));
    EXPECT_FALSE(ItemCliValidate(99));
}

// The upgrade rule as a table: which base flags forbid a component kind,
// which fit bit the kind needs, and which fit bit each group code of a
// modifier-603 word names.
bool ExpectedFit(uint32_t kind, uint32_t baseFlags, uint32_t fitBits, uint32_t baseType,
                 uint32_t target) {
    struct KindRule {
        uint32_t kind;
        uint32_t neededFit;
    } const kindRules[] = {{0x4000000, 1u << 6}, {0x10000, 1u << 7}, {0x100000, 1u << 8}};
    const KindRule* rule = nullptr;
    for (const KindRule& r : kindRules)
        if (r.kind == kind)
            rule = &r;
    if (!rule || !(fitBits & rule->neededFit))
        return false;
    const bool has400 = baseFlags & 0x400;
    if (kind == 0x4000000 && !(baseFlags & 0x8000000))
        return false;
    if (kind == 0x10000 && ((baseFlags & 0x4000) || ((baseFlags & 0x42) == 0x42 && !has400)))
        return false;
    if (kind == 0x100000 && (((fitBits & 0x200) && !has400) || (baseFlags & 0x8000)))
        return false;
    switch (target) {
    case 0: return fitBits & 0x2;
    case 37: return fitBits & 0x20;
    case 38: return fitBits & 0x8;
    case 39: return fitBits & 0x10;
    case 40: return fitBits & 0x1;
    case 41: return fitBits & 0x4;
    default: return target == baseType;
    }
}

TEST_F(ItemQueryTest, UpgradeFitMatrix) {
    const uint32_t kinds[] = {0, 0x10000, 0x100000, 0x4000000, 0x10000 | 0x100000};
    const uint32_t baseFlagSets[] = {0, 0x8000000, 0x4000, 0x42, 0x2, 0x42 | 0x400, 0x400, 0x8000,
                                     0x8000 | 0x400, 0x8000000 | 0x42};
    const uint32_t targets[] = {0, 37, 38, 39, 40, 41, 2, 4, 12, 22, 45};
    uint32_t fits = 0;
    for (uint32_t baseType = 0; baseType < ITEM_TYPES; ++baseType) {
        for (uint32_t baseFlags : baseFlagSets) {
            Detailed(1, baseType, baseFlags, {}, 3);
            for (uint32_t kind : kinds) {
                for (uint32_t target : targets) {
                    Detailed(2, ITEM_TYPE_COMPONENT, kind, {ItemqueryWord(603, target << 8)});
                    const bool expected = ExpectedFit(kind, baseFlags, ItemTypeGetFitBits(baseType),
                                                      baseType, target);
                    ASSERT_EQ(ItemCliCanUpgrade(1, 2), expected)
                        << "type " << baseType << " flags " << std::hex << baseFlags << " kind "
                        << kind << std::dec << " target " << target;
                    fits += expected;
                }
            }
        }
    }
    EXPECT_GT(fits, 0u);  // the matrix reaches both answers
}

// The component's profession: 11 fits every profession, another only its
// own; a component must be of type 8; a second 603 word may name the type.
TEST_F(ItemQueryTest, UpgradeFitByProfessionTypeAndSecondTarget) {
    for (uint32_t profession = 0; profession <= ITEM_PROFESSION_NONE; ++profession) {
        Detailed(1, 2, 0, {}, profession);
        Detailed(2, ITEM_TYPE_COMPONENT, 0x100000, {ItemqueryWord(603, 2 << 8)}, ITEM_PROFESSION_NONE);
        EXPECT_TRUE(ItemCliCanUpgrade(1, 2)) << profession;
        Detailed(2, ITEM_TYPE_COMPONENT, 0x100000, {ItemqueryWord(603, 2 << 8)}, 4);
        EXPECT_EQ(ItemCliCanUpgrade(1, 2), profession == 4) << profession;
    }
    Detailed(1, 2, 0, {}, 4);
    Detailed(2, 9, 0x100000, {ItemqueryWord(603, 2 << 8)});
    EXPECT_FALSE(ItemCliCanUpgrade(1, 2));
    Detailed(2, ITEM_TYPE_COMPONENT, 0x100000, {ItemqueryWord(603, 12 << 8), ItemqueryWord(603, 2 << 8)});
    EXPECT_TRUE(ItemCliCanUpgrade(1, 2));
}

// Name flag 0x4 appends the info text as text 2503, name flag 0x10 with item
// flag 0x40000000 text 77462, each after text 2 when there is a description.
TEST_F(ItemQueryTest, DescriptionAppendices) {
    CItem* plain = Detailed(1, 2, 0x40000000);
    plain->m_infoText = L"Gift";
    CItem* lined = Detailed(2, 2, 0x40000000, {ItemqueryWord(528, 4) | 0x80000});
    lined->m_infoText = L"Gift";
    const std::wstring info = TextEncode(2503, {{TEXT_PARAM_STR1, L"Gift"}});
    const std::wstring note = TextEncodeId(77462);

    EXPECT_EQ(std::wstring(ItemCliGetDescription(1, 0xE1, 0)), L"");
    EXPECT_EQ(std::wstring(ItemCliGetDescription(1, 0xE5, 0)), info);
    EXPECT_EQ(std::wstring(ItemCliGetDescription(1, 0xE1 | 0x10, 0)), note);
    EXPECT_EQ(std::wstring(ItemCliGetDescription(1, 0xE5 | 0x10, 0)),
              std::wstring(TextConcat(TextAppendId(info.c_str(), 2), note.c_str())));

    const std::wstring described = lined->m_description;
    ASSERT_FALSE(described.empty());
    EXPECT_EQ(std::wstring(ItemCliGetDescription(2, 0xE5, 0)),
              std::wstring(TextConcat(TextAppendId(described.c_str(), 2), info.c_str())));
    const wchar_t* name = nullptr;
    const wchar_t* description = nullptr;
    ItemCliGetNameEx(2, 0xFF, 0, 0, &name, &description);
    EXPECT_EQ(std::wstring(name), lined->m_name);
    EXPECT_EQ(std::wstring(description),
              std::wstring(TextConcat(TextAppendId(TextConcat(TextAppendId(described.c_str(), 2),
                                                              info.c_str()),
                                                   2),
                                      note.c_str())));
    // Without item flag 0x40000000 there is no note.
    CItem* other = Detailed(3, 2, 0);
    (void)other;
    EXPECT_EQ(std::wstring(ItemCliGetDescription(3, 0xFF, 0)), L"");
}

// Names from the cache and built: for a count, for one, with a count of
// the caller.
TEST_F(ItemQueryTest, NamesForCountsAndCache) {
    CItem* item = Detailed(1, 2, 0);
    item->m_quantity = 4;
    item->m_name = TextEncodeId(777);  // stands for the cached name
    EXPECT_EQ(std::wstring(ItemCliGetName(1, 0x3, 0)), item->m_name);
    const std::wstring base = TextEncodeId(30001);
    EXPECT_EQ(std::wstring(ItemCliGetName(1, 0x0, 0)), base);
    EXPECT_EQ(std::wstring(ItemCliGetName(1, 0x2, 0)),
              std::wstring(TextEncode(2357, {{TEXT_PARAM_NUM1, 4u}, {10u, base.c_str()}})));
    EXPECT_EQ(std::wstring(ItemCliGetName(1, 0x2, 9)),
              std::wstring(TextEncode(2357, {{TEXT_PARAM_NUM1, 9u}, {10u, base.c_str()}})));
}

// Types 100 and above (and 46) have no equipment slot and mask 0; an item
// in the bag of bag slot 6 cannot be equipped.
TEST_F(ItemQueryTest, TypesOutsideTheTableAndEquipping) {
    for (uint32_t type : {46u, 100u, 255u, 0xFFFFFFFFu}) {
        EXPECT_EQ(ItemTypeGetEquipSlot(type), ITEM_EQUIP_SLOTS);
        EXPECT_EQ(ItemCliTypeGetEquipSlot(type), ITEM_EQUIP_SLOTS);
        EXPECT_EQ(ItemTypeGetEquipMask(type), 0u);
        EXPECT_EQ(ItemTypeGetFitBits(type), 0u);
    }
    Detailed(1, 2, 0);
    EXPECT_TRUE(ItemCliCanEquip(1));
    EXPECT_EQ(ItemCliGetEquipMask(1), 1u);
    Detailed(2, 0, 0);
    EXPECT_FALSE(ItemCliCanEquip(2));
    Detailed(3, 8, 0);
    EXPECT_FALSE(ItemCliCanEquip(3));
    ASSERT_TRUE(ItemCliInventoryCreate(7, false));
    MakeBag(ITEM_BAG_KIND_BASIC, 6, 100, 4);
    ASSERT_TRUE(ItemCliInventoryAddBagAtSlot(7, 100, 6));
    ASSERT_TRUE(ItemCliInventoryPlaceItem(7, 1, 100, 0));
    EXPECT_FALSE(ItemCliCanEquip(1));
}

// Code-word reads with their defaults, and the PvP item index: only with
// item flag 0x10000000, an index from the word of 340 or more counts as 0.
TEST_F(ItemQueryTest, CodeWordReadsAndPvpIndex) {
    Detailed(1, 2, 0);
    uint32_t components = 5;
    EXPECT_EQ(ItemCliGetComponents(1, &components), 14u);
    EXPECT_EQ(components, 0u);
    EXPECT_EQ(ItemCliGetDamageType(1), 14u);
    EXPECT_EQ(ItemCliGetElement(1), ITEM_ELEMENTS);
    EXPECT_EQ(ItemCliGetUpgradeKind(1), 46u);
    EXPECT_EQ(ItemCliGetToolKind(1), 10u);
    EXPECT_EQ(ItemCliGetBookIndex(1), ITEM_BOOKS);
    Detailed(2, 8, 0, {ItemqueryWord(590, 3), ItemqueryWord(587, 6 << 8), ItemqueryWord(603, 12 << 8), ItemqueryWord(598, 0x20001)});
    EXPECT_EQ(ItemCliGetComponents(2, &components), 3u);
    EXPECT_EQ(components, 3u);
    EXPECT_EQ(ItemCliGetDamageType(2), 6u);
    EXPECT_EQ(ItemCliGetUpgradeKind(2), 12u);
    EXPECT_EQ(ItemCliGetModifier598(2), 0x20001u);

    Detailed(3, 2, 0, {ItemqueryWord(630, 5)});
    EXPECT_EQ(ItemCliGetPvpItemIndex(3), 0u);
    Detailed(4, 2, 0x10000000, {ItemqueryWord(630, 400)});
    EXPECT_EQ(ItemCliGetPvpItemIndex(4), 0u);
    uint32_t withModel = 1;
    while (withModel < ITEM_PVP_ITEM_COUNT && !ConstItemPvpGetItem(withModel)->model)
        ++withModel;
    ASSERT_LT(withModel, ITEM_PVP_ITEM_COUNT);
    Detailed(5, 2, 0x10000000, {ItemqueryWord(630, withModel)});
    EXPECT_EQ(ItemCliGetPvpItemIndex(5), withModel);
}

// PvP items are named from their rows without asserting on their words.
TEST_F(ItemQueryTest, PvpItemsAndUnlocksAreNamed) {
    for (uint32_t i = 0; i < ITEM_PVP_ITEM_COUNT; ++i) {
        const wchar_t* name = nullptr;
        const wchar_t* description = nullptr;
        ItemCliGetPvpItemName(i, 0xFF, &name, &description);
        ASSERT_TRUE(name && description);
        EXPECT_TRUE(TextValidateCoded(name)) << i;
        uint32_t attribute, rank;
        ItemCliGetPvpItemAttribute(i, &attribute, &rank);
        EXPECT_LE(attribute, 1023u);
        TextReleaseBuffers();
    }
    const uint32_t code[] = {ItemqueryWord(527, 5 << 8) | 0x80000};
    for (uint32_t i = 0; i < ITEM_PVP_UNLOCK_COUNT; ++i) {
        const wchar_t* name = nullptr;
        ItemCliGetPvpUnlockName(i, 0xFF, 1, code, &name, nullptr);
        EXPECT_TRUE(TextValidateCoded(name)) << i;
        TextReleaseBuffers();
    }
}

}  // namespace
