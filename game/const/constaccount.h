// Account features, promotions, the in-game store's rows and categories,
// countries, states and licence agreements. Constant tables (the store's
// category runs are sorted once by a static initializer); any thread.
// Feature, promotion and territory values come from servers and the
// registry: the callers check them before asking, the accessors assert.
#pragma once

#include <cstdint>

constexpr uint32_t ACCOUNT_FEATURES = 132;
constexpr uint32_t ACCOUNT_PROMOTIONS = 10;
constexpr uint32_t CONST_STORE_ROWS = 100;
constexpr uint32_t CONST_COUNTRIES = 196;
constexpr uint32_t CONST_STATES = 61;
constexpr uint32_t CONST_EULA_TERRITORIES = 7;
constexpr uint32_t CONST_EULA_LANGUAGES = 11;
constexpr uint32_t CONST_STORE_FRAME_FILE = 350602;

struct AccountPromotionData {
    uint32_t title;  // text id
    uint32_t value;
    uint32_t body;   // text id
};

// A product of the store.
struct StoreData {
    uint32_t index;     // the row's own index
    uint8_t category;   // 0 or 1
    uint8_t maxCount;   // the most of it one purchase may hold
    uint16_t order;     // its place within the category
    uint32_t variant;   // the regional variant it belongs to, 0..5 (0: every one)
    uint32_t nameText;
    uint32_t descText;
    uint32_t type;      // 0..3
    uint32_t priceText;
    uint32_t imageFile;  // the store's four pictures (0: none): the tile,
    uint32_t file2;
    uint32_t frameFile;  // CONST_STORE_FRAME_FILE in every row
    uint32_t iconFile;   // and the skill-pack picture
};

// The rows of one category in their order: [first, last).
struct StoreCategory {
    const StoreData* const* first;
    const StoreData* const* last;
};

struct EulaData {
    uint32_t territory;  // the row's index
    uint32_t count;      // agreement files
    const wchar_t* files[CONST_EULA_LANGUAGES];  // per text language
};

uint32_t ConstAccountGetPromotionType(uint32_t promotion);  // the row's value
// The title and body text ids with the territory's (78..82) overrides.
uint32_t ConstAccountGetPromotionTitle(uint32_t promotion, uint32_t territory);
uint32_t ConstAccountGetPromotionText(uint32_t promotion, uint32_t territory);
// The other texts of the promotion window by territory: the heading (82404
// for 78, 82405 for 79..97, else 81955), the two button texts (82799 and
// 82800 for 78, else 81953 and 81954), and the territory's file (0: none).
uint32_t ConstAccountGetPromotionHeading(uint32_t territory);
void ConstAccountGetPromotionButtons(uint32_t territory, uint32_t* first, uint32_t* second);
uint32_t ConstAccountGetPromotionFile(uint32_t territory);

const StoreData* ConstStoreGet(uint32_t index);  // asserts "index < arrsize(s_store)"
// Asserts "category < s_categories" (2 categories).
StoreCategory ConstStoreGetCategory(uint32_t category);
uint32_t ConstStoreGetCategoryCount();
// 1 for a kind other than 2; for kind 2 by type: 2 -> 3, 3 -> 5, 4 -> 4,
// 5 -> 6, else 2.
uint32_t ConstStoreGetChapter(uint32_t kind, uint32_t type);

// Two-letter codes and their name texts: null and 0 from the index
// CONST_COUNTRIES (CONST_STATES) on. Some codes occur twice.
const wchar_t* ConstCountryGetCode(uint32_t index);
uint32_t ConstCountryGetNameText(uint32_t index);
const wchar_t* ConstStateGetCode(uint32_t index);
uint32_t ConstStateGetNameText(uint32_t index);

// Asserts "index < arrsize(s_eula)" and "s_eula[index].territory == index".
const EulaData* ConstEulaGet(uint32_t territory);
