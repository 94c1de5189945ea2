// The purchase rules and the cart operations against the independent
// reference (tools/refs/store_rules_reference.py) over random accounts and
// carts: every product's allowances, status and promotions, the cart after
// a removal with its cascade, and the count the setter stores.
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/ui/store/storecart.h"
#include "testsupport/fakestore.h"
#include "testsupport/vh_test.h"

namespace {

#include "storerules_reference.inc"

// One case of the reference. The fields down to setCount are the inputs; answers, after,
// selectionAfter and stored are what the reference expects back.
struct StoreRefState {
    uint64_t access = 0, features = 0;
    uint32_t promo = 0, discount = 0, selection = 0;
    std::map<uint32_t, uint32_t> values;
    std::vector<std::pair<uint32_t, uint32_t>> cart;
    uint32_t removeProduct = 0, setProduct = 0, setCount = 0;
    std::string answers;
    std::vector<std::pair<uint32_t, uint32_t>> after;
    uint32_t selectionAfter = 0;
    uint32_t stored = 0;
};

// Reads the whitespace-separated fields strictly in the order the case was written, with bar
// swallowing the separator tokens. Each list is preceded by its own length in n.
StoreRefState StoreRefParse(const char* line) {
    std::istringstream in(line);
    StoreRefState s;
    std::string bar;
    uint32_t n = 0;
    in >> s.access >> s.features >> s.promo >> s.discount >> s.selection >> n;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t id = 0, value = 0;
        in >> id >> value;
        s.values[id] = value;
    }
    in >> n;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t p = 0, count = 0;
        in >> p >> count;
        s.cart.emplace_back(p, count);
    }
    in >> s.removeProduct >> s.setProduct >> s.setCount >> bar >> s.answers >> bar >> n;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t p = 0, count = 0;
        in >> p >> count;
        s.after.emplace_back(p, count);
    }
    in >> s.selectionAfter >> bar >> s.stored;
    // Stream failure is sticky, so this one check after the last field covers every read above it.
    EXPECT_FALSE(in.fail()) << line;
    return s;
}

// Builds a new cart in the case's starting state, so the removal and the setter can each begin
// from the same contents.
std::unique_ptr<StoreCart> StoreRefCart(const StoreRefState& s) {
    return vhtest::FakeStoreCart(s.cart, s.promo, s.discount, s.selection);
}

TEST(StoreReferenceTest, RandomAccountsAndCarts) {
    vhtest::FakeStore fake;
    fake.Install();
    uint32_t compared = 0;
    uint32_t mismatches = 0;
    for (const char* line : s_storeRulesCases) {
        const StoreRefState s = StoreRefParse(line);
        // Each product takes ten hex digits, five answers of two digits, so a wrong length would
        // shift every later product's answers.
        ASSERT_EQ(s.answers.size(), CONST_STORE_ROWS * 10u) << line;
        fake.access = s.access;
        fake.features = s.features;
        fake.values = s.values;
        auto cart = StoreRefCart(s);
        for (uint32_t p = 0; p < CONST_STORE_ROWS; ++p) {
            uint32_t want[5];
            // Answer k of product p starts at p * 10 + k * 2; answer 2 of product 3 is at digit
            // 34.
            for (uint32_t k = 0; k < 5; ++k)
                want[k] = (uint32_t)std::strtoul(s.answers.substr(p * 10 + k * 2, 2).c_str(), nullptr, 16);
            // The order must match the answer columns: allowance without and with the cart,
            // status, then promotion without and with the cart.
            const uint32_t got[5] = {
                StoreCartGetAllowance(cart.get(), p, 0), StoreCartGetAllowance(cart.get(), p, 1),
                StoreCartGetStatus(cart.get(), p), StoreCartIsPromoted(cart.get(), p, 0),
                StoreCartIsPromoted(cart.get(), p, 1)};
            for (uint32_t k = 0; k < 5; ++k) {
                ++compared;
                // The count rises only on a difference. Reports stop after 20, but later
                // mismatches still count towards the final check.
                if (got[k] != want[k] && ++mismatches <= 20)
                    ADD_FAILURE() << "product " << p << " answer " << k << ": " << got[k] << ", reference "
                                  << want[k] << "\n  " << line;
            }
        }
        // A product number outside the table means that the case has no removal to try.
        if (s.removeProduct < CONST_STORE_ROWS) {
            StoreCartRemove(cart.get(), s.removeProduct);
            std::vector<std::pair<uint32_t, uint32_t>> after;
            for (const StoreCartEntry* e = StoreCartBegin(cart.get()); e != StoreCartEnd(cart.get()); ++e)
                after.emplace_back(e->row->index, e->count);
            ++compared;
            // The chapter selection is compared too, because a removal can be wrong there while
            // the entries agree.
            if ((after != s.after || cart->chapterSelection != s.selectionAfter) && ++mismatches <= 20)
                ADD_FAILURE() << "removal of " << s.removeProduct << "\n  " << line;
        }
        if (s.setProduct < CONST_STORE_ROWS) {
            // The first cart may have lost entries above, so the setter needs its own.
            auto setter = StoreRefCart(s);
            StoreCartSetCount(setter.get(), s.setProduct, s.setCount);
            ++compared;
            if (StoreCartGetCount(setter.get(), s.setProduct) != s.stored && ++mismatches <= 20)
                ADD_FAILURE() << "count of " << s.setProduct << " set to " << s.setCount << ": "
                              << StoreCartGetCount(setter.get(), s.setProduct) << ", reference " << s.stored
                              << "\n  " << line;
        }
    }
    fake.Uninstall();
    EXPECT_EQ(mismatches, 0u);
    // Guards against a short or empty case table, which would otherwise pass with no mismatches.
    EXPECT_GT(compared, 700000u);
}

}  // namespace
