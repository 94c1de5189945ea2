// The store cart's entries, prices and server ids (the purchase rules are
// in storerules.cpp).
#include "game/ui/store/storecart.h"

#include <cstdint>
#include <cstring>

#include "base/os/oserr.h"
#include "game/ui/store/store_int.h"

namespace {

// Keeps the cart as an ordered array with one entry per product, each pointing to a store row and
// holding a count, beside price tables by row and currency. Store data from the server names
// products by server id; a table maps these to rows, and several rows may share one id. Changes to
// entries are broadcast through the store hooks, so the pages follow the cart without being called
// directly. Removing a product also removes those that depended on it, and the selected chapter is
// kept in step with the entries. Changing a count or removing a product requires that it is held.
constexpr uint32_t STORE_CART_GROWTH = 32;
// No row in the table below has this id, so it cannot be mistaken for a product.
constexpr uint32_t STORE_SERVER_ID_NONE = 31;

// The server's product id of each store row.
const uint8_t s_storeServerIds[CONST_STORE_ROWS] = {
    1,  1,  1,  1,  1,  1,  15, 2,  2,  2,  2,  2,  2,  16, 13, 17, 23, 21, 32, 3,   // 0-19
    4,  5,  6,  7,  8,  9,  10, 11, 12, 14, 22, 18, 18, 18, 18, 18, 18, 19, 19, 19,  // 20-39
    19, 19, 19, 20, 20, 20, 20, 20, 20, 24, 25, 26, 27, 28, 29, 30, 33, 35, 38, 39,  // 40-59
    36, 37, 41, 40, 42, 43, 44, 45, 46, 47, 48, 50, 49, 51, 52, 53, 54, 55, 56, 57,  // 60-79
    59, 61, 62, 64, 58, 60, 63, 65, 66, 67, 68, 69, 70, 71, 72, 73, 75, 74, 76, 77,  // 80-99
};

// While this is null, StoreCartIsOffered answers 0 for every product.
bool (*s_storeOffered)(uint32_t product) = nullptr;

// The value itself travels in the pointer parameter; a listener casts it back and must not
// dereference it.
void StoreCartBroadcast(uint32_t msgId, uint32_t value) {
    IStoreHooks().broadcast(msgId, (void*)(uintptr_t)value);
}

// The order of the chapter table decides, not the order of the entries: with 33 and 8 held, the
// result is 8.
uint32_t StoreCartFirstChapterHeld(const StoreCart* cart) {
    for (uint32_t product : s_storeChapterProducts)
        if (StoreCartIndexOf(cart, product) != STORE_CART_NOT_FOUND)
            return product;
    return STORE_NO_PRODUCT;
}

bool StoreCartIsChapterProduct(uint32_t product) {
    for (uint32_t chapter : s_storeChapterProducts)
        if (chapter == product)
            return true;
    return false;
}

}  // namespace

// The order is a ranking for StoreCartFirstChapterHeld, so moving a row here can change which
// chapter is selected.
const uint32_t s_storeChapterProducts[STORE_CHAPTER_PRODUCTS] = {14, 7, 8, 9, 10, 11, 12,
                                                                 31, 32, 33, 34, 35, 36};
// StoreCartRemove tests only these rows for a lost prerequisite; a row that is not listed stays in
// the cart.
const uint32_t s_storeDependentProducts[STORE_DEPENDENT_PRODUCTS] = {
    87, 88, 89, 84, 80, 85, 81, 82, 86, 83, 74, 75, 76, 77, 78, 79, 73, 71, 72,
    70, 68, 69, 61, 58, 59, 60, 62, 19, 56, 17, 49, 50, 51, 52, 53, 55, 57};

StoreCart::StoreCart() {
    entries.SetChunkSize(STORE_CART_GROWTH);
}

uint32_t StoreCartIndexOf(const StoreCart* cart, uint32_t product) {
    for (uint32_t i = 0; i < cart->entries.Count(); ++i)
        if (cart->entries[i].row->index == product)
            return i;
    return STORE_CART_NOT_FOUND;
}

uint32_t StoreCartGetCount(const StoreCart* cart, uint32_t product) {
    const uint32_t i = StoreCartIndexOf(cart, product);
    return i == STORE_CART_NOT_FOUND ? 0 : cart->entries[i].count;
}

// The range is in cart order. Adding or removing entries can move them, so the pointers must not
// be kept across a change.
const StoreCartEntry* StoreCartBegin(const StoreCart* cart) {
    return cart->entries.Ptr();
}

const StoreCartEntry* StoreCartEnd(const StoreCart* cart) {
    return cart->entries.Ptr() + cart->entries.Count();
}

// A product already held gets a higher count instead of a second entry. The purchase rules are not
// consulted here.
void StoreCartAdd(StoreCart* cart, uint32_t product) {
    ASSERT(product < CONST_STORE_ROWS);
    const uint32_t i = StoreCartIndexOf(cart, product);
    if (i != STORE_CART_NOT_FOUND) {
        // The increment comes first, so the message carries the new count. It lives on the stack,
        // and listeners must not keep its address.
        StoreCartCountMsg msg = {product, ++cart->entries[i].count};
        IStoreHooks().broadcast(STORE_MSG_CART_COUNT, &msg);
        return;
    }
    cart->entries.Add({ConstStoreGet(product), 1});
    if (StoreCartIsChapterProduct(product)) {
        // The first chapter becomes the selection. With one already selected, the ranking decides
        // among all held, the new one included: 33 selected and 8 added gives 8, while 8 selected
        // and 33 added stays 8.
        cart->chapterSelection = cart->chapterSelection == STORE_NO_PRODUCT
                                     ? product
                                     : StoreCartFirstChapterHeld(cart);
    }
    StoreCartBroadcast(STORE_MSG_CART_ADDED, product);
}

void StoreCartRemove(StoreCart* cart, uint32_t product) {
    const uint32_t i = StoreCartIndexOf(cart, product);
    ASSERT(i != STORE_CART_NOT_FOUND);
    cart->entries.DeleteOrdered(i);
    // Runs after the deletion, or the search could return the product that is leaving.
    if (cart->chapterSelection == product)
        cart->chapterSelection = StoreCartFirstChapterHeld(cart);
    StoreCartBroadcast(STORE_MSG_CART_REMOVED, product);
    // Products whose prerequisite (a chapter, chapter 1, an access) left with
    // this one follow it. A cart that is merely full (128 units) loses
    // nothing: that is no missing prerequisite.
    for (uint32_t dependent : s_storeDependentProducts) {
        // Looked up anew for each row, because the recursive call below may already have removed
        // it. Each call takes one entry away, so the recursion ends.
        if (StoreCartIndexOf(cart, dependent) == STORE_CART_NOT_FOUND)
            continue;
        const uint32_t status = IStoreCartGetRuleStatus(cart, dependent);
        // Relies on the prerequisite statuses lying next to each other in their enumeration; a
        // status inserted between them would also cause removal.
        if (status >= STORE_STATUS_NEEDS_CHAPTER && status <= STORE_STATUS_NEEDS_ACCESS)
            StoreCartRemove(cart, dependent);
    }
}

// Caps the count at the allowance: 9 wanted with 5 allowed stores 5. A count of 0 keeps the entry
// with 0 units. The message reports the stored count, not the wanted one.
void StoreCartSetCount(StoreCart* cart, uint32_t product, uint32_t count) {
    const uint32_t i = StoreCartIndexOf(cart, product);
    ASSERT(i != STORE_CART_NOT_FOUND);
    const uint32_t allowance = StoreCartGetAllowance(cart, product, 0);
    cart->entries[i].count = count < allowance ? count : allowance;
    StoreCartCountMsg msg = {product, cart->entries[i].count};
    IStoreHooks().broadcast(STORE_MSG_CART_COUNT, &msg);
}

void StoreCartEmpty(StoreCart* cart) {
    // The entries stay while their removals are announced.
    for (uint32_t i = 0; i < cart->entries.Count(); ++i)
        StoreCartBroadcast(STORE_MSG_CART_REMOVED, cart->entries[i].row->index);
    cart->entries.SetAlloc(0, 0);
    // After the single removals, this value, which is no product, tells that the whole cart is
    // empty.
    StoreCartBroadcast(STORE_MSG_CART_REMOVED, 0xFFFFFFFF);
    if (cart->chapterSelection != STORE_NO_PRODUCT) {
        cart->chapterSelection = STORE_NO_PRODUCT;
        // The discount is reset only if a chapter was selected and no charged purchase was noted.
        if (!cart->purchased)
            cart->discount = 2;
    }
}

// The phone product is held apart from the entries and need not be in the cart.
void StoreCartSetPhoneProduct(StoreCart* cart, uint32_t product) {
    ASSERT(product < CONST_STORE_ROWS);
    cart->phoneProduct = product;
    StoreCartBroadcast(STORE_MSG_PAY_BY_PHONE, product);
}

uint32_t StoreCartGetPhoneProduct(const StoreCart* cart) {
    return cart->phoneProduct;
}

uint32_t StoreCartGetPhoneServerId(const StoreCart* cart) {
    return StoreGetServerProductId(cart->phoneProduct);
}

void StoreCartGetPrices(const StoreCart* cart, uint32_t product, float out[NET_SHOP_CURS]) {
    ASSERT(product < CONST_STORE_ROWS);
    // The size is taken from the table row, since out is only a pointer here.
    memcpy(out, cart->listPrice[product], sizeof(cart->listPrice[product]));
}

void StoreCartGetHalfPrices(const StoreCart* cart, uint32_t product, float out[NET_SHOP_CURS]) {
    StoreCartGetPrices(cart, product, out);
    for (uint32_t c = 0; c < NET_SHOP_CURS; ++c)
        out[c] *= 0.5f;
}

// Reads the row of the phone product, so that one must be set before the call.
void StoreCartGetPrices2(const StoreCart* cart, float out[NET_SHOP_CURS]) {
    ASSERT(cart->phoneProduct < CONST_STORE_ROWS);
    memcpy(out, cart->secondPrice[cart->phoneProduct], sizeof(cart->secondPrice[0]));
}

void StoreCartGetPrices3(const StoreCart* cart, float out[NET_SHOP_CURS]) {
    ASSERT(cart->phoneProduct < CONST_STORE_ROWS);
    memcpy(out, cart->thirdPrice[cart->phoneProduct], sizeof(cart->thirdPrice[0]));
}

void StoreCartApplyStoreData(StoreCart* cart, const StoreDataMsg* msg) {
    ASSERT(msg->currency < NET_SHOP_CURS);
    ASSERT(msg->discount < NET_SHOP_DISCOUNTS);
    ASSERT(msg->itemCount <= NET_SHOP_ITEMS);
    cart->currency = msg->currency;
    // Rows the message does not list end with a list price of 0.
    memset(cart->listPrice, 0, sizeof(cart->listPrice));
    for (uint32_t i = 0; i < msg->itemCount; ++i) {
        // The search does not stop at the first match, because rows can share a server id: id 18
        // sets the prices of rows 31 to 36.
        for (uint32_t p = 0; p < CONST_STORE_ROWS; ++p) {
            if (s_storeServerIds[p] != msg->productIds[i])
                continue;
            for (uint32_t c = 0; c < NET_SHOP_CURS; ++c) {
                cart->listPrice[p][c] = msg->listPrice[c][i];
                cart->secondPrice[p][c] = msg->secondPrice[c][i];
                cart->thirdPrice[p][c] = msg->thirdPrice[c][i];
            }
        }
    }
    cart->discount = msg->discount;
}

void StoreCartNotePurchase(StoreCart* cart, const StorePurchaseMsg* msg) {
    // A reply without a charge does not count, and an earlier purchase stays noted.
    if (msg->charged > 0.0f)
        cart->purchased = 1;
}

void StoreCartSetPromoFlags(StoreCart* cart, uint32_t flags) {
    cart->promoFlags = flags;
}

// Returns the matching bits, not 0 or 1: flags 6 with mask 4 give 4.
uint32_t StoreCartTestPromo(const StoreCart* cart, uint32_t mask) {
    return cart->promoFlags & mask;
}

void StoreCartRemapVariants(StoreCart* cart) {
    const uint32_t variant = StoreGetVariant();
    // The first entry speaks for the whole cart; if it already has the variant, nothing is changed
    // or broadcast.
    if (cart->entries.Count() && cart->entries[0].row->variant == variant) {
        return;
    }
    for (uint32_t i = 0; i < cart->entries.Count();) {
        const StoreData* row = cart->entries[i].row;
        const uint32_t serverId = s_storeServerIds[row->index];
        const StoreCategory category = ConstStoreGetCategory(row->category);
        const StoreData* found = nullptr;
        // Takes the first row of the same category and server id that has the variant or variant
        // 0, which fits any. Without such a row the entry stays as it is.
        for (const StoreData* const* at = category.first; at != category.last && !found; ++at) {
            if (s_storeServerIds[(*at)->index] == serverId &&
                ((*at)->variant == variant || (*at)->variant == 0))
                found = *at;
        }
        if (!found) {
            ++i;
            continue;
        }
        StoreCartSwapMsg swap = {row->index, found->index};
        if (cart->chapterSelection == row->index)
            cart->chapterSelection = found->index;
        // Two rows of one server product can map to the same row (both
        // belonged to the old variant, or the other one is already the new
        // row): the two entries become one, in the earlier one's place, so
        // that a product keeps one entry.
        const uint32_t held = found == row ? STORE_CART_NOT_FOUND : StoreCartIndexOf(cart, found->index);
        if (held != STORE_CART_NOT_FOUND) {
            const uint32_t keep = held < i ? held : i;
            const uint32_t drop = held < i ? i : held;
            const uint32_t sum = cart->entries[keep].count + cart->entries[drop].count;
            cart->entries[keep] = {found, sum};
            cart->entries.DeleteOrdered(drop);
            IStoreHooks().broadcast(STORE_MSG_CART_ROW_SWAP, &swap);
            StoreCartCountMsg count = {found->index, sum};
            IStoreHooks().broadcast(STORE_MSG_CART_COUNT, &count);
            // If the current entry was dropped, the next one has moved into its place, so the
            // index stays. With i at 2 and the other at 0, entry 2 goes and index 2 is visited
            // again; with the other at 4, the loop moves on to 3.
            if (drop != i)
                ++i;
            continue;
        }
        cart->entries[i].row = found;
        IStoreHooks().broadcast(STORE_MSG_CART_ROW_SWAP, &swap);
        ++i;
    }
    IStoreHooks().broadcast(STORE_MSG_CART_REFRESHED, nullptr);
}

uint32_t StoreCartIsOffered(uint32_t product) {
    return s_storeOffered && s_storeOffered(product) ? 1 : 0;
}

void IStoreCartSetOffered(bool (*offered)(uint32_t product)) {
    s_storeOffered = offered;
}

uint32_t StoreGetServerProductId(uint32_t product) {
    return product < CONST_STORE_ROWS ? s_storeServerIds[product] : STORE_SERVER_ID_NONE;
}

// Finds the full price behind a reduced one, or 0 if none is known. The currency has to be known
// first: 4.49 leads to 8.99 in currency 2 but to 5.99 in currency 3. The comparison is exact, so a
// computed half such as 4.995 does not match 4.99.
float StoreGetRegularPrice(const StoreCart* cart, float price) {
    switch (cart->currency) {
    case 0:
    case 1:
        if (price == 4.95f)
            return 9.95f;
        if (price == 4.99f || price == 7.49f)
            return 9.99f;
        return 0.0f;
    case 2:
        return price == 4.49f || price == 6.74f ? 8.99f : 0.0f;
    case 3:
        return price == 2.99f || price == 4.49f ? 5.99f : 0.0f;
    default:
        return 0.0f;
    }
}

// Asked anew on each call, so a change of territory or text language takes effect at once here,
// but the entries follow only through StoreCartRemapVariants.
uint32_t StoreGetVariant() {
    return ConstStoreGetChapter(IStoreHooks().accountTerritory(), IStoreHooks().textLanguage());
}
