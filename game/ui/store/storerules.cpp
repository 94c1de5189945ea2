// The purchase rules: how many of each product the cart may hold and, when
// none may be added, why. They read what the account owns (access bits,
// feature bits, owned product values), what the cart holds, the product's
// maximum count and the product kind table below, afresh on every call.
#include <cstdint>

#include "base/os/oserr.h"
#include "game/ui/store/store_int.h"
#include "game/ui/store/storecart.h"

namespace {

// A product kind: the chapters, features and owned value a product grants.
struct StoreKind {
    uint32_t chapters;     // bits 0-2: chapters 1-3
    uint32_t chaptersHigh;  // always 0
    // Compared with the low 32 bits of the account's features; featureHigh is compared with bits
    // 32 and up.
    uint32_t featureLow;
    uint32_t featureHigh;
    uint32_t valueId;      // its owned product value id (0: none)
    // The key of the row. Product numbers have gaps, so a row's position is not its product:
    // product 27 sits in row 20.
    uint32_t product;
};

constexpr uint32_t STORE_FEATURE_PVP = 0x3F80;       // bits 7-13
constexpr uint32_t STORE_FEATURE_16 = 0x10000;
constexpr uint32_t STORE_FEATURE_CHAPTER4 = 0x20000;
// The union of the three masks above: 0x3F80 + 0x10000 + 0x20000. Owning a matching bit closes a
// product in StoreAllowance.
constexpr uint32_t STORE_FEATURE_OWNED_LOW = 0x33F80;

constexpr StoreKind s_storeKinds[] = {
    {1, 0, 0, 0, 0, 0},           {1, 0, 0, 0, 0, 1},           {1, 0, 0, 0, 0, 2},
    {1, 0, 0, 0, 0, 3},           {1, 0, 0, 0, 0, 4},           {1, 0, 0, 0, 0, 5},
    {1, 0, 0, 0, 0, 6},           {2, 0, 0, 0, 0, 7},           {2, 0, 0, 0, 0, 8},
    {2, 0, 0, 0, 0, 9},           {2, 0, 0, 0, 0, 10},          {2, 0, 0, 0, 0, 11},
    {2, 0, 0, 0, 0, 12},          {2, 0, 0, 0, 0, 13},          {4, 0, 0, 0, 0, 14},
    {4, 0, 0, 0, 0, 15},          {0, 0, 0x10000, 0, 0, 16},    {0, 0, 0x20000, 0, 0, 17},
    {1, 0, 0x20000, 0, 0, 18},    {0, 0, 0, 0, 0x01, 19},       {0, 0, 0, 0, 0x0F, 27},
    {0, 0, 0, 0, 0x11, 28},       {0, 0, 0, 0, 0x12, 29},       {1, 0, 0x3F80, 0, 0, 31},
    {1, 0, 0x3F80, 0, 0, 32},     {1, 0, 0x3F80, 0, 0, 33},     {1, 0, 0x3F80, 0, 0, 34},
    {1, 0, 0x3F80, 0, 0, 35},     {1, 0, 0x3F80, 0, 0, 36},     {0, 0, 0x3F80, 0, 0, 37},
    {0, 0, 0x3F80, 0, 0, 38},     {0, 0, 0x3F80, 0, 0, 39},     {0, 0, 0x3F80, 0, 0, 40},
    {0, 0, 0x3F80, 0, 0, 41},     {0, 0, 0x3F80, 0, 0, 42},     {1, 0, 0x3F80, 0, 0, 43},
    {1, 0, 0x3F80, 0, 0, 44},     {1, 0, 0x3F80, 0, 0, 45},     {1, 0, 0x3F80, 0, 0, 46},
    {1, 0, 0x3F80, 0, 0, 47},     {1, 0, 0x3F80, 0, 0, 48},     {0, 0, 0, 0, 0x1C, 49},
    {0, 0, 0, 0, 0x1D, 50},       {0, 0, 0, 0, 0x1E, 51},       {0, 0, 0, 0, 0x1F, 52},
    {0, 0, 0, 0, 0x20, 53},       {0, 0, 0, 0, 0x58, 54},       {0, 0, 0, 0, 0x21, 55},
    {0, 0, 0, 2, 0, 56},          {0, 0, 0, 0, 0x57, 57},       {0, 0, 0, 0, 0x5B, 58},
    {0, 0, 0, 0, 0x5C, 59},       {0, 0, 0, 0, 0x59, 60},       {0, 0, 0, 0, 0x5A, 61},
    {0, 0, 0, 0, 0x5D, 62},       {7, 0, 0, 0, 0, 63},          {1, 0, 0x20000, 0, 0, 64},
    {2, 0, 0x20000, 0, 0, 65},    {4, 0, 0x20000, 0, 0, 66},    {7, 0, 0x20000, 0, 0, 67},
    {0, 0, 0, 0, 0x62, 68},       {0, 0, 0, 0, 0x63, 69},       {0, 0, 0, 0, 0x65, 70},
    {0, 0, 0, 0, 0x66, 71},       {0, 0, 0, 0, 0x67, 72},       {0, 0, 0, 0, 0x68, 73},
    {0, 0, 0, 0, 0x69, 74},       {0, 0, 0, 0, 0x6A, 75},       {0, 0, 0, 0, 0x6B, 76},
    {0, 0, 0, 0, 0x6C, 77},       {0, 0, 0, 0, 0x6D, 78},       {0, 0, 0, 0, 0x6E, 79},
    {0, 0, 0, 0, 0x70, 80},       {0, 0, 0, 0, 0x72, 81},       {0, 0, 0, 0, 0x73, 82},
    {0, 0, 0, 0, 0x75, 83},       {0, 0, 0, 0, 0x76, 87},       {0, 0, 0, 0, 0x77, 88},
    {0, 0, 0, 0, 0x78, 89},       {0, 0, 0, 0, 0x79, 90},       {0, 0, 0, 0, 0x7A, 91},
    {0, 0, 0, 0, 0x7B, 92},       {0, 0, 0, 0, 0x7C, 93},       {0, 0, 0, 0, 0x7D, 94},
    {0, 0, 0, 0, 0x7E, 95},       {0, 0, 0, 0, 0x81, 96},       {0, 0, 0, 0, 0x82, 97},
    {0, 0, 0, 0, 0x83, 98},       {0, 0, 0, 0, 0x84, 99},
};
// 89 rows and the 11 products without a kind make up products 0 to 99. Row numbers must also stay
// below 128 to fit the int8_t index.
static_assert(sizeof(s_storeKinds) / sizeof(s_storeKinds[0]) == 89);

// Each product's row of s_storeKinds, or -1 (20-26, 30 and 84-86 have none
// and can never be added).
struct StoreKindIndex {
    int8_t row[CONST_STORE_ROWS];
    constexpr StoreKindIndex() : row() {
        // Every entry is set to -1 first, because 0 is a valid row and could not mark a product
        // without a kind.
        for (uint32_t p = 0; p < CONST_STORE_ROWS; ++p)
            row[p] = -1;
        for (uint32_t k = 0; k < sizeof(s_storeKinds) / sizeof(s_storeKinds[0]); ++k)
            row[s_storeKinds[k].product] = (int8_t)k;
    }
};
// Built at compile time, so a product number in the kind table beyond the array would stop the
// build.
constexpr StoreKindIndex s_storeKindIndex;

// The products of each chapter group (bits 1-4 of a group mask).
struct StoreGroup {
    // The mask bit that selects this group in StoreCartHasChapter.
    uint32_t bit;
    // Bounds the loop over products. The unused slots hold 0, which is a real product number, so
    // they must not be read.
    uint32_t count;
    uint32_t products[10];
};
// These lists are separate from the kind table's chapter bits: a product stands for a chapter in
// the cart only if it is listed here. A product may be in several groups; 67 is in all four, so
// holding it satisfies a question about any chapter.
const StoreGroup s_storeGroups[] = {
    {STORE_GROUP_CHAPTER1, 10, {31, 32, 33, 34, 35, 36, 63, 18, 64, 67}},
    {STORE_GROUP_CHAPTER2, 9, {7, 8, 9, 10, 11, 12, 63, 65, 67}},
    {STORE_GROUP_CHAPTER3, 4, {14, 63, 66, 67}},
    {STORE_GROUP_CHAPTER4, 6, {17, 18, 64, 65, 66, 67}},
};

// Each pass clears the lowest set bit, so 0b1011 takes three passes and gives 3.
uint32_t StoreBitCount(uint64_t bits) {
    uint32_t count = 0;
    for (; bits; bits &= bits - 1)
        ++count;
    return count;
}

// What one allowance or status question reads, gathered once.
struct StoreRuleInputs {
    const StoreCart* cart;
    uint32_t product;
    uint32_t n;      // the product's own count as the question takes it
    uint64_t access;  // A: the access bits AND 0x3F
    uint64_t features;  // F

    // C(q): the cart's count of q; the product's own count is n (with
    // withCart 0 the question is about the count the cart may hold, so its
    // present count must not limit itself).
    uint32_t C(uint32_t q) const { return q == product ? n : StoreCartGetCount(cart, q); }
    uint32_t V(uint32_t id) const { return IStoreHooks().productValue(id); }
    bool Has(uint32_t mask) const { return StoreCartHasChapter(cart, mask) != 0; }
    bool Held(uint32_t q) const { return StoreCartIndexOf(cart, q) != STORE_CART_NOT_FOUND; }
    // "Needs a chapter": no chapter owned and none in the cart.
    bool LacksChapter() const { return !access && !Has(STORE_GROUP_ANY); }
};

// With withCart 0 the product's own count is taken as 0, and C() then reports 0 for it as well.
// Owned values are not copied here; V() asks the hooks at each use.
StoreRuleInputs StoreRuleRead(const StoreCart* cart, uint32_t product, uint32_t withCart) {
    StoreRuleInputs in;
    in.cart = cart;
    in.product = product;
    in.n = withCart ? StoreCartGetCount(cart, product) : 0;
    // Higher access bits are dropped so that they cannot pass for an owned chapter in the tests
    // for any access.
    in.access = IStoreHooks().accessMask() & 0x3F;
    in.features = IStoreHooks().featureMask();
    return in;
}

// A part of a bundle, or a bundle: its owned value id and its product.
struct StorePart {
    uint32_t valueId;
    uint32_t product;
};

// Free means neither owned nor in the cart; either one is enough to take the part.
bool StorePartFree(const StoreRuleInputs& in, StorePart part) {
    return !in.V(part.valueId) && !in.C(part.product);
}

// The counted, bundled and single products, by their value id.
uint32_t StoreValueRule(const StoreRuleInputs& in, uint32_t valueId, uint32_t max) {
    // Value id 0 means that the product has no owned value, so the hooks are not asked.
    const uint32_t v = valueId ? in.V(valueId) : 0;
    const uint32_t n = in.n;
    // Neither owned nor held; returned as a count it becomes 1 or 0.
    const bool single = !v && !n;
    // Product 54 in the cart stands in for the missing access in the rules for 49 to 53 and 55.
    const bool held54 = in.Held(54);
    const uint32_t open = max > n ? max - n : 0;
    // Parts excluded by their bundle, and bundles that need a free part.
    auto part = [&](StorePart bundle) -> uint32_t {
        if (!single || in.LacksChapter())
            return 0;
        return StorePartFree(in, bundle) ? 1 : 0;
    };
    // One taken part already closes such a bundle: with 71 owned, 73 gives 0.
    auto bundleNeedsBothFree = [&](StorePart a, StorePart b) -> uint32_t {
        if (!single || in.LacksChapter())
            return 0;
        return StorePartFree(in, a) && StorePartFree(in, b) ? 1 : 0;
    };
    // The 68-79 and 96-98 families are also excluded by product 99.
    auto excluded99 = [&]() { return in.V(0x84) || in.C(99); };
    // A part closes when its own bundle is taken, and also when 99 is.
    auto partOf99Family = [&](StorePart bundle) -> uint32_t {
        if (!single || in.LacksChapter() || excluded99())
            return 0;
        return StorePartFree(in, bundle) ? 1 : 0;
    };
    // The bundle stays open until both parts are taken. With 69 owned and 68 free, 70 still gives
    // 1; with 68 in the cart as well it gives 0.
    auto bundleNeedsOneFree = [&](StorePart a, StorePart b) -> uint32_t {
        if (!single || in.LacksChapter() || excluded99())
            return 0;
        return StorePartFree(in, a) || StorePartFree(in, b) ? 1 : 0;
    };
    // The owned value is tested first, so it closes the pack even where the access bit is present.
    // The access bit then opens it without looking at the cart; failing that, the chapter's group
    // or product 54 must be in the cart.
    auto pvpPack = [&](uint32_t ownedValue, uint64_t accessBit, uint32_t group) -> uint32_t {
        if (in.V(ownedValue))
            return 0;
        if (in.access & accessBit)
            return single;
        if (!in.Has(group) && !held54)
            return 0;
        return single;
    };
    switch (valueId) {
    case 0x01: {
        if (in.LacksChapter())
            return 0;
        // t is the number of owned chapters beyond the first, the fourth being read from the
        // features. It is signed because it starts at -1 when the only chapter is in the cart;
        // that becomes 0.
        int64_t t = (int64_t)StoreBitCount(in.features & STORE_FEATURE_CHAPTER4) +
                    StoreBitCount(in.access & 7) - 1;
        if (t < 0)
            t = 0;
        // Each further chapter forgives two of the owned value. With chapters 1 and 2 owned and v
        // = 5, t = 1 and x = 3.
        int64_t x = (int64_t)v - 2 * t;
        if (x < 0)
            x = 0;
        // With x = 3 and a maximum of 26, 22 held gives 25 and passes, while 23 held reaches 26
        // and gives 0. When it passes, the result is 26 - 3 = 23 whatever n is.
        if (x + n >= max)
            return 0;
        return (uint32_t)(max - x);
    }
    case 0x0F:
    case 0x11:
    case 0x12:
        return single;
    // Any one of these three owned values closes 0x1C; otherwise it shares the access test of
    // 0x21.
    case 0x1C:
        if (in.V(0x0F) || in.V(0x11) || in.V(0x12))
            return 0;
        [[fallthrough]];
    case 0x21:
        if (!in.access && !in.Has(STORE_GROUP_ANY) && !held54)
            return 0;
        return single;
    case 0x1D:
        return pvpPack(0x0F, 0x08, STORE_GROUP_CHAPTER1);
    case 0x1E:
        return pvpPack(0x11, 0x10, STORE_GROUP_CHAPTER2);
    case 0x1F:
        return pvpPack(0x12, 0x20, STORE_GROUP_CHAPTER3);
    case 0x20:
        // The shift binds before the AND, so this reads feature bit 32.
        if (!(in.features >> 32 & 1) && !in.Has(STORE_GROUP_CHAPTER4) && !held54)
            return 0;
        return single;
    // Closes only when all four are covered: one value of each pair, and 0x20. Owning 0x0F, 0x1E
    // and 0x12 without 0x20 leaves it open.
    case 0x58:
        if ((in.V(0x0F) || in.V(0x1D)) && (in.V(0x11) || in.V(0x1E)) && (in.V(0x12) || in.V(0x1F)) &&
            in.V(0x20))
            return 0;
        return single;
    case 0x59:
    case 0x5A:
    case 0x5B:
    case 0x5C:
    case 0x5D:
        // The sum is taken in 64 bits so that a large owned value cannot wrap past the limit.
        // Passing the test also proves v < max, which the subtraction below relies on.
        if (in.LacksChapter() || (uint64_t)v + n >= max)
            return 0;
        return max - v;
    case 0x62:
    case 0x63:
        return partOf99Family({0x65, 70});
    case 0x65:
        return bundleNeedsOneFree({0x63, 69}, {0x62, 68});
    case 0x66:
    case 0x67:
        return part({0x68, 73});
    case 0x68:
        return bundleNeedsBothFree({0x66, 71}, {0x67, 72});
    case 0x69:
    case 0x6A:
        return part({0x6B, 76});
    case 0x6B:
        return bundleNeedsBothFree({0x69, 74}, {0x6A, 75});
    case 0x6C:
    case 0x6D:
        return partOf99Family({0x6E, 79});
    case 0x6E:
        return bundleNeedsOneFree({0x6C, 77}, {0x6D, 78});
    case 0x70:
    case 0x72:
    case 0x73:
        return part({0x75, 83});
    case 0x75: {
        if (!single || in.LacksChapter())
            return 0;
        // Counts the parts that are owned or in the cart. The bundle needs at least two of the
        // three free, so 80 owned with 81 in the cart gives 2 and closes it.
        const uint32_t taken = !StorePartFree(in, {0x70, 80}) + !StorePartFree(in, {0x72, 81}) +
                               !StorePartFree(in, {0x73, 82});
        return taken < 2 ? 1 : 0;
    }
    case 0x76:
    case 0x77: {
        if (in.LacksChapter() || in.V(0x78) || in.C(89))
            return 0;
        // 87 and 88 draw on one total in which an 88 weighs as much as three 87s, owned and held
        // together. Two 88 in the cart make s = 6.
        const uint64_t s = (uint64_t)in.V(0x76) + in.C(87) + 3 * ((uint64_t)in.V(0x77) + in.C(88));
        if (valueId == 0x76)
            return s > 8 || s >= max ? 0 : (uint32_t)(max - s);
        // Gives how many 88 fit while the total stays within 8: two up to s = 2, one up to s = 5,
        // then none.
        return s > 5 ? 0 : s > 2 ? 1 : 2;
    }
    case 0x78:
        if (in.LacksChapter())
            return 0;
        // 89 needs 87, 88 and itself to be untouched, both on the account and in the cart.
        return !in.V(0x76) && !in.C(87) && !in.V(0x77) && !in.C(88) && !in.V(0x78) && !in.C(89) ? 1 : 0;
    case 0x79:
    case 0x7A:
        return part({0x7B, 92});
    case 0x7B:
        return bundleNeedsBothFree({0x7A, 91}, {0x79, 90});
    case 0x7C:
    case 0x7D:
        return part({0x7E, 95});
    case 0x7E:
        return bundleNeedsBothFree({0x7C, 93}, {0x7D, 94});
    case 0x81:
    case 0x82:
        // Besides 99, the bundle 98 excludes its parts 96 and 97.
        if (!single || in.LacksChapter() || excluded99() || in.V(0x83) || in.C(98))
            return 0;
        return 1;
    case 0x83:
        return bundleNeedsOneFree({0x81, 96}, {0x82, 97});
    case 0x84: {
        if (!single || in.LacksChapter())
            return 0;
        // Any of these nine in the cart closes 99, whatever the account owns.
        for (uint32_t q : {69u, 68u, 77u, 78u, 96u, 97u, 98u, 79u, 70u})
            if (in.Held(q))
                return 0;
        // Owned singles weigh 1 and owned bundles 2, and up to 5 is accepted. 0x83, 0x6E and 0x62
        // make 2 + 2 + 1 = 5 and pass; with 0x65 in place of 0x62 the sum is 6 and gives 0.
        const uint32_t u = (in.V(0x63) != 0) + (in.V(0x62) != 0) + (in.V(0x6C) != 0) +
                           (in.V(0x6D) != 0) + (in.V(0x81) != 0) + (in.V(0x82) != 0) +
                           2 * ((in.V(0x83) != 0) + (in.V(0x6E) != 0) + (in.V(0x65) != 0));
        return u > 5 ? 0 : 1;
    }
    // Products without an owned value end here, limited only by their maximum and their present
    // count.
    default:
        return open;
    }
}

// Runs the tests in order and the first that applies decides. The order carries meaning: several
// ranges return before the feature tests, so moving a block changes which owned features can close
// a product.
uint32_t StoreAllowance(const StoreRuleInputs& in) {
    const uint32_t p = in.product;
    const int8_t kindRow = s_storeKindIndex.row[p];
    if (kindRow < 0)
        return 0;
    const StoreKind& k = s_storeKinds[kindRow];
    const uint32_t max = ConstStoreGet(p)->maxCount;
    // Stops at 0 when the cart holds the maximum or more, where a plain subtraction would wrap.
    const uint32_t open = max > in.n ? max - in.n : 0;
    const uint64_t a = in.access;
    // Chapter 1-3 bundles.
    if (p == 63 || p == 67) {
        // A bundle may still be bought with one of the three chapters owned, but not with two.
        if (StoreBitCount(a & 7) >= 2)
            return 0;
        // 63 and 67 are in these groups themselves, so holding either one also closes both.
        if (in.Has(STORE_GROUP_CHAPTER1) || in.Has(STORE_GROUP_CHAPTER2) || in.Has(STORE_GROUP_CHAPTER3))
            return 0;
        return open;
    }
    // An edition of a chapter that the cart already holds.
    if ((k.chapters & 1 && in.Has(STORE_GROUP_CHAPTER1)) || (k.chapters & 2 && in.Has(STORE_GROUP_CHAPTER2)) ||
        (k.chapters & 4 && in.Has(STORE_GROUP_CHAPTER3)))
        return 0;
    // Chapter bits 0-2 line up with access bits 0-2, so an overlap means that a chapter the
    // product grants is already owned.
    if (k.chapters & a)
        return 0;
    // Returns ahead of the feature test, so features already owned do not close 31 to 36.
    if (p >= 31 && p <= 36)
        return open;
    // Needs owned access and no product of any of the four chapter groups in the cart; 0x1E is the
    // mask of all four.
    if (p == 57)
        return !a || in.Has(0x1E) || in.V(0x57) ? 0 : open;
    if (p >= 64 && p <= 66) {
        const uint32_t group = p == 64 ? STORE_GROUP_CHAPTER1 : p == 65 ? STORE_GROUP_CHAPTER2 : STORE_GROUP_CHAPTER3;
        return in.C(17) || in.Has(group) || in.V(k.valueId) ? 0 : open;
    }
    // One shared bit is enough to close the product. Feature bit 17 on the account closes 17, for
    // example.
    if ((k.featureLow & (uint32_t)in.features & STORE_FEATURE_OWNED_LOW) ||
        (k.featureHigh & (uint32_t)(in.features >> 32) & 3))
        return 0;
    // Product 56 and the fourth chapter.
    if (!(k.featureLow & STORE_FEATURE_CHAPTER4)) {
        // Applies to 56, the one kind with this high bit: chapter 1, 2 or 3 must be owned or in
        // the cart. 0x0E is the mask of those three groups.
        if (k.featureHigh & 2 && !(a & 7) && !in.Has(0x0E))
            return 0;
    } else if (k.chapters & 1) {
        if ((in.C(17) || in.Has(STORE_GROUP_CHAPTER1)) && p != 64)
            return 0;
    } else if (k.chapters & 2) {
        if ((in.C(17) || in.Has(STORE_GROUP_CHAPTER2)) && p != 65)
            return 0;
    } else if (k.chapters & 4) {
        if ((in.C(17) || in.Has(STORE_GROUP_CHAPTER3)) && p != 66)
            return 0;
    } else {
        // Product 17 gets here. Each of these five also grants the fourth chapter, so one in the
        // cart rules it out.
        for (uint32_t q : {18u, 64u, 65u, 66u, 67u})
            if (in.Held(q))
                return 0;
        // The fourth chapter alone is not enough; one of the first three must be owned or in the
        // cart.
        if (!(a & 7) && !in.Has(0x0E))
            return 0;
    }
    if (k.featureLow & STORE_FEATURE_PVP) {
        // 37 to 42 grant no chapter and need chapter 1 to be owned; having it in the cart does not
        // do. IStoreCartGetRuleStatus names that case separately.
        if (!k.chapters)
            return a & 1 ? open : 0;
        return in.C(18) ? 0 : open;
    }
    return StoreValueRule(in, k.valueId, max);
}

}  // namespace

// Tests presence in the cart only, not what the account owns. Several bits ask whether any of
// their groups is present, and bits that name no group are ignored.
uint32_t StoreCartHasChapter(const StoreCart* cart, uint32_t groupMask) {
    for (const StoreGroup& group : s_storeGroups) {
        if (!(groupMask & group.bit))
            continue;
        for (uint32_t i = 0; i < group.count; ++i)
            if (StoreCartIndexOf(cart, group.products[i]) != STORE_CART_NOT_FOUND)
                return 1;
    }
    return 0;
}

// The product indexes the kind index directly, so it must be below CONST_STORE_ROWS. With withCart
// 1, a nonzero answer means that one more may be added.
uint32_t StoreCartGetAllowance(const StoreCart* cart, uint32_t product, uint32_t withCart) {
    ASSERT(product < CONST_STORE_ROWS);
    return StoreAllowance(StoreRuleRead(cart, product, withCart));
}

// Asks the allowance first, and only for a closed product looks for a missing prerequisite.
// STORE_STATUS_NONE covers the other reasons, such as a reached limit or an excluding product. The
// prerequisites repeat those in the allowance rules, so a change to one needs the matching change
// in the other.
uint32_t IStoreCartGetRuleStatus(const StoreCart* cart, uint32_t product) {
    ASSERT(product < CONST_STORE_ROWS);
    const StoreRuleInputs in = StoreRuleRead(cart, product, 1);
    if (StoreAllowance(in))
        return STORE_STATUS_ADDABLE;
    const uint64_t a = in.access;
    const bool held54 = in.Held(54);
    const uint32_t p = product;
    // The AND binds first, then the OR, then the conditional: an owned chapter or one in the cart
    // means that the prerequisite is not what closes the product.
    if (p == 17 || p == 56)
        return a & 7 || in.Has(0x0E) ? STORE_STATUS_NONE : STORE_STATUS_NEEDS_CHAPTER;
    if (p == 57)
        return a & 7 || in.Has(0x1E) ? STORE_STATUS_NONE : STORE_STATUS_NEEDS_CHAPTER;
    if (p == 19 || (p >= 58 && p <= 62) || (p >= 68 && p <= 83) || p == 87 || p >= 90)
        return a || in.Has(STORE_GROUP_ANY) ? STORE_STATUS_NONE : STORE_STATUS_NEEDS_CHAPTER;
    if (p == 49 || p == 55)
        return a || in.Has(STORE_GROUP_ANY) || held54 ? STORE_STATUS_NONE : STORE_STATUS_NEEDS_ACCESS;
    // 50, 51 and 52 each look at their own access bit and chapter group, the same pairs that
    // pvpPack uses.
    if (p == 50)
        return a & 0x08 || in.Has(STORE_GROUP_CHAPTER1) || held54 ? STORE_STATUS_NONE : STORE_STATUS_NEEDS_ACCESS;
    if (p == 51)
        return a & 0x10 || in.Has(STORE_GROUP_CHAPTER2) || held54 ? STORE_STATUS_NONE : STORE_STATUS_NEEDS_ACCESS;
    if (p == 52)
        return a & 0x20 || in.Has(STORE_GROUP_CHAPTER3) || held54 ? STORE_STATUS_NONE : STORE_STATUS_NEEDS_ACCESS;
    if (p == 53)
        return in.features >> 32 & 1 || in.Has(STORE_GROUP_CHAPTER4) || held54 ? STORE_STATUS_NONE
                                                                              : STORE_STATUS_NEEDS_ACCESS;
    if (p >= 37 && p <= 42)
        return a & 1 ? STORE_STATUS_NONE : STORE_STATUS_NEEDS_CHAPTER1;
    return STORE_STATUS_NONE;
}

// The full-cart test comes before the rules, so a full cart hides every other status, including
// that of a product without a kind.
uint32_t StoreCartGetStatus(const StoreCart* cart, uint32_t product) {
    ASSERT(product < CONST_STORE_ROWS);
    // Counts units, not entries, in 64 bits so that the sum cannot wrap. 120 of one product and 8
    // of another fill the cart; 120 and 7 do not.
    uint64_t units = 0;
    for (const StoreCartEntry* e = StoreCartBegin(cart); e != StoreCartEnd(cart); ++e)
        units += e->count;
    if (cart->entries.Count() && units >= STORE_CART_FULL_UNITS)
        return STORE_STATUS_CART_FULL;
    return IStoreCartGetRuleStatus(cart, product);
}

// Chapter products may depend on the selection and the cart; the others depend on the promotion
// flags alone, and withCart makes no difference to them.
uint32_t StoreCartIsPromoted(const StoreCart* cart, uint32_t product, uint32_t withCart) {
    ASSERT(product < CONST_STORE_ROWS);
    const uint32_t flags = cart->promoFlags;
    bool chapter = false;
    for (uint32_t c : s_storeChapterProducts)
        chapter |= c == product;
    if (chapter) {
        // Tested before the chapter flag, so it promotes all chapter products whatever is
        // selected.
        if (flags & STORE_PROMO_ALL_CHAPTERS)
            return 1;
        if (!(flags & STORE_PROMO_CHAPTER))
            return 0;
        if (!withCart)
            return 1;
        const uint32_t selection = cart->chapterSelection;
        // With discount 2 the selected chapter is itself the promoted one, or each of them while
        // none is selected. With other discounts the selected chapter is the one that is not
        // promoted.
        if (cart->discount == 2)
            return selection == product || selection == STORE_NO_PRODUCT ? 1 : 0;
        if (selection == product)
            return 0;
        // Only the first held chapter product in table order, leaving out the selected one, is
        // promoted. With 7 selected and 7 and 9 held, 9 gives 1.
        for (uint32_t c : s_storeChapterProducts) {
            if (c == selection)
                continue;
            if (StoreCartIndexOf(cart, c) != STORE_CART_NOT_FOUND)
                return c == product ? 1 : 0;
        }
        // No other chapter product is held, so any but the selected one would be promoted if
        // added. Without a selection there is nothing to pair it with.
        return selection != STORE_NO_PRODUCT ? 1 : 0;
    }
    switch (product) {
    case 17:
    case 63:
        return flags & STORE_PROMO_ALL_CHAPTERS ? 1 : 0;
    case 19:
        return flags & STORE_PROMO_SERVICES ? 1 : 0;
    case 49:
    case 50:
    case 51:
    case 52:
    case 53:
    case 87:
        return flags & STORE_PROMO_PVP_PACKS ? 1 : 0;
    case 61:
        // 61 has a flag of its own and also follows the one for 19.
        return flags & (STORE_PROMO_61 | STORE_PROMO_SERVICES) ? 1 : 0;
    case 70:
    case 79:
    case 98:
        return flags & STORE_PROMO_BUNDLES ? 1 : 0;
    default:
        return 0;
    }
}
