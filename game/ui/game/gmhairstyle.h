// The hair stylist (HairStyle): the rules it applies to the own
// character's look. A change uses up a unit of account feature 101, or of
// feature 102 for a change with the gender or when no unit of 101 is left.
// Game thread only.
#pragma once

#include <cstdint>

// Appearance slots the stylist varies.
enum : uint32_t {
    GM_HAIR_SLOT_FACE = 0,
    GM_HAIR_SLOT_HAIR_COLOR = 1,
    GM_HAIR_SLOT_HAIR_STYLE = 2,
    GM_HAIR_SLOT_PROFESSION = 3,
    GM_HAIR_SLOT_HEIGHT = 5,
    GM_HAIR_SLOT_SEX = 6,
    GM_HAIR_SLOT_SKIN_COLOR = 7,
};
constexpr uint32_t GM_HAIR_HEIGHT_HIGHEST = 15;
// Choices at or past these are left as they are in the word.
constexpr uint32_t GM_HAIR_STYLE_LIMIT = 64;
constexpr uint32_t GM_HAIR_CHOICE_LIMIT = 32;

constexpr uint32_t GM_HAIR_FEATURE_CHANGE = 101;
constexpr uint32_t GM_HAIR_FEATURE_GENDER = 102;

enum : uint32_t {
    GM_HAIR_TEXT_COST = 87541,
    GM_HAIR_TEXT_COST_GENDER = 87542,
    GM_HAIR_TEXT_CONFIRM = 87543,
    GM_HAIR_TEXT_CONFIRM_GENDER = 87544,
    GM_HAIR_TEXT_NO_UNIT = 87741,
};
constexpr uint32_t GM_HAIR_SOUND_APPLY = 144759;

// The stylist's choices.
struct GmHairLook {
    uint32_t hairStyle, hairColor, skinColor, face, heightIndex;
    bool gender;  // the other sex
};

// The hair style a hair-colour icon is drawn with: another for some
// (profession, sex, style), else the style itself.
uint32_t GmHairFixColorIconStyle(uint32_t profession, uint32_t sex, uint32_t style);
// A setter's value: highest + 1 wraps to 0, anything larger (-1 too) to
// the highest.
uint32_t GmHairClampChoice(uint32_t value, uint32_t highest);
// The height index 0..15 of a word (slot 5 holds index - 8).
uint32_t GmHairHeightIndex(uint32_t appearance);
// base with the look's choices in their slots (each only when in range) and
// the sex flipped under the gender flag.
uint32_t GmHairApplyLook(uint32_t base, const GmHairLook& look);
// The same on the controlled character's appearance word.
uint32_t GmHairMakeAppearance(uint32_t hairStyle, uint32_t hairColor, uint32_t skinColor, uint32_t face,
                              uint32_t heightIndex, bool gender);
// The feature a change uses and the texts shown for it.
uint32_t GmHairFeatureUsed(bool gender, uint32_t free101);
uint32_t GmHairCostText(bool gender, uint32_t free101, uint32_t free102);
// "Apply": the confirmation's text, or GM_HAIR_TEXT_NO_UNIT for the notice
// when the feature used has no free unit and the player is no game master.
uint32_t GmHairApplyText(bool gender, uint32_t free101, uint32_t free102, bool gameMaster);
