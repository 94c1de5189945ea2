// The game UI's shared helpers.
#include "game/ui/game/gmapi.h"

#include "base/os/oserr.h"
#include "base/rtl/str.h"
#include "game/ui/game/autotourn/autotourn.h"

namespace {

const PrefMapping s_gmPairsThree[] = {{2, 2}, {0, 0}, {1, 1}};
// Not an identity table: client value 3 is stored as 7, and 4 to 7 are stored one lower.
const PrefMapping s_gmPairsEight[] = {{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}};

// An item type whose texts follow flags A (0x10000) and B (0x100000):
// {type, text with A, text with B}.
struct GmItemTypeTexts {
    uint32_t type;
    uint32_t withA;
    uint32_t withB;
};
const GmItemTypeTexts s_gmItemTypeTexts[] = {
    {2, 8624, 8636},    {5, 8625, 8637},    {15, 8626, 8638},   {26, 8627, 8639},   {27, 8628, 8640},
    {32, 21694, 21697}, {35, 39535, 39539}, {36, 39536, 39540}, {12, GM_TEXT_NONE, 39659},
    {22, GM_TEXT_NONE, 39660}, {24, GM_TEXT_NONE, 39661},
};

}  // namespace

// A text of 20 characters gives 2.5 seconds and an empty one 1 second; null is fatal.
float GmTextGetDisplaySeconds(const wchar_t* text) {
    ASSERT_TEXT(text, "text");
    return 1.0f + 0.075f * (float)StrLen(text);
}

uint32_t GmItemTypeText(uint32_t itemType, uint32_t flags) {
    // Outranks the type: with this flag even an unknown type gets a text.
    if (flags & 0x4000000)
        return 39906;
    const bool a = (flags & 0x10000) != 0;
    const bool b = (flags & 0x100000) != 0;
    switch (itemType) {
    // These types ignore flag B and have a text even without flags.
    case 0:
    case 4:
    case 7:
    case 13:
    case 16:
    case 19:
        return a ? 53717 : 8629;
    default:
        break;
    }
    // Flag A wins when both are set: type 2 gives 8624. Type 12 has no text for A, so with both
    // flags it falls through to B's 39659.
    for (const GmItemTypeTexts& row : s_gmItemTypeTexts) {
        if (row.type != itemType)
            continue;
        // The last three types name themselves with flag B only.
        if (a && row.withA != GM_TEXT_NONE)
            return row.withA;
        return b ? row.withB : GM_TEXT_NONE;
    }
    return GM_TEXT_NONE;
}

// The pairs for kinds 16 to 18 are static tables that the caller must not free. An unknown kind
// yields null and a count of 0, and both out pointers must be valid.
void GmGetPairTable(uint32_t kind, const PrefMapping** pairs, uint32_t* count) {
    *pairs = nullptr;
    *count = 0;
    switch (kind) {
    case 0:
        AtnGetPartySortValues(pairs, count);
        break;
    case 16:
    case 18:
        *pairs = s_gmPairsThree;
        *count = sizeof(s_gmPairsThree) / sizeof(s_gmPairsThree[0]);
        break;
    case 17:
        *pairs = s_gmPairsEight;
        *count = sizeof(s_gmPairsEight) / sizeof(s_gmPairsEight[0]);
        break;
    default:
        break;
    }
}
