// The item tables: attribute and description texts, item colours with the
// colour-shift record of every colour on every material, elements, books,
// crafting formulas, starter items, PvP items and PvP unlocks; and the
// arithmetic that turns an item's dye word into a colour shift. Constant
// for the whole process; pure functions, any thread.
//
// Every accessor asserts its bounds: an index out of range is the caller's
// fault. Values from servers are checked by their reader first, except the
// dye word, which ConstItemColorUnpack takes as the server sent it.
#pragma once

#include <cstdint>

#include "game/const/constcolor.h"

constexpr uint32_t ITEM_ATTRIBUTES = 549;
constexpr uint32_t ITEM_DESCRIPTIONS = 355;
constexpr uint32_t ITEM_COLORS = 14;  // also the colour id of none
constexpr uint32_t ITEM_MATERIALS = 50;
constexpr uint32_t ITEM_ELEMENTS = 41;
constexpr uint32_t ITEM_BOOKS = 33;
constexpr uint32_t ITEM_FORMULAS = 1498;  // also the formula of none
constexpr uint32_t ITEM_STARTER_TYPES = 6;
constexpr uint32_t MISSION_CHAPTER_COUNT = 5;
constexpr uint32_t ITEM_STARTER_ROWS = MISSION_CHAPTER_COUNT * ITEM_STARTER_TYPES * 11;
constexpr uint32_t ITEM_PVP_ITEM_COUNT = 340;
constexpr uint32_t ITEM_PVP_UNLOCK_COUNT = 390;
constexpr uint32_t ITEM_DYE_PALETTE = 8;

// The dye word of an undyed item; with ITEM_FLAG_DYE_COLORS the word holds
// dye colours instead (0 = undyed).
constexpr uint32_t ITEM_COLOR_IDENTITY = 0xE038;
constexpr uint32_t ITEM_FLAG_DYE_COLORS = 0x20000000;

struct ItemElementData {
    uint32_t nameText;
    uint32_t value1;
    uint32_t value2;
};

struct ItemBookPage {
    uint32_t id;
    uint32_t page;
    uint32_t value;
    uint32_t fileId;  // 0 for none
};

struct ItemBookData {
    uint32_t bookId;
    uint32_t value;
    uint32_t flags;
    uint32_t nameText;
    uint32_t fileId;  // 0 for none
    const ItemBookPage* pagesBegin;
    const ItemBookPage* pagesEnd;
};

struct ItemFormulaMaterial {
    uint32_t material;
    uint32_t count;
};

struct ItemFormulaData {
    uint32_t key;
    uint32_t value1;
    uint32_t value2;
    uint32_t materialCount;
    const ItemFormulaMaterial* materials;
};

struct ItemPvpItemData {
    uint32_t model;  // 0: no item
    uint32_t nameText;
    uint32_t itemType;
    uint32_t value;
    uint32_t profession;
    uint32_t chapter;
    uint32_t flags;
    uint32_t codeCount;
    const uint32_t* code;  // item code words (modifier id in bits 20-29)
};

struct ItemPvpUnlockData {
    uint32_t firstValue;  // sent with unlock announcements
    uint32_t nameText;
    uint32_t value2;
    uint32_t chapter;
    uint32_t value4;
    uint32_t value5;
    uint32_t profession;
    uint32_t value7;
    uint32_t upgradeCount;
    const uint32_t* upgrades;  // default upgrade words
};

uint32_t ConstItemGetAttribute(uint32_t attribute);      // text id; 100298 for none
uint32_t ConstItemGetDescription(uint32_t description);  // text id
uint32_t ConstItemGetColor(uint32_t color);              // text id of the colour's name
// The colour-shift record of a colour on a material.
const uint8_t* ConstItemGetColorMaterial(uint32_t color, uint32_t material);
const ItemElementData* ConstItemGetElement(uint32_t element);
const ItemBookData* ConstItemGetBook(uint32_t book);
const ItemFormulaData* ConstItemGetFormula(uint32_t formula);
// The starter item of a chapter (1..MISSION_CHAPTER_COUNT), profession and
// type, and its second value when second is non-null.
uint32_t ConstItemGetStarterItem(uint32_t chapter, uint32_t profession, uint32_t type,
                                 uint32_t* second);
const ItemPvpItemData* ConstItemPvpGetItem(uint32_t index);
const ItemPvpUnlockData* ConstItemPvpGetUnlock(uint32_t unlockIndex);

// Whether a dye word leaves the item undyed.
bool ConstItemColorIsIdentity(uint32_t word, uint32_t itemFlags);
// The colour shift of an item's dye word on its material, as the server
// sent them: with ITEM_FLAG_DYE_COLORS the dye colours mixed (words 14 and
// 15, which name no colour, give the undyed shift), else the word's packed
// fields. Never asserts on the word or the material.
void ConstItemColorUnpack(uint32_t word, uint32_t itemFlags, uint32_t material, ColorShift* out);
// Mixes the dye colours of a word: a word up to 13 is one colour's record;
// a longer word names up to four colours in its nibbles 1..13 (0, 14 and 15
// are skipped; none left gives the undyed shift). Materials above 49 act as
// material 1. Asserts a word other than ITEM_COLOR_IDENTITY and below 14 or
// above 15: for constant data; dye words from servers go through
// ConstItemColorUnpack.
void ConstItemColorMix(uint32_t word, uint32_t material, ColorShift* shift);
// Palette entry i (below ITEM_DYE_PALETTE) of the dye window: a colour id;
// ITEM_COLORS for others.
uint32_t ConstItemColorGetDye(uint32_t i);
