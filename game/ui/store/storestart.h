// The store's start page (its heading, the promotion banner chosen by the
// promotion flags, and a section per category with a row of product tiles)
// and the category switch beside the promotion and category pages. UI
// thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// The banner, the featured products and the banner's click target by the
// promotion flags the store was opened with: three first-match orders that
// differ. featureMask: the account's feature bits.
constexpr uint32_t STORE_FEATURED = 6;
constexpr uint32_t STORE_FEATURE_NO_BANNER_10 = 0x20000;
uint32_t StoreStartBannerIndex(uint32_t promoFlags, uint64_t featureMask);
const uint32_t* StoreStartFeatured(uint32_t promoFlags);  // STORE_FEATURED products, 100 empty
uint32_t StoreStartClickTarget(uint32_t promoFlags, uint64_t featureMask);  // 100: none
extern const uint32_t s_startGames[27];

// A banner's contents and the box of its texts, as fractions of the
// picture's width w and height h.
struct StoreBannerRow {
    uint32_t index;
    uint32_t picture;     // archive file id, shown at 1024 x 256
    uint32_t title;       // text id, 0: none
    uint32_t subtitle;    // text id
    uint32_t subtitleColour;
    float textWidth;      // tw / w
    float inset;          // the inset from the picture's right edge / w,
    bool insetLessText;   // less tw when set
    float bottom;         // the subtitle's bottom / h
};
// The row of a banner index (the row of 12 for an index without one).
const StoreBannerRow& StoreBannerRowOf(uint32_t index);
// The subtitle's left edge and bottom for a picture of w x h at x.
void StoreBannerTextPlace(const StoreBannerRow& row, float x, float w, float h, float* left, float* bottom);

// The category switch ("Categories"): two store buttons, 0 shows category
// 1, 1 shows category 0.
int StoreCategoriesProc(const FrameMsgHdr* hdr, void* param, void* out);

// The start page ("StartPage") and its parts.
enum : uint32_t {
    STORE_START_CHILD_BANNER = 0,
    STORE_START_CHILD_NOTE = 1,
    STORE_START_CHILD_VIEW = 2,
    STORE_START_CHILD_HEADING = 4,
};
enum : uint32_t {
    STORE_SECTION_CHILD_HEADER = 0,
    STORE_SECTION_CHILD_ROW = 1,
};
enum : uint32_t {
    STORE_BANNER_CHILD_PICTURE = 0,
    STORE_BANNER_CHILD_LEFT = 2,
    STORE_BANNER_CHILD_RIGHT = 3,
    STORE_BANNER_CHILD_TITLE = 4,
    STORE_BANNER_CHILD_SUBTITLE = 5,
};
enum : uint32_t { STORE_BANNER_MSG_GET_INDEX = 70 };  // out: uint32_t
int StoreStartPageProc(const FrameMsgHdr* hdr, void* param, void* out);
int StoreStartSectionProc(const FrameMsgHdr* hdr, void* param, void* out);
int StoreStartSectionHeaderProc(const FrameMsgHdr* hdr, void* param, void* out);
int StorePromoBannerProc(const FrameMsgHdr* hdr, void* param, void* out);
