// The hair stylist's rules.
#include "game/ui/game/gmhairstyle.h"

#include "game/char/charcli.h"
#include "game/composite/composite.h"

namespace {

// Works on a packed appearance word and on counts of free units, and keeps no state between calls.
// GmHairMakeAppearance fetches the current word and passes it to GmHairApplyLook, which replaces
// one slot after another through SetSlot. GmHairApplyText lets GmHairFeatureUsed choose the
// feature and then picks the text, while GmHairCostText decides from the same counts by itself.
struct StyleSwap {
    uint32_t profession, sex, style, shown;
};
// Hair colours are shown on a style that shows the hair well.
constexpr StyleSwap s_colorIconStyles[] = {
    {4, 0, 19, 15}, {3, 0, 0, 3},  {3, 0, 4, 3},   {3, 0, 5, 3}, {3, 0, 6, 3}, {3, 0, 7, 3}, {3, 0, 8, 3},
    {3, 0, 17, 3},  {3, 0, 18, 3}, {3, 0, 19, 3},  {3, 1, 4, 3}, {1, 0, 0, 3}, {1, 0, 1, 3}, {1, 0, 21, 3},
    {1, 1, 20, 10}, {2, 0, 17, 4}, {2, 0, 20, 4},  {2, 1, 22, 2}, {10, 0, 1, 0}, {10, 1, 6, 3}, {8, 0, 2, 3},
    {9, 0, 3, 2},
};

// MakeSlot of ~0u serves as the slot's mask: the old bits must be cleared first, or the OR would
// mix the old and new values.
uint32_t SetSlot(uint32_t word, uint32_t slot, uint32_t value) {
    return (word & ~CharCliAppearanceMakeSlot(slot, ~0u)) | CharCliAppearanceMakeSlot(slot, value);
}

}  // namespace

uint32_t GmHairFixColorIconStyle(uint32_t profession, uint32_t sex, uint32_t style) {
    for (const StyleSwap& row : s_colorIconStyles)
        if (row.profession == profession && row.sex == sex && row.style == style)
            return row.shown;
    return style;
}

uint32_t GmHairClampChoice(uint32_t value, uint32_t highest) {
    // Tested before the clamp, which would swallow the wrap: with highest 10, 11 gives 0, but 12
    // gives 10.
    if (value == highest + 1)
        return 0;
    return value > highest ? highest : value;
}

uint32_t GmHairHeightIndex(uint32_t appearance) {
    return (CharCliAppearanceGetSlot(GM_HAIR_SLOT_HEIGHT, appearance) - 8) & 15;
}

uint32_t GmHairApplyLook(uint32_t base, const GmHairLook& look) {
    uint32_t word = base;
    if (look.hairStyle < GM_HAIR_STYLE_LIMIT)
        word = SetSlot(word, GM_HAIR_SLOT_HAIR_STYLE, look.hairStyle);
    if (look.hairColor < GM_HAIR_CHOICE_LIMIT)
        word = SetSlot(word, GM_HAIR_SLOT_HAIR_COLOR, look.hairColor);
    if (look.skinColor < GM_HAIR_CHOICE_LIMIT)
        word = SetSlot(word, GM_HAIR_SLOT_SKIN_COLOR, look.skinColor);
    if (look.face < GM_HAIR_CHOICE_LIMIT)
        word = SetSlot(word, GM_HAIR_SLOT_FACE, look.face);
    // The subtraction may wrap below zero: index 3 is stored as the low bits of -5, which are 11,
    // and (11 - 8) & 15 reads 3 back.
    if (look.heightIndex <= GM_HAIR_HEIGHT_HIGHEST)
        word = SetSlot(word, GM_HAIR_SLOT_HEIGHT, look.heightIndex - 8);
    if (look.gender)
        word = SetSlot(word, GM_HAIR_SLOT_SEX, CharCliAppearanceGetSlot(GM_HAIR_SLOT_SEX, word) ? 0 : 1);
    return word;
}

uint32_t GmHairMakeAppearance(uint32_t hairStyle, uint32_t hairColor, uint32_t skinColor, uint32_t face,
                              uint32_t heightIndex, bool gender) {
    CompositeSummary summary = {};
    // Without a summary the look goes onto a zero word, so out-of-range choices leave their slots
    // at 0.
    const uint32_t base = CompositeGetSummary(nullptr, &summary) ? summary.appearance : 0;
    return GmHairApplyLook(base, GmHairLook{hairStyle, hairColor, skinColor, face, heightIndex, gender});
}

uint32_t GmHairFeatureUsed(bool gender, uint32_t free101) {
    return gender || !free101 ? GM_HAIR_FEATURE_GENDER : GM_HAIR_FEATURE_CHANGE;
}

uint32_t GmHairCostText(bool gender, uint32_t free101, uint32_t free102) {
    return gender || (!free101 && free102) ? GM_HAIR_TEXT_COST_GENDER : GM_HAIR_TEXT_COST;
}

uint32_t GmHairApplyText(bool gender, uint32_t free101, uint32_t free102, bool gameMaster) {
    const uint32_t feature = GmHairFeatureUsed(gender, free101);
    // The count must belong to the feature chosen above: false, 0, 1 uses 102 and tests free102.
    const uint32_t free = feature == GM_HAIR_FEATURE_GENDER ? free102 : free101;
    if (!free && !gameMaster)
        return GM_HAIR_TEXT_NO_UNIT;
    return feature == GM_HAIR_FEATURE_GENDER ? GM_HAIR_TEXT_CONFIRM_GENDER : GM_HAIR_TEXT_CONFIRM;
}
