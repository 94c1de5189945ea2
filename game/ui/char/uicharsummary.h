// The character summary: how a character looks (appearance word and up to
// five worn items with their dyes), its chapter, level, professions,
// whether it plays PvP and where it last stood, decoded from and encoded
// into the short record that the auth server keeps for each character.
#pragma once

#include <cstdint>
#include <vector>

enum : uint32_t {
    UI_CHAR_SUMMARY_VERSION = 6,
    UI_CHAR_SUMMARY_MAX_BYTES = 64,
    UI_CHAR_SUMMARY_MAX_ITEMS = 5,
    UI_CHAR_SUMMARY_NO_LOCATION = 0x6E657762,
    UI_CHAR_SUMMARY_PROFESSION_NONE = 11,
};

struct UiCharSummaryItem {
    uint32_t compositeId;
    uint32_t color;
    uint32_t extra;
};

struct UiCharSummary {
    uint32_t appearance;     // packed slots; slot 3 (bits 20-23) the primary profession
    uint32_t chapter;        // 0..15
    uint8_t guildGuid[16];   // the guild hall the character stands in; zero otherwise
    std::vector<UiCharSummaryItem> items;
    uint32_t level;          // 0..31
    uint32_t mapId;
    uint32_t locationCode;
    uint32_t isPvp;          // 0 or 1
    uint32_t profSecondary;  // 0..15
    uint32_t statsVisible3;  // 0 or 1
};

// The defaults: appearance 0, chapter 1, no items, level 0, map 0, no
// location, not PvP.
void UiCharSummaryInit(UiCharSummary* summary);
// Decodes a stored summary; false (and the look and location reset to the
// defaults) when the record is not readable. *invalid (may be null) is set
// when the record is readable but marked invalid.
bool UiCharSummaryDecode(UiCharSummary* summary, uint32_t bytes, const void* data, int32_t* invalid);
// Appends the record of the current fields (37 + 5 x items bytes).
void UiCharSummaryEncode(const UiCharSummary* summary, std::vector<uint8_t>* out);

// The current character's state, for an update.
struct UiCharSummaryUpdateArgs {
    uint32_t isPvp;
    uint32_t locationValid;
    uint32_t mapId;
    uint32_t locationCode;
    const uint8_t* guildGuid;  // 16 bytes
    uint32_t appearance;
    uint32_t chapter;
    uint32_t itemCount;
    const uint32_t* compositeIds;
    const uint32_t* colors;
    const uint32_t* extras;
    uint32_t profSecondary;
    uint32_t level;
    uint32_t statsVisible3;
};
// Takes the current character's state; false when nothing changed (the
// look, level, chapter, professions, PvP, items and, when locationValid, the
// place). A valid place is stored unless the map's mission row keeps no
// location (maps beyond the table always are); a PvP character's chapter 1
// is stored as 0.
bool UiCharSummaryUpdate(UiCharSummary* summary, const UiCharSummaryUpdateArgs& args);
// An item's three values (extra may be null); false (and zeros) past the
// end. The id and colour pointers are required.
bool UiCharSummaryGetItem(const UiCharSummary* summary, uint32_t index, uint32_t* compositeId,
                          uint32_t* color, uint32_t* extra);
uint32_t UiCharSummaryGetPrimaryProfession(const UiCharSummary* summary);
bool UiCharSummaryHasGuildGuid(const UiCharSummary* summary);
