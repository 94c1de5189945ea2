// The store's product tiles and the category grid: a tile shows one
// product's picture and name, highlights itself while its product is on
// show and opens the product when clicked; the grid is the scrolling list of
// one category's tiles in the store's order, sliding away and back when the
// category changes. Both hold only products the cart offers. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"
#include "game/const/constaccount.h"

// Tile styles.
enum : uint32_t {
    STORE_TILE_STYLE_COMPACT = 0x2000,  // no marker, no highlight
    STORE_TILE_STYLE_TALL = 0x4000,     // a picture 200 high instead of 128
};
enum : uint32_t {
    STORE_TILE_CHILD_PICTURE = 0,
    STORE_TILE_CHILD_NAME = 1,
    STORE_TILE_CHILD_HIGHLIGHT = 2,
    STORE_TILE_CHILD_MARKER = 3,
};
enum : uint32_t {
    STORE_TILE_MSG_GET_PRODUCT = 70,  // out: uint32_t, the tile's product
    STORE_TILE_MSG_SELECTED = 71,     // param: the product on show
};
constexpr uint32_t STORE_MARKER_ART = 200559;
// Gives an image control the store's marker (16 x 16).
void StoreSetMarkerImage(uint32_t imageFrame);

// The grid order key of each product (lower first).
extern const uint8_t s_storeSortKeys[CONST_STORE_ROWS];
// The size of a product's tile picture in texels.
FrameSize StoreTilePictureSize(uint32_t product);

// A product tile. Create parameter: the product (store row index).
int StoreProductTileProc(const FrameMsgHdr* hdr, void* param, void* out);

// The category grid and its header.
enum : uint32_t {
    STORE_GRID_CHILD_VIEW = 0,
    STORE_GRID_NO_CATEGORY = 2,
};
enum : uint32_t { STORE_HEADER_MSG_CATEGORY = 70 };  // param: the category, 2 none
constexpr float STORE_GRID_SLIDE_SECONDS = 0.125f;
int StoreCategoryGridProc(const FrameMsgHdr* hdr, void* param, void* out);
int StoreCategoryHeaderProc(const FrameMsgHdr* hdr, void* param, void* out);
// The grid's state (tests): its category, its slide's value and target, and
// the product on show. Message STORE_GRID_MSG_GET_STATE's out.
struct StoreGridState {
    uint32_t category;
    float slide, target;
    int32_t selected;
};
enum : uint32_t { STORE_GRID_MSG_GET_STATE = 90 };
