// Internals of the promotion panel, for tests.
#pragma once

#include <cstdint>

// What the promotion table looks at: the access and feature masks and the
// product values of ids 1 .. UI_PROMO_PRODUCTS.
constexpr uint32_t UI_PROMO_PRODUCTS = 134;
struct UiPromoAccount {
    uint64_t access;
    uint64_t feature;
    uint32_t productValue[UI_PROMO_PRODUCTS + 1];
};

constexpr uint32_t UI_PROMO_KIND_DEFAULT = 100;
constexpr uint32_t UI_PROMO_TABLE_ROWS = 35;

// The kind of the first table row that holds for the account, else
// UI_PROMO_KIND_DEFAULT; *row the row (UI_PROMO_TABLE_ROWS for none).
uint32_t IUiCtlPromoPickKind(const UiPromoAccount& account, uint32_t* row);

// The texts of a kind: title and text ids (0: none), and whether the two
// children swap their text styles.
struct UiPromoTexts {
    uint32_t title;
    uint32_t text;
    bool swapped;
    bool storeName;  // the title takes the store row of the kind as its name
};
UiPromoTexts IUiCtlPromoKindTexts(uint32_t kind);

// The background: art file id, art dimensions, texture position and size.
struct UiPromoArt {
    uint32_t fileId;
    uint32_t artSide;
    float texX, texY, texWidth, texHeight;
};
// The art of a style and kind; a style bit of 0x800, 0x1000 or 0x2000 sets
// *kind to 87, 68 or 61 first.
UiPromoArt IUiCtlPromoArt(uint32_t style, uint32_t* kind, uint64_t featureMask);
// The measured size of a style and kind.
void IUiCtlPromoMeasure(uint32_t style, uint32_t kind, float* width, float* height);

// The panel's state (frame of the panel).
uint32_t IUiCtlPromoKind(uint32_t frameId);
// The art the last paint drew (0: none).
uint32_t IUiCtlPromoLastArt(uint32_t frameId);
