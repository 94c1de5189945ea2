/*
 * Checks the account, promotion, store, country, state and agreement accessors against expected
 * values written out by hand, so a changed row or a changed rule shows up as a mismatch. Most
 * tests walk a whole table or a list of chosen inputs, then try the first index past the end,
 * where some accessors assert and the country and state ones return null or 0. The store test
 * flattens each category into row indexes with small helpers and compares the full order. Nothing
 * is modified, so the tests may run in any order.
 */
#include "game/const/constaccount.h"

#include <set>
#include <string>
#include <vector>

#include "game/const/const.h"
#include "testsupport/vh_test.h"

namespace {

TEST(ConstAccountTest, FeatureTexts) {
    for (uint32_t feature = 0; feature < ACCOUNT_FEATURES; ++feature) {
        // Features without a case below must give 100298, the id for no text, so a feature that
        // gains a name by accident fails here.
        uint32_t want = 100298;
        switch (feature) {
        case 1: want = 2073; break;
        case 2: case 44: want = 2074; break;
        case 3: case 45: want = 2075; break;
        case 4: want = 2077; break;
        case 5: want = 2076; break;
        case 36: want = 78987; break;
        }
        EXPECT_EQ(ConstAccountGetFeatureText(feature), want) << feature;
    }
    EXPECT_EQ(ConstAccountGetFeatureText(131), 100298u);
    EXPECT_ASSERTS(ConstAccountGetFeatureText(132), "accountFeature < ACCOUNT_FEATURES");
}

TEST(ConstAccountTest, PromotionsAndTheirTerritories) {
    const uint32_t titles[ACCOUNT_PROMOTIONS] = {91, 92, 51763, 91, 91, 92, 51763, 57877, 82798, 82798};
    const uint32_t values[ACCOUNT_PROMOTIONS] = {164429, 164431, 205456, 164429, 164429,
                                                 164431, 205456, 326477, 257830, 257830};
    for (uint32_t p = 0; p < ACCOUNT_PROMOTIONS; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(ConstAccountGetPromotionType(p), values[p]);
        // None of these territories overrides the title; 78 and 80 are the neighbours of 79, the
        // only one that does.
        for (uint32_t territory : {0u, 78u, 80u, 83u}) {
            EXPECT_EQ(ConstAccountGetPromotionTitle(p, territory), titles[p]);
        }
        EXPECT_EQ(ConstAccountGetPromotionTitle(p, 79), 82764u);
        // Only 79, 81 and 82 have a body of their own; 80 lies between them and still takes the
        // row's.
        const struct {
            uint32_t territory, body;
        } bodies[] = {{0, 73491}, {78, 73491}, {79, 82766}, {80, 73491}, {81, 88083}, {82, 88082}};
        for (const auto& b : bodies)
            EXPECT_EQ(ConstAccountGetPromotionText(p, b.territory), b.body) << b.territory;
    }
    EXPECT_ASSERTS(ConstAccountGetPromotionType(10), "promotion < ACCOUNT_PROMOTIONS");
    // Territory 79 has a fixed title that needs no row, yet a bad promotion must assert all the
    // same.
    EXPECT_ASSERTS(ConstAccountGetPromotionTitle(10, 79), "promotion < ACCOUNT_PROMOTIONS");
    EXPECT_ASSERTS(ConstAccountGetPromotionText(10, 0), "promotion < ACCOUNT_PROMOTIONS");
    // 77 and 78, then 97 and 98, stand on either side of the heading's limits. Territory 97 still
    // has the heading 82405 but no file, as only 79 to 82 have one.
    const struct {
        uint32_t territory, heading, first, second, file;
    } windows[] = {{77, 81955, 81953, 81954, 0},     {78, 82404, 82799, 82800, 0},
                   {79, 82405, 81953, 81954, 345011}, {80, 82405, 81953, 81954, 344388},
                   {81, 82405, 81953, 81954, 359267}, {82, 82405, 81953, 81954, 359265},
                   {97, 82405, 81953, 81954, 0},      {98, 81955, 81953, 81954, 0}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.territory);
        EXPECT_EQ(ConstAccountGetPromotionHeading(w.territory), w.heading);
        // Neither 0 is an expected text id, so a button that is not written fails the comparison.
        uint32_t first = 0, second = 0;
        ConstAccountGetPromotionButtons(w.territory, &first, &second);
        EXPECT_EQ(first, w.first);
        EXPECT_EQ(second, w.second);
        EXPECT_EQ(ConstAccountGetPromotionFile(w.territory), w.file);
    }
}

// Lists the rows by their own index field in category order. The end pointer is past the last row
// and is never read.
std::vector<uint32_t> Indexes(const StoreCategory& category) {
    std::vector<uint32_t> out;
    for (const StoreData* const* row = category.first; row != category.last; ++row)
        out.push_back((*row)->index);
    return out;
}

// Both ends are included, unlike StoreCategory's range: Span(1, 18) gives 18 values.
std::vector<uint32_t> Span(uint32_t first, uint32_t last) {
    std::vector<uint32_t> out;
    for (uint32_t i = first; i <= last; ++i)
        out.push_back(i);
    return out;
}

std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> out;
    for (const auto& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The expected orders hold 36 and 64 rows, together the 100 of the store, so a row lost, doubled
// or put in the wrong category breaks a comparison. Neither follows the table's order: category 0
// opens with row 33 and has row 0 in its middle.
TEST(ConstAccountTest, StoreCategoriesInTheirOrder) {
    const std::vector<uint32_t> zero =
        Join({{33}, Span(1, 18), {43, 65, 64, 66, 36, 0, 48, 47, 46, 45, 44, 67, 31, 32, 63, 34, 35}});
    const std::vector<uint32_t> one = Join({{29, 30, 38, 39, 40, 41, 21, 28, 27, 26, 25, 24, 37, 49, 23},
                                            Span(51, 62), {22, 42, 20, 19, 50}, Span(68, 99)});
    // Stops the test on a wrong count, since the calls below would assert on a category that does
    // not exist.
    ASSERT_EQ(ConstStoreGetCategoryCount(), 2u);
    EXPECT_EQ(Indexes(ConstStoreGetCategory(0)), zero);
    const std::vector<uint32_t> got = Indexes(ConstStoreGetCategory(1));
    EXPECT_EQ(got.size(), 64u);
    EXPECT_EQ(got.front(), 29u);
    EXPECT_EQ(got, one);
    EXPECT_ASSERTS(ConstStoreGetCategory(2), "category < s_categories");
    for (uint32_t i = 0; i < CONST_STORE_ROWS; ++i) {
        const StoreData* row = ConstStoreGet(i);
        // Indexes relies on this: the index field identifies a row only if it matches the row's
        // place.
        EXPECT_EQ(row->index, i);
        EXPECT_EQ(row->frameFile, CONST_STORE_FRAME_FILE);
        EXPECT_LE(row->variant, 5u);
        EXPECT_LE(row->type, 3u);
    }
    EXPECT_ASSERTS(ConstStoreGet(CONST_STORE_ROWS), "index < arrsize(s_store)");
    // Types 2, 5 and 3 are paired with kinds other than 2 to show that the type is then ignored.
    // For kind 2, types 3 and 4 give 5 and 4, not a rising sequence, and the unlisted type 6 falls
    // back to 2.
    const struct {
        uint32_t kind, type, chapter;
    } chapters[] = {{0, 2, 1}, {1, 5, 1}, {3, 3, 1}, {2, 0, 2}, {2, 1, 2}, {2, 2, 3},
                    {2, 3, 5}, {2, 4, 4}, {2, 5, 6}, {2, 6, 2}};
    for (const auto& c : chapters)
        EXPECT_EQ(ConstStoreGetChapter(c.kind, c.type), c.chapter) << c.kind << " " << c.type;
}

TEST(ConstAccountTest, CountriesAndStates) {
    // Several codes are listed at both of their places, such as AU at 5 and 181 or LC at 166 and
    // 174. The name text still differs between them (208 and 384 for AU), so a code alone does not
    // identify a row.
    const struct {
        uint32_t index;
        const wchar_t* code;
    } countries[] = {{0, L"AF"},   {2, L"DZ"},   {5, L"AU"},   {23, L"SV"},  {27, L"FR"},
                     {43, L"KR"},  {71, L"SK"},  {93, L"BS"},  {119, L"PF"}, {129, L"AN"},
                     {155, L"AN"}, {166, L"LC"}, {167, L"SV"}, {170, L"SK"}, {174, L"LC"},
                     {178, L"PF"}, {181, L"AU"}, {194, L"ZM"}, {195, L"ZW"}};
    for (const auto& c : countries) {
        // Ends the test on a null code before the string comparison that follows.
        ASSERT_TRUE(ConstCountryGetCode(c.index)) << c.index;
        EXPECT_STREQ(ConstCountryGetCode(c.index), c.code) << c.index;
        EXPECT_EQ(ConstCountryGetNameText(c.index), 203 + c.index);
    }
    // A set keeps each code once, so fewer entries than rows proves that codes repeat; a lookup
    // from code to index must not expect a single match.
    std::set<std::wstring> distinct;
    for (uint32_t i = 0; i < CONST_COUNTRIES; ++i) {
        ASSERT_EQ(std::wcslen(ConstCountryGetCode(i)), 2u) << i;
        distinct.insert(ConstCountryGetCode(i));
    }
    EXPECT_LT(distinct.size(), (size_t)CONST_COUNTRIES);
    EXPECT_EQ(ConstCountryGetCode(196), nullptr);
    EXPECT_EQ(ConstCountryGetNameText(196), 0u);
    EXPECT_STREQ(ConstStateGetCode(0), L"AL");
    EXPECT_STREQ(ConstStateGetCode(6), L"CZ");
    EXPECT_STREQ(ConstStateGetCode(60), L"Ot");
    // The last state's text is 40400 + 60; index 61 is the first past the end and gives 0.
    EXPECT_EQ(ConstStateGetNameText(60), 40460u);
    EXPECT_EQ(ConstStateGetCode(61), nullptr);
    EXPECT_EQ(ConstStateGetNameText(61), 0u);
}

TEST(ConstAccountTest, AgreementRows) {
    for (uint32_t t = 0; t < CONST_EULA_TERRITORIES; ++t) {
        const EulaData* row = ConstEulaGet(t);
        EXPECT_EQ(row->territory, t);
        // The count may not exceed the size of the files array, which the loop below depends on to
        // stay inside it.
        EXPECT_LE(row->count, CONST_EULA_LANGUAGES);
        for (uint32_t f = 0; f < row->count; ++f)
            EXPECT_EQ(std::wcslen(row->files[f]), 2u) << t << " " << f;
    }
    EXPECT_ASSERTS(ConstEulaGet(CONST_EULA_TERRITORIES), "index < arrsize(s_eula)");
}

}  // namespace
