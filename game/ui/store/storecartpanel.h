// The cart panel: the store's navigation bar with its cart, checkout and
// leave buttons, the cart list that the cart button slides up out of it,
// and the list's rows, one per cart entry with its remove button, count
// field, name, marker and unit price. Rows follow the cart by its page
// codes. UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct StoreCart;

enum : uint32_t {
    STORE_BAR_CHILD_CART = 0,
    STORE_BAR_CHILD_CHECKOUT = 1,
    STORE_BAR_CHILD_LEAVE = 2,
    STORE_BAR_CHILD_LIST = 3,
};
enum : uint32_t {
    STORE_BAR_NOTIFY_CHECKOUT = 70,
    STORE_BAR_NOTIFY_LEAVE = 71,
};
// The bar's slide (tests): message STORE_BAR_MSG_GET_SLIDE's out, {value,
// target}.
enum : uint32_t { STORE_BAR_MSG_GET_SLIDE = 90 };
int StoreNavBarProc(const FrameMsgHdr* hdr, void* param, void* out);

// The cart list. Style STORE_LIST_STYLE_READ_ONLY: no checkout and close
// buttons.
enum : uint32_t { STORE_LIST_STYLE_READ_ONLY = 0x1000 };
enum : uint32_t {
    STORE_LIST_CHILD_VIEW = 0,
    STORE_LIST_CHILD_CHECKOUT = 1,
    STORE_LIST_CHILD_CLOSE = 2,
};
enum : uint32_t {
    STORE_LIST_NOTIFY_ENTRIES = 70,  // param: 1 the cart has entries, 0 none
    STORE_LIST_NOTIFY_CHECKOUT = 71,
    STORE_LIST_NOTIFY_CLOSE = 72,
};
int StoreCartListProc(const FrameMsgHdr* hdr, void* param, void* out);

// A row. Create parameter: the product.
enum : uint32_t {
    STORE_ROW_CHILD_REMOVE = 0,
    STORE_ROW_CHILD_COUNT = 1,
    STORE_ROW_CHILD_NAME = 2,
    STORE_ROW_CHILD_PRICE = 3,
    STORE_ROW_CHILD_MARKER = 4,
};
enum : uint32_t {
    STORE_ROW_MSG_GET_PRODUCT = 70,  // out: uint32_t
    STORE_ROW_MSG_COUNT = 71,        // param: the stored count
};
constexpr uint32_t STORE_ROW_NAME_ZERO = 0xFFFF0000;
constexpr uint32_t STORE_ROW_NAME_LIGHT = 0xFFF0F0F0;
int StoreCartRowProc(const FrameMsgHdr* hdr, void* param, void* out);

// Whether the cart can go to checkout: it has entries, none of count 0.
bool StoreCartCanCheckout(const StoreCart* cart);
