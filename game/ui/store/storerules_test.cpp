/*
 * Checks the purchase rules with hand-picked accounts and carts whose answers are written out
 * beside them. A fake store supplies the access bits, feature bits and owned values that the rules
 * read, so it has to be installed before the first question and filled in before each one. The
 * first test runs a table in which a row gives the account, the cart, one question and the
 * expected answer. The second fills a cart to its limit and asks for the status of every product,
 * to show that the limit is decided before the rules.
 */
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "game/ui/store/store_int.h"
#include "game/ui/store/storecart.h"
#include "testsupport/fakestore.h"
#include "testsupport/vh_test.h"

namespace {

// The 0 or 1 at the end is the withCart argument of the call. Status and group questions have no
// such argument.
enum StoreRulesAsk { ASK_ALLOWANCE0, ASK_ALLOWANCE1, ASK_STATUS, ASK_PROMOTED0, ASK_PROMOTED1, ASK_GROUP };

// Rows are filled by position, so a new field must go at the end with a default, or every row
// below has to change.
struct StoreRulesCase {
    const char* name;
    uint64_t access;
    uint64_t features;
    // Maps an owned value id, not a product number, to the amount owned: {0x63, 1} is what makes
    // product 69 owned.
    std::map<uint32_t, uint32_t> values;
    std::vector<std::pair<uint32_t, uint32_t>> cart;  // product, count
    StoreRulesAsk ask;
    uint32_t product;  // or the group mask of ASK_GROUP
    uint32_t want;
    // These last three matter to the promotion questions only, so the other rows stop after the
    // expected answer.
    uint32_t promo = 0;
    uint32_t discount = 0;
    // The default cannot be 0, because that is a real product and would count as selected.
    uint32_t selection = STORE_NO_PRODUCT;
};

// The rules' edge cases, one row each: what the account owns, what the cart
// holds, the question and its answer.
TEST(StoreRulesTest, EdgeCases) {
    // Written as a 64-bit literal because shifting a plain int by 32 is undefined. It is the
    // feature bit that opens product 53.
    const uint64_t F32 = 1ull << 32;
    // Rows that lie on either side of a limit come together, so a limit moved by one fails one of
    // them. The fourth-chapter row for 19 counts one chapter from the features and one from the
    // access bits, giving t = 1, x = 5 - 2 = 3 and 26 - 3 = 23. For 87 with two 88 held the shared
    // total is 6, and the expected 2 is what is left of its maximum of 8.
    const StoreRulesCase cases[] = {
        // Chapter bundles 63 and 67: two chapters owned, or an edition of a
        // chapter in the cart, exclude them.
        {"63, chapters 1 and 2 owned", 0b011, 0, {}, {}, ASK_ALLOWANCE1, 63, 0},
        {"67, chapters 1 and 2 owned", 0b011, 0, {}, {}, ASK_ALLOWANCE1, 67, 0},
        {"63, chapter 1 owned", 0b001, 0, {}, {}, ASK_ALLOWANCE1, 63, 1},
        {"63, chapter 1 owned, 8 in the cart", 0b001, 0, {}, {{8, 1}}, ASK_ALLOWANCE1, 63, 0},
        {"67, chapter 1 owned, 8 in the cart", 0b001, 0, {}, {{8, 1}}, ASK_ALLOWANCE1, 67, 0},
        {"67, chapter 1 owned, 14 in the cart", 0b001, 0, {}, {{14, 1}}, ASK_ALLOWANCE1, 67, 0},
        // Editions and owned chapters.
        {"9, 8 in the cart", 0, 0, {}, {{8, 1}}, ASK_ALLOWANCE1, 9, 0},
        {"9, chapter 2 owned", 0b010, 0, {}, {}, ASK_ALLOWANCE1, 9, 0},
        {"9, chapter 1 owned", 0b001, 0, {}, {}, ASK_ALLOWANCE1, 9, 1},
        {"9 status, chapter 2 owned", 0b010, 0, {}, {}, ASK_STATUS, 9, STORE_STATUS_NONE},
        {"20 has no kind", 0b111, 0, {}, {}, ASK_ALLOWANCE0, 20, 0},
        {"85 has no kind", 0b111, 0, {}, {}, ASK_STATUS, 85, STORE_STATUS_NONE},
        // Counted service 19 (maximum 26): t = 1, x = 3.
        {"19, A 011, V 5", 0b011, 0, {{0x01, 5}}, {}, ASK_ALLOWANCE0, 19, 23},
        {"19, A 011, V 5, 22 held", 0b011, 0, {{0x01, 5}}, {{19, 22}}, ASK_ALLOWANCE1, 19, 23},
        {"19, A 011, V 5, 23 held", 0b011, 0, {{0x01, 5}}, {{19, 23}}, ASK_ALLOWANCE1, 19, 0},
        {"19, fourth chapter counts", 0b001, 0x20000, {{0x01, 5}}, {}, ASK_ALLOWANCE0, 19, 23},
        {"19, no chapter", 0, 0, {}, {}, ASK_STATUS, 19, STORE_STATUS_NEEDS_CHAPTER},
        {"19, chapter in the cart", 0, 0, {}, {{7, 1}}, ASK_ALLOWANCE0, 19, 26},
        // 87 and 88 share their counts.
        {"88, s = 3", 1, 0, {{0x77, 1}}, {}, ASK_ALLOWANCE1, 88, 1},
        {"88, s = 6", 1, 0, {{0x77, 2}}, {}, ASK_ALLOWANCE1, 88, 0},
        {"88, s = 0", 1, 0, {}, {}, ASK_ALLOWANCE1, 88, 2},
        {"88, 89 in the cart", 1, 0, {}, {{89, 1}}, ASK_ALLOWANCE1, 88, 0},
        {"87, 2 x 88 held", 1, 0, {}, {{88, 2}}, ASK_ALLOWANCE1, 87, 2},
        {"89, 87 owned", 1, 0, {{0x76, 1}}, {}, ASK_ALLOWANCE1, 89, 0},
        // Bundles: 70 while one part is free, 73 only while both are.
        {"70, 69 owned, 68 free", 1, 0, {{0x63, 1}}, {}, ASK_ALLOWANCE1, 70, 1},
        {"70, 69 owned, 68 in the cart", 1, 0, {{0x63, 1}}, {{68, 1}}, ASK_ALLOWANCE1, 70, 0},
        {"70, 99 owned", 1, 0, {{0x84, 1}}, {}, ASK_ALLOWANCE1, 70, 0},
        {"68, 70 in the cart", 1, 0, {}, {{70, 1}}, ASK_ALLOWANCE1, 68, 0},
        {"73, 71 owned", 1, 0, {{0x66, 1}}, {}, ASK_ALLOWANCE1, 73, 0},
        {"73, parts free", 1, 0, {}, {}, ASK_ALLOWANCE1, 73, 1},
        {"71, 99 owned (not its family)", 1, 0, {{0x84, 1}}, {}, ASK_ALLOWANCE1, 71, 1},
        {"83, two parts taken", 1, 0, {{0x70, 1}}, {{81, 1}}, ASK_ALLOWANCE1, 83, 0},
        {"83, one part taken", 1, 0, {{0x70, 1}}, {}, ASK_ALLOWANCE1, 83, 1},
        {"99, u = 6", 1, 0, {{0x83, 1}, {0x6E, 1}, {0x65, 1}}, {}, ASK_ALLOWANCE1, 99, 0},
        {"99, u = 5", 1, 0, {{0x83, 1}, {0x6E, 1}, {0x62, 1}}, {}, ASK_ALLOWANCE1, 99, 1},
        // A full cart (128 units) reports 5 for every product.
        {"full cart, 0", 1, 0, {}, {{58, 120}, {59, 8}}, ASK_STATUS, 0, STORE_STATUS_CART_FULL},
        {"full cart, 58", 1, 0, {}, {{58, 120}, {59, 8}}, ASK_STATUS, 58, STORE_STATUS_CART_FULL},
        {"full cart, 99", 1, 0, {}, {{58, 120}, {59, 8}}, ASK_STATUS, 99, STORE_STATUS_CART_FULL},
        {"127 units", 1, 0, {}, {{58, 120}, {59, 7}}, ASK_STATUS, 58, STORE_STATUS_ADDABLE},
        // 53 in the cart: 54 stands in for the access.
        {"53 with 54", 0, 0, {}, {{53, 1}, {54, 1}}, ASK_STATUS, 53, STORE_STATUS_NONE},
        {"53 without 54", 0, 0, {}, {{53, 1}}, ASK_STATUS, 53, STORE_STATUS_NEEDS_ACCESS},
        {"53, F bit 32", 0, F32, {}, {{53, 1}}, ASK_STATUS, 53, STORE_STATUS_NONE},
        {"53, F bit 32, not held", 0, F32, {}, {}, ASK_STATUS, 53, STORE_STATUS_ADDABLE},
        {"37, chapter 1 missing", 0b010, 0, {}, {}, ASK_STATUS, 37, STORE_STATUS_NEEDS_CHAPTER1},
        {"37, chapter 1 owned", 0b001, 0, {}, {}, ASK_ALLOWANCE1, 37, 1},
        {"50, PvP access 1", 0b001000, 0, {}, {}, ASK_ALLOWANCE1, 50, 1},
        {"50, nothing", 0b010, 0, {}, {}, ASK_STATUS, 50, STORE_STATUS_NEEDS_ACCESS},
        {"57, chapter owned", 0b100, 0, {}, {}, ASK_ALLOWANCE1, 57, 1},
        {"57, none", 0, 0, {}, {}, ASK_STATUS, 57, STORE_STATUS_NEEDS_CHAPTER},
        {"17, 64 in the cart", 0b001, 0, {}, {{64, 1}}, ASK_ALLOWANCE1, 17, 0},
        {"17, chapter owned", 0b001, 0, {}, {}, ASK_ALLOWANCE1, 17, 1},
        {"17, fourth chapter owned", 0b001, 0x20000, {}, {}, ASK_ALLOWANCE1, 17, 0},
        {"56, no chapter", 0, 0, {}, {}, ASK_STATUS, 56, STORE_STATUS_NEEDS_CHAPTER},
        {"64, 17 in the cart", 0, 0, {}, {{17, 1}}, ASK_ALLOWANCE1, 64, 0},
        {"44, 18 in the cart", 0, 0, {}, {{18, 1}}, ASK_ALLOWANCE1, 44, 0},
        // Only bits 0-5 of the access mask count.
        {"37, access bit 6 only", 0x40, 0, {}, {}, ASK_STATUS, 37, STORE_STATUS_NEEDS_CHAPTER1},
        // Chapter groups.
        {"group 0x10 by 18", 0, 0, {}, {{18, 1}}, ASK_GROUP, STORE_GROUP_CHAPTER4, 1},
        {"group 0x08 by 63", 0, 0, {}, {{63, 1}}, ASK_GROUP, STORE_GROUP_CHAPTER3, 1},
        {"group 0x04, 14 held", 0, 0, {}, {{14, 1}}, ASK_GROUP, STORE_GROUP_CHAPTER2, 0},
        {"bit 0 names no group", 0, 0, {}, {{31, 1}}, ASK_GROUP, 0x01, 0},
        {"all groups", 0, 0, {}, {{66, 1}}, ASK_GROUP, STORE_GROUP_ANY, 1},
        // Promotions: the chapter rule under flag 0x4.
        {"promoted 9", 0, 0, {}, {{7, 1}, {9, 1}}, ASK_PROMOTED1, 9, 1, 0x4, 0, 7},
        {"promoted 7", 0, 0, {}, {{7, 1}, {9, 1}}, ASK_PROMOTED1, 7, 0, 0x4, 0, 7},
        {"promoted 7, discount 2", 0, 0, {}, {{7, 1}, {9, 1}}, ASK_PROMOTED1, 7, 1, 0x4, 2, 7},
        {"promoted 9, discount 2", 0, 0, {}, {{7, 1}, {9, 1}}, ASK_PROMOTED1, 9, 0, 0x4, 2, 7},
        {"promoted 9 alone", 0, 0, {}, {{7, 1}}, ASK_PROMOTED1, 9, 1, 0x4, 0, 7},
        {"promoted nothing held", 0, 0, {}, {}, ASK_PROMOTED1, 9, 0, 0x4, 0, STORE_NO_PRODUCT},
        {"promoted without cart", 0, 0, {}, {}, ASK_PROMOTED0, 9, 1, 0x4},
        {"promoted, no flag", 0, 0, {}, {}, ASK_PROMOTED0, 9, 0, 0x8},
        {"all chapters", 0, 0, {}, {}, ASK_PROMOTED1, 14, 1, 0x10, 0, 7},
        {"63 by 0x10", 0, 0, {}, {}, ASK_PROMOTED0, 63, 1, 0x10},
        {"61 by 0x2000", 0, 0, {}, {}, ASK_PROMOTED0, 61, 1, 0x2000},
        {"98 by 0x1000", 0, 0, {}, {}, ASK_PROMOTED0, 98, 1, 0x1000},
        {"87 by 0x800", 0, 0, {}, {}, ASK_PROMOTED0, 87, 1, 0x800},
        {"88 never", 0, 0, {}, {}, ASK_PROMOTED0, 88, 0, 0xFFFFFFFF},
    };
    vhtest::FakeStore fake;
    fake.Install();
    // The fake stays installed for the whole table; only its contents change from row to row.
    for (const StoreRulesCase& c : cases) {
        // Adds the row's name to a failure message, which would otherwise show only the two
        // numbers.
        SCOPED_TRACE(c.name);
        // All three are replaced for each row, empty ones included, so nothing owned in one row
        // reaches the next. This works because the rules ask the hooks afresh on every call.
        fake.access = c.access;
        fake.features = c.features;
        fake.values = c.values;
        // A new cart for each row, holding exactly the listed products. Combinations that the
        // rules would refuse can therefore be set up directly.
        auto cart = vhtest::FakeStoreCart(c.cart, c.promo, c.discount, c.selection);
        uint32_t got = 0;
        // One question per row. An allowance and a status for the same situation need two rows, as
        // for product 19 with no chapter and with one in the cart.
        switch (c.ask) {
        case ASK_ALLOWANCE0: got = StoreCartGetAllowance(cart.get(), c.product, 0); break;
        case ASK_ALLOWANCE1: got = StoreCartGetAllowance(cart.get(), c.product, 1); break;
        case ASK_STATUS: got = StoreCartGetStatus(cart.get(), c.product); break;
        case ASK_PROMOTED0: got = StoreCartIsPromoted(cart.get(), c.product, 0); break;
        case ASK_PROMOTED1: got = StoreCartIsPromoted(cart.get(), c.product, 1); break;
        // Here the product field carries a group mask and not a product number.
        case ASK_GROUP: got = StoreCartHasChapter(cart.get(), c.product); break;
        }
        // A mismatch does not end the test, so one run shows every row that fails.
        EXPECT_EQ(got, c.want);
    }
    fake.Uninstall();
}

// A full cart is decided before anything else, for every product.
TEST(StoreRulesTest, FullCartForEveryProduct) {
    vhtest::FakeStore fake;
    fake.Install();
    // With all three chapters owned the rules alone would give differing results: 63 is closed,
    // while 58 may be added. An equal answer for all products can then only come from the
    // full-cart test.
    fake.access = 0b111;
    StoreCart cart;
    // The entries are added directly, not through the setter, so the counts are exactly these: 120
    // + 8 = 128 units, the smallest total that counts as full.
    cart.entries.Add({ConstStoreGet(58), 120});
    cart.entries.Add({ConstStoreGet(59), 8});
    // The loop includes products without a kind, such as 20, whose status would be
    // STORE_STATUS_NONE if the rules were asked first. The product number is printed to identify a
    // failure.
    for (uint32_t p = 0; p < CONST_STORE_ROWS; ++p)
        EXPECT_EQ(StoreCartGetStatus(&cart, p), STORE_STATUS_CART_FULL) << p;
    fake.Uninstall();
}

}  // namespace
