// The item queries of the windows and the agent view: record reads, code-word
// reads, the texts (names, descriptions, gold amounts, PvP items and
// unlocks) and the upgrade fit of a component.
#include "base/os/oserr.h"
#include "engine/text/text.h"
#include "game/const/constitem.h"
#include "game/item/itemcli_int.h"

using namespace ItemClient;

namespace {

// Every flag of the low byte but 0x2, the one that picks between the counted and the single name.
// Both names are cached, so NameEx can serve either setting of that flag from the cache.
constexpr uint32_t NAME_ALL_CACHED = 0xFD;   // the flags of the cached names
// Flags 0x2, 0x8 and 0x10 are left out, so they may have either setting when the cached
// description is used. Flag 0x10 only matters to Appendices, which adds its text after the cache
// has been read.
constexpr uint32_t DESC_ALL_CACHED = 0xE5;   // the flags of the cached description
// Splits the detail's value between two queries: clear, ItemCliGetValue answers it; set,
// ItemCliGetValueAlt does.
constexpr uint32_t ITEM_FLAG_VALUE_ALT = 0x40;
constexpr uint32_t ITEM_FLAG_NOT_PLAIN = 0x80;
constexpr uint32_t ITEM_FLAG_NOTE_77462 = 0x40000000;
constexpr uint32_t ITEM_FLAG_PVP = 0x10000000;
constexpr uint32_t BAG_SLOT_NO_EQUIP = 6;

// For queries that require an existing item: an unknown id asserts here, while ItemCliValidate,
// ItemCliIsDetailed and the value reads look the item up themselves and answer false.
const CItem* Known(uint32_t itemId) {
    const CItem* item = ItemCliItemFind(itemId);
    ASSERT_TEXT(item, "ptr");
    return item;
}

// For queries that read what the detail message brings. A later basic message drops the detail
// again, so an id that passed once can assert afterwards; ItemCliIsDetailed asks without
// asserting.
const CItem* Detailed(uint32_t itemId) {
    const CItem* item = Known(itemId);
    ASSERT_TEXT(item->IsDetailHigh(), "ptr->IsDetailHigh()");
    return item;
}

// The modifier id sits in bits 20 to 29 of a code word: 0x25B00200 gives 0x25B, which is 603. The
// mask drops the two top bits, so loops over raw words compare with ITEM_CODE_TERMINATOR before
// they trust the id.
uint32_t ModifierId(uint32_t word) { return (word >> 20) & 0x3FF; }

const CodedString* NoResolve(uint32_t) { return nullptr; }

// The scratch copy of a coded string (the empty string stays empty): the
// builder's texts carry no late parameters, so nothing is resolved.
const wchar_t* Scratch(const std::wstring& coded) {
    // Callers pass local strings that are gone before the returned pointer is used, so the result
    // has to be a copy and never coded.c_str() itself.
    return coded.empty() ? L""
                         : TextEncodeLiteral(coded.c_str(), TEXT_PARAM_LATE1, TEXT_PARAM_LATE1,
                                             NoResolve);
}

// Name flag 0x4: the info text; name flag 0x10 with item flag 0x40000000:
// text 77462; each after text 2 when the description is not empty.
const wchar_t* Appendices(const CItem* item, uint32_t nameFlags, const wchar_t* description) {
    // The info text goes in before the note, and each step tests the description as it stands by
    // then. With both flags and an empty description the result is info, text 2, note; with a
    // description D it is D, text 2, info, text 2, note.
    if ((nameFlags & ITEM_NAME_INFO_TEXT) && !item->m_infoText.empty()) {
        const wchar_t* info = TextEncode(2503, {{TEXT_PARAM_STR1, item->m_infoText.c_str()}});
        description = *description ? TextConcat(TextAppendId(description, 2), info) : info;
    }
    if ((nameFlags & ITEM_NAME_NOTE_77462) && (item->m_data.flags & ITEM_FLAG_NOTE_77462)) {
        description = *description ? TextAppendId(TextAppendId(description, 2), 77462)
                                   : TextEncodeId(77462);
    }
    return description;
}

// Builds an item's texts with the caller's flags, count (0: the quantity)
// and scaling value.
void Build(const CItem* item, uint32_t nameFlags, uint32_t count, uint32_t scaling,
           std::wstring* name, std::wstring* nameSingle, std::wstring* description) {
    // A count of 0 means the item's own quantity, so a name for zero pieces cannot be asked for.
    // Callers that want only the names or only the description pass null for the rest, which
    // ItemNameBuild has to accept.
    ItemNameBuild(item->m_baseName.c_str(), count ? count : item->m_quantity, item->m_data.type,
                  scaling, nameFlags, item->m_data.flags, item->m_data.value, item->m_price,
                  (uint32_t)item->m_code.size(), item->m_code.data(), name, nameSingle,
                  description);
}

void NameEx(uint32_t itemId, uint32_t nameFlags, uint32_t count, uint32_t scaling,
            const wchar_t** name, const wchar_t** description) {
    const CItem* item = Detailed(itemId);
    const wchar_t* outName;
    const wchar_t* outDesc;
    // A caller's count can change the text, so the cached strings serve only a count of 0, for
    // which they were built with the item's own quantity.
    if ((nameFlags & NAME_ALL_CACHED) == NAME_ALL_CACHED && !count) {
        outName = Scratch((nameFlags & ITEM_NAME_FOR_COUNT) ? item->m_name : item->m_nameSingle);
        outDesc = Scratch(item->m_description);
    } else {
        // These strings end with this block while outName and outDesc live on, hence the copies
        // through Scratch.
        std::wstring n, single, d;
        Build(item, nameFlags, count, scaling, &n, &single, &d);
        outName = Scratch((nameFlags & ITEM_NAME_FOR_COUNT) ? n : single);
        outDesc = Scratch(d);
    }
    // Either output may be null when the caller wants just one text.
    if (name)
        *name = outName;
    if (description)
        *description = Appendices(item, nameFlags, outDesc);
}

void PvpTexts(const wchar_t* baseName, uint32_t type, uint32_t flags, uint32_t nameFlags,
              uint32_t codeCount, const uint32_t* code, const wchar_t** name,
              const wchar_t** description) {
    std::wstring n, single, d;
    // There is no item behind these texts, so the builder gets a count of 1 and zeros for scaling,
    // value and price. Item flag 0x1 is masked out of the row's flags before they reach it.
    ItemNameBuild(baseName, 1, type, 0, nameFlags, flags & ~1u, 0, 0, codeCount, code, &n,
                  &single, &d);
    if (name)
        *name = Scratch((nameFlags & ITEM_NAME_FOR_COUNT) ? n : single);
    if (description)
        *description = Scratch(d);
}

}  // namespace

bool ItemCliValidate(uint32_t itemId) { return ItemCliItemFind(itemId) != nullptr; }

bool ItemCliIsDetailed(uint32_t itemId) {
    const CItem* item = ItemCliItemFind(itemId);
    return item && item->IsDetailHigh();
}
uint32_t ItemCliGetQuantity(uint32_t itemId) { return Known(itemId)->m_quantity; }
uint32_t ItemCliGetFormula(uint32_t itemId) { return Known(itemId)->m_formula; }

uint32_t ItemCliGetFormulaExtra(uint32_t itemId) {
    const CItem* item = Known(itemId);
    // The extra byte is kept as it was sent even without a formula, so it must be hidden here: an
    // extra of 9 answers 9 with formula 5, but 0 with ITEM_FORMULA_NONE.
    return item->m_formula == ITEM_FORMULA_NONE ? 0 : item->m_formulaExtra;
}

uint32_t ItemCliGetProfession(uint32_t itemId) { return Detailed(itemId)->m_profession; }
uint32_t ItemCliGetEquipSetMask(uint32_t itemId) { return Known(itemId)->m_equipSetMask; }
uint32_t ItemCliGetSlot(uint32_t itemId) { return Known(itemId)->m_slot; }
bool ItemCliIsInInventory(uint32_t itemId) { return Known(itemId)->IsInInventory(); }
bool ItemCliHasInfoText(uint32_t itemId) { return !Detailed(itemId)->m_infoText.empty(); }

bool ItemCliIsPlain(uint32_t itemId) {
    const CItem* item = Known(itemId);
    // A quantity of 0 passes as well as 1. The item need not be detailed for this check.
    return item->m_quantity <= 1 && item->m_infoText.empty() &&
           !(item->m_data.flags & ITEM_FLAG_NOT_PLAIN);
}

bool ItemCliCanEquip(uint32_t itemId) {
    const CItem* item = Detailed(itemId);
    // Items in the bag at bag slot 6 are refused whatever their type; an item in no bag passes on
    // to the type check.
    if (item->m_bagParent && item->m_bagParent->m_bagSlot == BAG_SLOT_NO_EQUIP)
        return false;
    // ITEM_EQUIP_SLOTS is the type table's answer for a type with no slot, such as 46 or 100 and
    // above. Type 0 is refused before the table is asked.
    return item->m_data.type != 0 && ItemTypeGetEquipSlot(item->m_data.type) != ITEM_EQUIP_SLOTS;
}

uint32_t ItemCliGetEquipMask(uint32_t itemId) {
    return ItemTypeGetEquipMask(Detailed(itemId)->m_data.type);
}

uint32_t ItemCliTypeGetEquipSlot(uint32_t type) { return ItemTypeGetEquipSlot(type); }

bool ItemCliGetValue(uint32_t itemId, uint32_t* value) {
    const CItem* item = ItemCliItemFind(itemId);
    *value = 0;
    // The output is already 0 here, so a caller that ignores the result reads 0 for an unknown
    // item, one without detail, or one whose value belongs to ItemCliGetValueAlt.
    if (!item || !item->IsDetailHigh() || (item->m_data.flags & ITEM_FLAG_VALUE_ALT))
        return false;
    *value = item->m_value;
    return true;
}

bool ItemCliGetValueAlt(uint32_t itemId, uint32_t* value) {
    const CItem* item = ItemCliItemFind(itemId);
    *value = 0;
    // The flag test is the reverse of the one in ItemCliGetValue, so for a detailed item exactly
    // one of the two succeeds.
    if (!item || !item->IsDetailHigh() || !(item->m_data.flags & ITEM_FLAG_VALUE_ALT))
        return false;
    *value = item->m_value;
    return true;
}

bool ItemCliGetItemDef(uint32_t itemId, uint32_t* def) {
    return ItemCliGetValue(itemId, def);
}

bool ItemCliGetLootDef(uint32_t itemId, uint32_t* def) {
    return ItemCliGetValueAlt(itemId, def);
}

bool ItemCliCanCustomize(uint32_t itemId) {
    // The lookup comes first because ItemCliIsPlain asserts on an unknown id, while this query
    // answers false.
    return ItemCliItemFind(itemId) && ItemCliIsPlain(itemId);
}

void ItemCliGetItemBag(uint32_t itemId, uint32_t* bagSlot, CItem* const** items,
                       uint32_t* capacity) {
    // An item that is not a bag, or a bag item with no bag attached, leaves ITEM_BAG_SLOTS, null
    // and 0. Otherwise the items pointer leads into the bag's own storage, not a copy, so it must
    // not be kept across changes to that bag.
    const CItem* item = Known(itemId);
    *bagSlot = ITEM_BAG_SLOTS;
    *items = nullptr;
    *capacity = 0;
    if (item->m_data.type != ITEM_TYPE_BAG || !item->m_ownBag)
        return;
    *bagSlot = item->m_ownBag->m_bagSlot;
    *items = item->m_ownBag->m_items.data();
    *capacity = item->m_ownBag->Capacity();
}

// ---------------------------------------------------------------------------
// Code-word reads.

uint32_t ItemCliGetDamageType(uint32_t itemId) {
    // ItemCliItemGetModifier yields the field from bit 8 up: a 587 word holding 6 << 8 answers 6.
    // The last argument, 14, is the answer when the item has no such word.
    return ItemCliItemGetModifier(Detailed(itemId), 587, 14);
}

uint32_t ItemCliGetComponents(uint32_t itemId, uint32_t* out) {
    const CItem* item = Detailed(itemId);
    // A word's value has 18 bits and cannot be ~0u, so this default tells a missing word from a
    // stored 0. Missing gives 0 in the output but returns 14; a stored 3 gives 3 in both.
    const uint32_t value = ItemCliItemGetModifierValue(item, ITEM_MOD_COMPONENT_COUNT, ~0u);
    *out = value == ~0u ? 0 : value;
    return value == ~0u ? 14 : value;
}

uint32_t ItemCliGetElement(uint32_t itemId) {
    return ItemCliItemGetModifier(Detailed(itemId), ITEM_MOD_ELEMENT, ITEM_ELEMENTS);
}

uint32_t ItemCliGetModifier598(uint32_t itemId) {
    // The value read returns all 18 low bits, so 0x20001 comes back whole, where
    // ItemCliItemGetModifier would cut off the low byte.
    return ItemCliItemGetModifierValue(Detailed(itemId), 598, 0);
}

uint32_t ItemCliGetUpgradeKind(uint32_t itemId) {
    const CItem* item = Detailed(itemId);
    // 46 stands for no kind, both for items of another type and for a component without a 603
    // word.
    if (item->m_data.type != ITEM_TYPE_COMPONENT)
        return 46;
    return ItemCliItemGetModifier(item, 603, 46);
}

uint32_t ItemCliGetUnlockCost(uint32_t itemId) {
    const CItem* item = Detailed(itemId);
    return item->m_data.type == ITEM_TYPE_COMPONENT ? item->m_data.value : 0;
}

uint32_t ItemCliGetToolKind(uint32_t itemId) {
    return ItemCliItemGetModifier(Detailed(itemId), 606, 10);
}

uint32_t ItemCliGetModifier614(uint32_t itemId) {
    return ItemCliItemGetModifierValue(Detailed(itemId), 614, 0);
}

uint32_t ItemCliGetBookIndex(uint32_t itemId) {
    return ItemCliItemGetModifierValue(Detailed(itemId), ITEM_MOD_BOOK, ITEM_BOOKS);
}

uint32_t ItemCliGetBookPageMask(uint32_t itemId) {
    return ItemCliItemGetModifierValue(Detailed(itemId), ITEM_MOD_BOOK_PAGES, 0);
}

uint32_t ItemCliGetPvpItemIndex(uint32_t itemId) {
    const CItem* item = Detailed(itemId);
    if (!(item->m_data.flags & ITEM_FLAG_PVP))
        return ITEM_PVP_ITEM_NONE;
    // A missing word counts as index 0, and so does one past the table: 400 becomes 0. The bound
    // has to be applied before the row lookup, and a row without a model still answers
    // ITEM_PVP_ITEM_NONE.
    uint32_t index = ItemCliItemGetModifierValue(item, 630, 0);
    if (index >= ITEM_PVP_ITEM_COUNT)
        index = 0;
    return ConstItemPvpGetItem(index)->model ? index : ITEM_PVP_ITEM_NONE;
}

// ---------------------------------------------------------------------------
// Texts.

const wchar_t* ItemCliGetName(uint32_t itemId, uint32_t nameFlags, uint32_t count) {
    const CItem* item = Detailed(itemId);
    // Two flags are enough here, unlike in NameEx, because only the name is returned. Flags 0x3
    // with count 0 give the cached name; flag 0x2 alone builds one, with the item's quantity or
    // the caller's count as its number.
    if ((nameFlags & ITEM_NAME_COLORED) && (nameFlags & ITEM_NAME_FOR_COUNT) && !count)
        return Scratch(item->m_name);
    std::wstring name, single;
    Build(item, nameFlags, count, 0, &name, &single, nullptr);
    return Scratch((nameFlags & ITEM_NAME_FOR_COUNT) ? name : single);
}

void ItemCliGetNameEx(uint32_t itemId, uint32_t nameFlags, uint32_t count, uint32_t scaling,
                      const wchar_t** name, const wchar_t** description) {
    NameEx(itemId, nameFlags, count, scaling, name, description);
}

void ItemCliGetNameShort(uint32_t itemId, uint32_t nameFlags, uint32_t count,
                         const wchar_t** name, const wchar_t** description) {
    NameEx(itemId, nameFlags, count, 0, name, description);
}

const wchar_t* ItemCliGetDescription(uint32_t itemId, uint32_t nameFlags, uint32_t scaling) {
    const CItem* item = Detailed(itemId);
    const wchar_t* description;
    // A scaling value forces a build. Flags 0xE5 and 0xF5 both read the cache, while 0xE1 builds
    // because 0x4 is missing.
    if (!scaling && (nameFlags & DESC_ALL_CACHED) == DESC_ALL_CACHED) {
        description = Scratch(item->m_description);
    } else {
        std::wstring d;
        Build(item, nameFlags, 0, scaling, nullptr, nullptr, &d);
        description = Scratch(d);
    }
    // The cached and the built description both come without the info text and the note, so these
    // are added on every call.
    return Appendices(item, nameFlags, description);
}

uint32_t ItemCliGetElementName(uint32_t element) {
    return ConstItemGetElement(element)->nameText;
}

const wchar_t* ItemCliFormatGold(uint32_t amount, bool longFlag) {
    return ItemNameFormatGold(amount, longFlag);
}

void ItemCliGetPvpItemName(uint32_t pvpItemIndex, uint32_t nameFlags, const wchar_t** name,
                           const wchar_t** description) {
    ASSERT_TEXT(pvpItemIndex < ITEM_PVP_ITEM_COUNT, "pvpItemIndex < ITEM_PVP_ITEM_COUNT");
    const ItemPvpItemData* row = ConstItemPvpGetItem(pvpItemIndex);
    // An owned copy, so the base name does not depend on the text buffers while the builder and
    // Scratch run.
    const std::wstring base = TextEncodeId(row->nameText);
    PvpTexts(base.c_str(), row->itemType, row->flags, nameFlags, row->codeCount, row->code, name,
             description);
}

void ItemCliGetPvpUnlockName(uint32_t unlockIndex, uint32_t nameFlags, uint32_t codeCount,
                             const uint32_t* code, const wchar_t** name,
                             const wchar_t** description) {
    ASSERT_TEXT(unlockIndex < ITEM_PVP_UNLOCK_COUNT, "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    // The row gives the name and the flags; the code words come from the caller, and the type is
    // fixed to ITEM_TYPE_COMPONENT.
    const ItemPvpUnlockData* row = ConstItemPvpGetUnlock(unlockIndex);
    const std::wstring base = TextEncodeId(row->nameText);
    // The row's fifth word holds the unlock's item flags.
    PvpTexts(base.c_str(), ITEM_TYPE_COMPONENT, row->value5, nameFlags, codeCount, code, name,
             description);
}

bool ItemCliGetPvpItemAttribute(uint32_t pvpItemIndex, uint32_t* attribute, uint32_t* rank) {
    ASSERT_TEXT(pvpItemIndex < ITEM_PVP_ITEM_COUNT, "pvpItemIndex < ITEM_PVP_ITEM_COUNT");
    const ItemPvpItemData* row = ConstItemPvpGetItem(pvpItemIndex);
    *attribute = 51;
    *rank = 0;
    // A 633 word ends the search and returns true. A modifier 1 word only fills the outputs and
    // the search goes on, so a later match overwrites it and the result stays false unless a 633
    // word follows. With neither, 51 and 0 remain.
    for (uint32_t i = 0; i < row->codeCount; ++i) {
        const uint32_t word = row->code[i];
        if (word >= ITEM_CODE_TERMINATOR)
            continue;
        // The attribute is in bits 8 to 17 and the rank in the low byte: a value of (20 << 8) | 12
        // gives attribute 20 and rank 12.
        const uint32_t modifier = ModifierId(word);
        if (modifier != 633 && modifier != 1)
            continue;
        *attribute = (word >> 8) & 0x3FF;
        *rank = word & 0xFF;
        if (modifier == 633)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Upgrade fit.

bool ItemCliCanUpgrade(uint32_t baseItemId, uint32_t componentItemId) {
    const CItem* base = ItemCliItemFind(baseItemId);
    const CItem* component = ItemCliItemFind(componentItemId);
    ASSERT_TEXT(base, "baseItem");
    ASSERT_TEXT(component, "componentItem");
    ASSERT_TEXT(base->IsDetailHigh(), "baseItem->IsDetailHigh()");
    ASSERT_TEXT(component->IsDetailHigh(), "componentItem->IsDetailHigh()");
    if (component->m_data.type != ITEM_TYPE_COMPONENT)
        return false;
    // A component with ITEM_PROFESSION_NONE fits every base. One bound to profession 4 fits only a
    // base of profession 4, not a base that has none.
    if (component->m_profession != ITEM_PROFESSION_NONE &&
        component->m_profession != base->m_profession)
        return false;
    const uint32_t baseType = base->m_data.type;
    // Bits 0 to 5 answer the group codes in the loop below, bits 6 to 8 admit one component kind
    // each, and bit 9 adds a condition to kind 0x100000.
    const uint32_t fit = ItemTypeGetFitBits(baseType);
    const uint32_t baseFlags = base->m_data.flags;
    // Exactly one of the three kind flags must be set: none, or two together such as 0x110000,
    // matches no case and is refused.
    const uint32_t kinds = component->m_data.flags & (0x10000 | 0x100000 | 0x4000000);
    switch (kinds) {
    case 0x4000000:
        if (!(baseFlags & 0x8000000) || !(fit & (1u << 6)))
            return false;
        break;
    case 0x10000:
        // Base flag 0x4000 always refuses this kind. Flags 0x40 and 0x2 refuse it only together
        // and only without 0x400: 0x42 is refused, 0x2 and 0x442 pass.
        if ((baseFlags & 0x4000) || ((baseFlags & 0x42) == 0x42 && !(baseFlags & 0x400)))
            return false;
        if (!(fit & (1u << 7)))
            return false;
        break;
    case 0x100000:
        // Types with fit bit 9 need base flag 0x400 for this kind; base flag 0x8000 refuses it
        // even when 0x400 is set.
        if (((fit & (1u << 9)) && !(baseFlags & 0x400)) || (baseFlags & 0x8000))
            return false;
        if (!(fit & (1u << 8)))
            return false;
        break;
    default:
        return false;
    }
    // A component may carry several 603 words and one match is enough. With targets 12 and 2 and a
    // base of type 2, the first word misses and the second fits.
    for (uint32_t word : component->m_code) {
        if (word >= ITEM_CODE_TERMINATOR || ModifierId(word) != 603)
            continue;
        const uint32_t target = (word >> 8) & 0x3FF;
        if (target == baseType)
            return true;
        // Stays -1 for a target that is no group code; such a target could only have matched the
        // base type exactly.
        int bit = -1;
        // Group codes stand for sets of types, and a base belongs to a set through its fit bit:
        // target 38 needs bit 3, that is fit & 0x8.
        switch (target) {
        case 0: bit = 1; break;
        case 37: bit = 5; break;
        case 38: bit = 3; break;
        case 39: bit = 4; break;
        case 40: bit = 0; break;
        case 41: bit = 2; break;
        default: break;
        }
        // The sign test must come first, since shifting by -1 is undefined.
        if (bit >= 0 && (fit & (1u << bit)))
            return true;
    }
    // Also reached by a component with no 603 word, which therefore fits nothing.
    return false;
}
