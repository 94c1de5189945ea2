// The store cart: the products the player chose with their counts, the
// store data the server sent (currency, discount mode, three price tables),
// the promotion flags the store was opened with, the chapter product a
// chapter promotion is anchored to, whether a paid purchase went through and
// the product chosen for payment by phone; and the purchase rules that say
// how many of each product the cart may hold and why not.
//
// Products are store row indexes 0..CONST_STORE_ROWS-1 (ConstStoreGet). Each
// change is announced to the store's frames by a page code (storemsg.h). The
// operations that take a product assert that it is a store row, and
// StoreCartRemove and StoreCartSetCount that it is in the cart: the store's
// pages only act on rows and on shown entries. Server values come in only
// through StoreCartApplyStoreData and StoreCartNotePurchase, whose records
// the caller has read with StoreDataRead / StorePurchaseRead.
// UI thread only; the account values and the broadcasts go through the
// store's services (store_int.h).
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "game/const/constaccount.h"
#include "game/ui/store/storemsg.h"

struct StoreCartEntry {
    const StoreData* row;  // the product's s_store row (shared, read-only)
    uint32_t count;
};

constexpr uint32_t STORE_NO_PRODUCT = CONST_STORE_ROWS;  // "none" of the chapter selection
constexpr uint32_t STORE_CART_NOT_FOUND = 0xFFFFFFFF;
constexpr uint32_t STORE_CART_FULL_UNITS = 128;  // counted units that make the cart full
constexpr uint32_t STORE_CHAPTER_PRODUCTS = 13;
constexpr uint32_t STORE_DEPENDENT_PRODUCTS = 37;

// StoreCartGetStatus answers.
enum : uint32_t {
    STORE_STATUS_ADDABLE = 0,        // one more may be added
    STORE_STATUS_NONE = 1,           // none may be added, nothing is missing
    STORE_STATUS_NEEDS_CHAPTER = 2,
    STORE_STATUS_NEEDS_CHAPTER1 = 3,
    STORE_STATUS_NEEDS_ACCESS = 4,   // a chapter or the matching PvP access (or product 54)
    STORE_STATUS_CART_FULL = 5,
};

// Promotion flags (the cart value of StoreCreateParam) that the rules read.
enum : uint32_t {
    STORE_PROMO_CHAPTER = 0x4,
    STORE_PROMO_61 = 0x8,
    STORE_PROMO_ALL_CHAPTERS = 0x10,
    STORE_PROMO_PVP_PACKS = 0x800,
    STORE_PROMO_BUNDLES = 0x1000,
    STORE_PROMO_SERVICES = 0x2000,
};

// Chapter groups of StoreCartHasChapter.
enum : uint32_t {
    STORE_GROUP_CHAPTER1 = 0x02,
    STORE_GROUP_CHAPTER2 = 0x04,
    STORE_GROUP_CHAPTER3 = 0x08,
    STORE_GROUP_CHAPTER4 = 0x10,
    STORE_GROUP_ANY = 0xFFFFFFFF,
};

struct StoreCart {
    TArray<StoreCartEntry> entries;  // in the order of insertion
    uint32_t phoneProduct = STORE_NO_PRODUCT;
    uint32_t currency = 0;      // < NET_SHOP_CURS
    uint32_t discount = 0;      // the discount mode, < NET_SHOP_DISCOUNTS
    uint32_t promoFlags = 0;
    uint32_t chapterSelection = STORE_NO_PRODUCT;
    uint32_t purchased = 0;     // 1 once a purchase charged more than 0
    float listPrice[CONST_STORE_ROWS][NET_SHOP_CURS] = {};
    float secondPrice[CONST_STORE_ROWS][NET_SHOP_CURS] = {};
    float thirdPrice[CONST_STORE_ROWS][NET_SHOP_CURS] = {};

    StoreCart();
};

// The chapter products in their fixed order, and the products re-checked
// after a removal in theirs.
extern const uint32_t s_storeChapterProducts[STORE_CHAPTER_PRODUCTS];
extern const uint32_t s_storeDependentProducts[STORE_DEPENDENT_PRODUCTS];

// Adds one of the product (no limit is checked: callers ask
// StoreCartGetStatus first). Broadcasts STORE_MSG_CART_COUNT when the
// product was in the cart, else STORE_MSG_CART_ADDED.
void StoreCartAdd(StoreCart* cart, uint32_t product);
// Removes the product's entry (it must be in the cart) and then every
// dependent product whose prerequisite went with it; STORE_MSG_CART_REMOVED
// for each removal.
void StoreCartRemove(StoreCart* cart, uint32_t product);
// Sets the entry's count (it must be in the cart), clamped to
// StoreCartGetAllowance(product, 0); STORE_MSG_CART_COUNT.
void StoreCartSetCount(StoreCart* cart, uint32_t product, uint32_t count);
// Removes every entry: STORE_MSG_CART_REMOVED per entry, then with -1.
void StoreCartEmpty(StoreCart* cart);
uint32_t StoreCartGetCount(const StoreCart* cart, uint32_t product);    // 0 when absent
uint32_t StoreCartIndexOf(const StoreCart* cart, uint32_t product);     // STORE_CART_NOT_FOUND when absent
const StoreCartEntry* StoreCartBegin(const StoreCart* cart);
const StoreCartEntry* StoreCartEnd(const StoreCart* cart);

void StoreCartSetPhoneProduct(StoreCart* cart, uint32_t product);  // STORE_MSG_PAY_BY_PHONE
uint32_t StoreCartGetPhoneProduct(const StoreCart* cart);
uint32_t StoreCartGetPhoneServerId(const StoreCart* cart);
void StoreCartGetPrices(const StoreCart* cart, uint32_t product, float out[NET_SHOP_CURS]);
void StoreCartGetHalfPrices(const StoreCart* cart, uint32_t product, float out[NET_SHOP_CURS]);
// The phone product's rows of the second and third price tables.
void StoreCartGetPrices2(const StoreCart* cart, float out[NET_SHOP_CURS]);
void StoreCartGetPrices3(const StoreCart* cart, float out[NET_SHOP_CURS]);

// Takes a store-data record that StoreDataRead accepted (asserted: the
// limits hold): the currency, the discount mode and the prices of every
// product whose server id the record lists; the list prices are cleared
// first, the other two tables keep the prices of products not listed.
// Server ids that name no product are ignored.
void StoreCartApplyStoreData(StoreCart* cart, const StoreDataMsg* msg);
// purchased := 1 when the record charged more than 0.
void StoreCartNotePurchase(StoreCart* cart, const StorePurchaseMsg* msg);
void StoreCartSetPromoFlags(StoreCart* cart, uint32_t flags);
uint32_t StoreCartTestPromo(const StoreCart* cart, uint32_t mask);
// Re-resolves the entries' rows for the current regional variant (on a
// language change): STORE_MSG_CART_ROW_SWAP per entry that found its row,
// then STORE_MSG_CART_REFRESHED.
void StoreCartRemapVariants(StoreCart* cart);
// Whether the product is offered for sale on the store's lists and by
// phone: no product is, unless a test offers it (IStoreCartSetOffered).
uint32_t StoreCartIsOffered(uint32_t product);

// The server's id of a product (31 for a value that names no product).
uint32_t StoreGetServerProductId(uint32_t product);
// The regular price shown struck through beside a sale price in the cart's
// currency, 0 when there is none.
float StoreGetRegularPrice(const StoreCart* cart, float price);
// The current regional variant (by the account's territory and the text
// language); a row belongs to it when its variant is this one or 0.
uint32_t StoreGetVariant();

// The purchase rules.
// withCart 0: the greatest count the cart may hold of the product (its own
// count taken as 0); withCart 1: non-zero exactly when one more may be added.
uint32_t StoreCartGetAllowance(const StoreCart* cart, uint32_t product, uint32_t withCart);
uint32_t StoreCartGetStatus(const StoreCart* cart, uint32_t product);  // STORE_STATUS_*
uint32_t StoreCartHasChapter(const StoreCart* cart, uint32_t groupMask);  // 0 or 1
uint32_t StoreCartIsPromoted(const StoreCart* cart, uint32_t product, uint32_t withCart);  // 0 or 1
