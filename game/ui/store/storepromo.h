// The store's promotion page ("Promo"): a fixed advertisement of a banner
// with three texts, a picture, four icon lines and two closing texts priced
// in the cart's currency, and one text button that takes the store back to
// its start page. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    STORE_PROMO_CHILD_PICTURE = 0,
    STORE_PROMO_CHILD_ICON1 = 1,    // 1-4: the icons of the four lines
    STORE_PROMO_CHILD_BUTTON = 5,   // the text button
    STORE_PROMO_CHILD_HEADLINE = 6,
    STORE_PROMO_CHILD_PRICE = 7,    // by the cart's currency
    STORE_PROMO_CHILD_LINE1 = 8,    // 8-11: the texts of the four lines
    STORE_PROMO_CHILD_TITLE = 12,
    STORE_PROMO_CHILD_OFFER = 13,   // by the cart's currency
    STORE_PROMO_CHILD_OFFER_BAND = 14,
    STORE_PROMO_CHILD_NOTE = 15,
    STORE_PROMO_CHILD_CLOSING = 16,
    STORE_PROMO_CHILDREN = 17,
};

// The text id of a text child (5-16) for the cart's currency (0..3; any
// other reads as 0).
uint32_t StorePromoTextId(uint32_t child, uint32_t currency);

// The banner's rectangle in a paint rectangle (y grows upward): 10 units
// below the top, 5 in from the left, a quarter as high as it is wide.
FrameRect StorePromoBannerRect(const FrameRect& paint);

int StorePromoProc(const FrameMsgHdr* hdr, void* param, void* out);
// Pushed on the two closing texts: a band of art behind the text.
int StorePromoTextBandProc(const FrameMsgHdr* hdr, void* param, void* out);
