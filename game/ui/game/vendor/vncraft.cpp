// The crafter's rules: how many of an item the player can have made, which
// material stacks a craft hands over, and which element image a material
// shows. The crafter page's frames build on these.
#include "base/rtl/log.h"
#include "game/char/charsrv.h"
#include "game/const/constitem.h"
#include "game/item/itemcli.h"
#include "game/ui/game/vendor/vendor_int.h"

namespace {

constexpr uint32_t VN_CRAFT_POINT_STAT = 13;
constexpr uint32_t VN_CRAFT_FLAG_ONE = 0x2;

}  // namespace

// The item's formula row and scale; false (logged) for an item the server
// offers that the client does not know, without a formula, at scale 0, or
// whose formula names an amount of 0 or an element beyond the table.
bool IVnCraftFormula(uint32_t itemId, const ItemFormulaData** row, uint32_t* scale) {
    if (!IVnItemIsKnown(itemId)) {
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: crafted item %u is not known; not craftable", itemId);
        return false;
    }
    const uint32_t formula = ItemCliGetFormula(itemId);
    *scale = ItemCliGetFormulaExtra(itemId);
    if (formula >= ITEM_FORMULAS || !*scale) {
        LogMsgA(LOG_DIAGNOSTIC, "Vendor: crafted item %u has formula %u at scale %u; not craftable", itemId, formula,
                *scale);
        return false;
    }
    *row = IVnFormula(formula);
    for (uint32_t i = 0; i < (*row)->materialCount; ++i) {
        if (!(*row)->materials[i].count || (*row)->materials[i].material >= VN_ELEMENTS) {
            LogMsgA(LOG_DIAGNOSTIC, "Vendor: formula %u material %u (element %u, amount %u) is not usable; not craftable",
                    formula, i, (*row)->materials[i].material, (*row)->materials[i].count);
            return false;
        }
    }
    return true;
}

uint32_t VnCraftLimit(uint32_t itemId) {
    const ItemFormulaData* row = nullptr;
    uint32_t scale = 0;
    if (!IVnCraftFormula(itemId, &row, &scale))
        return 0;
    uint32_t max = 0xFFFFFFFFu;
    if (row->value1)
        max = ItemCliGetGold() / row->value1;
    if (row->value2) {
        const uint32_t byPoints = CharCliGetStat(VN_CRAFT_POINT_STAT) / row->value2;
        max = byPoints < max ? byPoints : max;
    }
    for (uint32_t i = 0; i < row->materialCount; ++i) {
        const uint64_t cost = (uint64_t)scale * row->materials[i].count;
        const uint64_t byMaterial = VnElementCacheGetTotal(row->materials[i].material) / cost;
        max = byMaterial < max ? (uint32_t)byMaterial : max;
    }
    const uint32_t flags = ItemCliGetData(itemId)->flags;
    if (flags & VN_CRAFT_FLAG_ONE)
        return 1;
    const uint32_t cap = (flags & VN_ITEM_FLAG_STACKABLE) ? 250u : 10u;
    return max >= cap ? cap : max;
}

uint32_t VnCraftGiveList(uint32_t itemId, uint32_t quantity, uint32_t* items, uint32_t room) {
    const ItemFormulaData* row = nullptr;
    uint32_t scale = 0;
    if (!IVnCraftFormula(itemId, &row, &scale))
        return 0;
    uint32_t count = 0;
    for (uint32_t i = 0; i < row->materialCount; ++i) {
        const uint64_t need = (uint64_t)scale * quantity * row->materials[i].count;
        uint64_t sum = 0;
        int32_t cursor = 0;
        while (sum < need) {
            const uint32_t stack = VnElementCacheNext(row->materials[i].material, &cursor);
            if (!stack)
                break;
            // Past the room the count still grows: the caller refuses it.
            if (count < room)
                items[count] = stack;
            ++count;
            sum += ItemCliGetQuantity(stack);
        }
    }
    return count;
}

uint32_t VnCraftElementImage(uint32_t element) {
    if (element >= VN_ELEMENTS)
        return VN_CRAFT_ELEMENT_IMAGE_NONE;
    if (element == 38)
        return 40;
    if (element == 40)
        return 38;
    return element;
}
