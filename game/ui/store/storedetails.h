// The product details page and the category page that shows it: the page
// describes one product, prices it, adds it to the cart (its picture flies
// into the cart panel) or says why it cannot be added; for a skill pack it
// shows the pack's picture and opens its skill list. The category page holds
// the category grid and two details pages that take turns sliding in.
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

enum : uint32_t {
    STORE_DETAILS_CHILD_ADD = 0,
    STORE_DETAILS_CHILD_SECOND = 1,
    STORE_DETAILS_CHILD_PICTURE = 2,
    STORE_DETAILS_CHILD_STATUS = 3,
    STORE_DETAILS_CHILD_PRICE = 4,
    STORE_DETAILS_CHILD_BADGE0 = 5,
    STORE_DETAILS_CHILD_BADGE1 = 6,
    STORE_DETAILS_CHILD_TEXT = 7,
    STORE_DETAILS_CHILD_SKILLS_BUTTON = 8,
    STORE_DETAILS_CHILD_SKILLS = 9,
};
enum : uint32_t {
    STORE_DETAILS_MSG_SHOW = 70,       // param: the product (store row)
    STORE_DETAILS_MSG_GET_STATE = 90,  // out: StoreDetailsState (tests)
};
constexpr uint32_t STORE_DETAILS_NOTIFY_ADD = 6;  // to the parent: a StoreFlightParam-shaped record
constexpr uint32_t STORE_DETAILS_NO_PRODUCT = 0xFFFFFFFF;

// What the page shows (tests): the product, the status line's text and
// parameter text (0: none), the price record sent last and the counts of a
// skill pack.
struct StoreDetailsState {
    uint32_t product;
    uint32_t statusText;
    uint32_t statusParamText;
    float prices[4];
    uint32_t currency;
    float regular;
    uint32_t coreCount, chapterCount;
};

// The status line's text of a status (StoreCartGetStatus) and, for status 4,
// the text of the chapter the product needs (0 for none).
uint32_t StoreDetailsStatusText(uint32_t status);
uint32_t StoreDetailsChapterText(uint32_t product);
// The shell URL an anchor of a product's description opens, 0 for none.
uint32_t StoreDetailsAnchorUrl(uint32_t product, uint32_t anchor, uint32_t territory);

int StoreDetailsPageProc(const FrameMsgHdr* hdr, void* param, void* out);

// The category page (the store frame's child "Store").
enum : uint32_t {
    STORE_CATEGORY_CHILD_GRID = 0,
    STORE_CATEGORY_CHILD_VIEW1 = 1,
    STORE_CATEGORY_CHILD_VIEW2 = 2,
    STORE_CATEGORY_CHILD_FLIGHT = 3,
};
enum : uint32_t { STORE_CATEGORY_MSG_GET_STATE = 90 };  // out: StoreCategoryState (tests)
struct StoreCategoryState {
    uint32_t view;      // 1 or 2: the view showing the selected product
    int32_t category;   // 0, 1, 2 none, -1 not yet set
    int32_t selected;   // store row, -1 none
    float viewTarget[2];
    float gridTarget;
};
constexpr float STORE_CATEGORY_VIEW_SECONDS = 0.25f;
// The offer lists of the two categories, first entries first.
extern const uint8_t s_storeOffers0[25];
extern const uint8_t s_storeOffers1[41];
int StoreCategoryPageProc(const FrameMsgHdr* hdr, void* param, void* out);
