// Account features, promotions, the store's categories, countries, states
// and licence agreements over the generated rows (constaccountdata.cpp).
#include "game/const/constaccount.h"

#include <cstddef>

#include "base/os/oserr.h"
#include "game/const/const.h"
#include "game/const/constdata.h"

namespace {

// Takes the array by reference, so the count comes from its type; a plain pointer does not compile
// here instead of giving a wrong count.
template <typename T, std::size_t N>
constexpr uint32_t ArrSize(const T (&)[N]) {
    return (uint32_t)N;
}

// Equal to CONST_TEXT_STRING_COUNT, one past the last text id, so it can never name a real string.
constexpr uint32_t TEXT_NONE = 100298;

// The columns are title, value and body, in the order of AccountPromotionData: row 0 has title 91,
// value 164429 and body 73491. Title and body can be overridden by territory, the value cannot.
const AccountPromotionData s_promotion[ACCOUNT_PROMOTIONS] = {
    {91, 164429, 73491},    {92, 164431, 73491},    {51763, 205456, 73491}, {91, 164429, 73491},
    {91, 164429, 73491},    {92, 164431, 73491},    {51763, 205456, 73491}, {57877, 326477, 73491},
    {82798, 257830, 73491}, {82798, 257830, 73491},
};

// The store's rows sorted by category, then by their place in it, and the
// runs of equal category.
constexpr uint32_t STORE_CATEGORIES_MAX = 256;
// Sorts pointers and leaves s_store in place, so ConstStoreGet can still index the rows directly.
// Run k covers sorted[first[k]] up to, but not including, sorted[last[k]].
struct StoreCategories {
    const StoreData* sorted[CONST_STORE_ROWS];
    uint32_t first[STORE_CATEGORIES_MAX];
    uint32_t last[STORE_CATEGORIES_MAX];
    uint32_t count;

    // The category sits above the 16 bits of the order, so it decides first and the order only
    // within it: category 1, order 3 gives 65539, above every key of category 0.
    static uint32_t Key(const StoreData* row) {
        return (uint32_t)row->category << 16 | row->order;
    }
    // In-place quicksort; the keys are unique, so the order is the rows'.
    void Sort(int32_t lo, int32_t hi) {
        // Each pass splits the range, recurses into the smaller part and loops on the larger one.
        // The recursion at least halves the range each time, so its depth stays logarithmic
        // whatever order the rows come in.
        while (lo < hi) {
            // The key is copied, not the position, because the swaps below may move the pivot's
            // row.
            const uint32_t pivot = Key(sorted[(lo + hi) / 2]);
            int32_t i = lo;
            int32_t j = hi;
            while (i <= j) {
                while (Key(sorted[i]) < pivot)
                    ++i;
                while (Key(sorted[j]) > pivot)
                    --j;
                // When i and j meet on one row, the swap changes nothing but still moves both past
                // it; without that the outer loop would not end.
                if (i <= j) {
                    const StoreData* swap = sorted[i];
                    sorted[i++] = sorted[j];
                    sorted[j--] = swap;
                }
            }
            // Here lo..j holds no key above the pivot and i..hi none below it, so the two parts
            // can be sorted separately.
            if (j - lo < hi - i) {
                Sort(lo, j);
                lo = i;
            } else {
                Sort(i, hi);
                hi = j;
            }
        }
    }
    StoreCategories() : sorted(), first(), last(), count(0) {
        for (uint32_t i = 0; i < CONST_STORE_ROWS; ++i)
            sorted[i] = &s_store[i];
        Sort(0, (int32_t)CONST_STORE_ROWS - 1);
        for (uint32_t i = 0; i < CONST_STORE_ROWS; ++i) {
            // Rows of one category are now neighbours, so comparing with the row before finds each
            // run's start; i is tested first because row 0 has none before it. Categories 0, 0, 1
            // would give first {0, 2}, last {2, 3} and count 2.
            if (i && sorted[i]->category == sorted[i - 1]->category) {
                ++last[count - 1];
                continue;
            }
            // Runs are numbered as they appear, so a run's number equals its category value only
            // while the categories start at 0 without gaps. An 8-bit category allows at most 256
            // runs, which the arrays hold.
            first[count] = i;
            last[count] = i + 1;
            ++count;
        }
    }
};
// Built during static initialization, which reads s_store; the rows must therefore be constant
// data that needs no initializer of its own to run first.
const StoreCategories s_categories;

}  // namespace

uint32_t ConstAccountGetFeatureText(uint32_t accountFeature) {
    ASSERT(accountFeature < ACCOUNT_FEATURES);
    switch (accountFeature) {
    case 1:
        return 2073;
    case 2:
    case 44:
        return 2074;
    case 3:
    case 45:
        return 2075;
    case 4:
        return 2077;
    case 5:
        return 2076;
    case 36:
        return 78987;
    default:
        return TEXT_NONE;
    }
}

uint32_t ConstAccountGetPromotionType(uint32_t promotion) {
    ASSERT(promotion < ACCOUNT_PROMOTIONS);
    return s_promotion[promotion].value;
}

uint32_t ConstAccountGetPromotionTitle(uint32_t promotion, uint32_t territory) {
    ASSERT(promotion < ACCOUNT_PROMOTIONS);
    // Territory 79 replaces the title of every promotion, whatever its row says; the index is
    // still checked first.
    return territory == 79 ? 82764 : s_promotion[promotion].title;
}

uint32_t ConstAccountGetPromotionText(uint32_t promotion, uint32_t territory) {
    ASSERT(promotion < ACCOUNT_PROMOTIONS);
    switch (territory) {
    case 79:
        return 82766;
    case 81:
        return 88083;
    case 82:
        return 88082;
    default:
        return s_promotion[promotion].body;
    }
}

uint32_t ConstAccountGetPromotionHeading(uint32_t territory) {
    if (territory == 78)
        return 82404;
    return territory >= 79 && territory <= 97 ? 82405 : 81955;
}

void ConstAccountGetPromotionButtons(uint32_t territory, uint32_t* first, uint32_t* second) {
    ASSERT(first && second);
    *first = territory == 78 ? 82799 : 81953;
    *second = territory == 78 ? 82800 : 81954;
}

uint32_t ConstAccountGetPromotionFile(uint32_t territory) {
    switch (territory) {
    case 79:
        return 345011;
    case 80:
        return 344388;
    case 81:
        return 359267;
    case 82:
        return 359265;
    default:
        // Territory 78 ends here too: it has its own heading and buttons but no file.
        return 0;
    }
}

const StoreData* ConstStoreGet(uint32_t index) {
    // The condition uses ArrSize while the text is given separately, so the reported message stays
    // the one that the header names and the tests expect.
    ASSERT_TEXT(index < ArrSize(s_store), "index < arrsize(s_store)");
    return &s_store[index];
}

StoreCategory ConstStoreGetCategory(uint32_t category) {
    ASSERT_TEXT(category < s_categories.count, "category < s_categories");
    // Both pointers lead into the sorted table, so the result stays valid for the whole process
    // and nobody frees it.
    return {s_categories.sorted + s_categories.first[category],
            s_categories.sorted + s_categories.last[category]};
}

uint32_t ConstStoreGetCategoryCount() {
    return s_categories.count;
}

uint32_t ConstStoreGetChapter(uint32_t kind, uint32_t type) {
    if (kind != 2)
        return 1;
    switch (type) {
    case 2:
        return 3;
    case 3:
        return 5;
    case 4:
        return 4;
    case 5:
        return 6;
    default:
        return 2;
    }
}

const wchar_t* ConstCountryGetCode(uint32_t index) {
    return index < CONST_COUNTRIES ? s_countryCode[index] : nullptr;
}

uint32_t ConstCountryGetNameText(uint32_t index) {
    // The name texts lie in one block in index order, 203 to 398 for the 196 countries, so a row
    // added in the middle of the codes would shift every later name.
    return index < CONST_COUNTRIES ? 203 + index : 0;
}

const wchar_t* ConstStateGetCode(uint32_t index) {
    return index < CONST_STATES ? s_stateCode[index] : nullptr;
}

uint32_t ConstStateGetNameText(uint32_t index) {
    return index < CONST_STATES ? 40400 + index : 0;
}

const EulaData* ConstEulaGet(uint32_t index) {
    ASSERT_TEXT(index < ArrSize(s_eula), "index < arrsize(s_eula)");
    // Callers pass a territory as the index, so a row out of its place would hand out another
    // territory's agreements.
    ASSERT_TEXT(s_eula[index].territory == index, "s_eula[index].territory == index");
    return &s_eula[index];
}
