// The accessors of the item tables and the dye arithmetic; the rows are
// generated (constitemdata.cpp).
#include "game/const/constitem.h"

#include <cmath>

#include "base/os/oserr.h"
#include "base/services/color.h"
#include "game/const/constchar.h"
#include "game/const/constdata.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr uint32_t MAX_DYE_COLORS = 4;

// The fields of an undyed item's word, each scaled linearly onto its range.
struct PackedField {
    // A field of this width, starting at bit shift, maps 0 to min and its largest value to max,
    // both ends included.
    uint32_t bits;
    uint32_t shift;
    float min, max;
};
// The row order is the order of the components in ColorShift, so moving a row changes which
// component its bits drive. The fields fill 16 bits without overlap: 14-15, 12-13, 7-11, 2-6 and
// 0-1.
const PackedField PACKED_FIELDS[5] = {
    {2, 14, -0.25f, 0.0f}, {2, 12, 0.5f, 1.25f}, {5, 7, 0.0f, 2.0f * PI},
    {5, 2, 0.0f, 2.214f},  {2, 0, 1.0f, 1.3f},
};

// Steps per unit and units per step for each packed field. Two bits over 0.5 to 1.25 make 3 steps
// across 0.75: scale 4, inverse 0.25.
struct PackedScales {
    float scale[5];
    float inverse[5];
    PackedScales() {
        for (int i = 0; i < 5; ++i) {
            const PackedField& f = PACKED_FIELDS[i];
            scale[i] = (float)((1u << f.bits) - 1) / (f.max - f.min);
            inverse[i] = 1.0f / scale[i];
        }
    }
};
const PackedScales s_packed;

const uint32_t s_dyePalette[ITEM_DYE_PALETTE] = {9, 2, 3, 4, 5, 6, 7, 8};

void Identity(ColorShift* out) {
    *out = {{0.0f, 1.0f, 0.0f, 1.0f, 1.0f}};
}

// Rounds halves up and clamps before the cast, because converting a float outside the byte range
// is undefined: 2.5 gives 3, -3 gives 0 and 300 gives 255.
uint8_t RoundByte(float v) {
    const float r = std::floor(v + 0.5f);
    return (uint8_t)(r < 0.0f ? 0.0f : r > 255.0f ? 255.0f : r);
}

// Rows run through all colours of one material before the next: colour 3 on material 2 is row 31.
// Nothing is checked here, so callers must bring both values into range first.
const uint8_t* Record(uint32_t color, uint32_t material) {
    return s_itemColorMaterial[material * ITEM_COLORS + color];
}

// The mixing itself, for any word: words 14 and 15 and words without a dye
// colour give the undyed shift.
void Mix(uint32_t word, uint32_t material, ColorShift* out) {
    // Must come before any Record call, since ConstItemColorUnpack passes the material on
    // unchecked.
    if (material >= ITEM_MATERIALS)
        material = 1;
    // A small word is itself a colour id, 0 included, and uses its stored record as it is, without
    // the offsets added to a mixture below.
    if (word <= 15) {
        if (word < ITEM_COLORS)
            ConstColorRecordToShift(Record(word, material), out);
        else
            Identity(out);
        return;
    }
    uint32_t colors[MAX_DYE_COLORS];
    uint32_t colorCount = 0;
    // Reads four nibbles, lowest first, and ignores higher bits, so colors cannot overflow.
    // Repeats are kept and act as weights: 0x0223 gives 3, 2, 2, so colour 2 counts double.
    for (uint32_t shift = 0; shift < 16; shift += 4) {
        const uint32_t nibble = (word >> shift) & 15;
        if (nibble < 1 || nibble > 13)
            continue;
        ASSERT_TEXT(colorCount < MAX_DYE_COLORS, "colorCount < arrsize(colors)");
        colors[colorCount++] = nibble;
    }
    // Reached by a word such as 0xE0, whose nibbles are 0 and 14. Returning here also keeps the
    // averages below from dividing by zero.
    if (!colorCount) {
        Identity(out);
        return;
    }
    uint8_t rgb[MAX_DYE_COLORS * 3];
    uint32_t sum0 = 0, sum1 = 0;
    for (uint32_t i = 0; i < colorCount; ++i) {
        const uint8_t* record = Record(colors[i], material);
        ConstColorRecordToRgb(record, &rgb[3 * i]);
        // The first two record bytes are averaged directly; the other three are rebuilt from the
        // averaged RGB colour.
        sum0 += record[0];
        sum1 += record[1];
    }
    uint8_t average[3];
    ColorAverageRgb(colorCount, rgb, average);
    float h, x, y;
    ColorRgbToHsl(average[0] / 255.0f, average[1] / 255.0f, average[2] / 255.0f, &h, &x, &y);
    const float count = (float)colorCount;
    // Packs the mixture back into record form so that it takes the same conversion as a stored
    // colour. Second bytes of 20 and 30 average 25 and are stored as 35; an x of 0.5 is stored as
    // 38.
    const uint8_t mixed[COLOR_RECORD_BYTES] = {
        RoundByte((float)sum0 / count),
        RoundByte(10.0f + (float)sum1 / count),
        RoundByte(h * 255.0f),
        RoundByte((x + 0.1f) * 255.0f / 4.0f),
        RoundByte(y * 255.0f),
    };
    ConstColorRecordToShift(mixed, out);
}

}  // namespace

uint32_t ConstItemGetAttribute(uint32_t attribute) {
    ASSERT_TEXT(attribute < ITEM_ATTRIBUTES, "attribute < ITEM_ATTRIBUTES");
    return s_itemAttributes[attribute];
}

uint32_t ConstItemGetDescription(uint32_t description) {
    ASSERT_TEXT(description < ITEM_DESCRIPTIONS, "description < ITEM_DESCRIPTIONS");
    return s_itemDescriptions[description];
}

uint32_t ConstItemGetColor(uint32_t color) {
    ASSERT_TEXT(color < ITEM_COLORS, "color < ITEM_COLORS");
    return s_itemColors[color];
}

const uint8_t* ConstItemGetColorMaterial(uint32_t color, uint32_t material) {
    ASSERT_TEXT(color < ITEM_COLORS, "color < ITEM_COLORS");
    ASSERT_TEXT(material < ITEM_MATERIALS, "material < ITEM_MATERIALS");
    return Record(color, material);
}

const ItemElementData* ConstItemGetElement(uint32_t element) {
    ASSERT_TEXT(element < ITEM_ELEMENTS, "element < ITEM_ELEMENTS");
    return &s_itemElements[element];
}

const ItemBookData* ConstItemGetBook(uint32_t book) {
    ASSERT_TEXT(book < ITEM_BOOKS, "book < ITEM_BOOKS");
    return &s_itemBooks[book];
}

const ItemFormulaData* ConstItemGetFormula(uint32_t formula) {
    ASSERT_TEXT(formula < ITEM_FORMULAS, "formula < ITEM_FORMULAS");
    return &s_itemFormulas[formula];
}

uint32_t ConstItemGetStarterItem(uint32_t chapter, uint32_t profession, uint32_t type,
                                 uint32_t* second) {
    // Chapter 0 has to be stopped here, because chapter - 1 below would wrap.
    ASSERT_TEXT(chapter, "chapter");
    ASSERT_TEXT(chapter <= MISSION_CHAPTER_COUNT, "chapter <= MISSION_CHAPTER_COUNT");
    ASSERT_TEXT(profession < CHAR_PROFESSIONS, "profession < CHAR_PROFESSIONS");
    ASSERT_TEXT(type < ITEM_STARTER_TYPES, "type < ITEM_STARTER_TYPES");
    // Profession runs fastest, then type, then chapter. With 11 professions, chapter 2, type 1,
    // profession 3 is row 66 + 11 + 3 = 80, and the last row is 329. Both starter tables use this
    // index.
    const uint32_t row = (chapter - 1) * ITEM_STARTER_TYPES * CHAR_PROFESSIONS +
                         type * CHAR_PROFESSIONS + profession;
    if (second)
        *second = s_itemStarterSeconds[row];
    return s_itemStarterItems[row];
}

const ItemPvpItemData* ConstItemPvpGetItem(uint32_t index) {
    ASSERT_TEXT(index < ITEM_PVP_ITEM_COUNT, "index < ITEM_PVP_ITEM_COUNT");
    return &s_itemPvpItems[index];
}

const ItemPvpUnlockData* ConstItemPvpGetUnlock(uint32_t unlockIndex) {
    ASSERT_TEXT(unlockIndex < ITEM_PVP_UNLOCK_COUNT, "unlockIndex < ITEM_PVP_UNLOCK_COUNT");
    return &s_itemPvpUnlocks[unlockIndex];
}

bool ConstItemColorIsIdentity(uint32_t word, uint32_t itemFlags) {
    // The flag decides how the word is read, so the undyed values are not interchangeable: with
    // the flag, 0xE038 would name colours 8 and 3.
    if (itemFlags & ITEM_FLAG_DYE_COLORS)
        return word == 0;
    return word == ITEM_COLOR_IDENTITY;
}

void ConstItemColorUnpack(uint32_t word, uint32_t itemFlags, uint32_t material, ColorShift* out) {
    ASSERT(out);
    if (itemFlags & ITEM_FLAG_DYE_COLORS) {
        Mix(word, material, out);
        return;
    }
    // ITEM_COLOR_IDENTITY, 0xE038, unpacks to the fields 3, 2, 0, 14, 0 and so to 0, 1, 0, about
    // 0.9999 and 1, which is the undyed shift up to rounding. The material plays no part here.
    for (int i = 0; i < 5; ++i) {
        const PackedField& f = PACKED_FIELDS[i];
        const uint32_t field = (word >> f.shift) & ((1u << f.bits) - 1);
        out->c[i] = (float)field * s_packed.inverse[i] + f.min;
    }
}

void ConstItemColorMix(uint32_t word, uint32_t material, ColorShift* shift) {
    ASSERT_TEXT(word != ITEM_COLOR_IDENTITY, "packed != ITEM_COLOR_IDENTITY");
    ASSERT_TEXT(shift, "shift");
    // Stricter than Mix, which would quietly give the undyed shift for 14 and 15.
    if (word <= 15)
        ASSERT_TEXT(word < ITEM_COLORS, "color < ITEM_COLORS");
    Mix(word, material, shift);
}

uint32_t ConstItemColorGetDye(uint32_t i) {
    // Positions past the palette give the colour id of none instead of asserting, so callers must
    // check for ITEM_COLORS before using the result as a table index.
    return i < ITEM_DYE_PALETTE ? s_dyePalette[i] : ITEM_COLORS;
}
