/*
 * Checks the manifests, build number, feats and credits against values written out here. The
 * credit test walks each section as a caller would, with a cursor that starts at 0 and is handed
 * back untouched, and also requires a section's rows to lie side by side in the table.
 */
#include "game/const/constmanifest.h"

#include <set>

#include "base/rtl/path.h"
#include "game/const/constdata.h"
#include "testsupport/vh_test.h"

namespace {

TEST(ConstManifestTest, ManifestsAndTheBuildNumber) {
    const uint32_t sizes[CONST_MANIFESTS] = {4711, 3659, 109};
    for (uint32_t m = 0; m < CONST_MANIFESTS; ++m) {
        uint32_t count = 0;
        const uint32_t* ids = ConstManifestGet(m, &count);
        // Fatal, since the ids are read through this pointer next. The set below drops duplicates,
        // so equal sizes mean no id occurs twice.
        ASSERT_TRUE(ids);
        EXPECT_EQ(count, sizes[m]);
        EXPECT_EQ(std::set<uint32_t>(ids, ids + count).size(), count) << m;
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_NE(ids[i], 0u);
    }
    uint32_t count = 7;
    EXPECT_ASSERTS(ConstManifestGet(3, &count), "No valid case for switch variable 'manifest'");
    EXPECT_ASSERTS(ConstManifestGet(0xFFFFFFFF, &count), "No valid case for switch variable 'manifest'");
    EXPECT_EQ(ConstBuildGetNumber(), 381360u);
    EXPECT_EQ(ProgramGetFileId(), 381360u);
}

TEST(ConstManifestTest, Feats) {
    // Value and name may repeat, as in rows 9 and 10; only featId tells such rows apart.
    const FeatData feats[CONST_FEATS] = {
        {0, 3, 100298, 10},  {1, 272, 32475, 50},  {2, 230, 32476, 50},  {3, 273, 32474, 50},
        {4, 234, 32477, 50}, {5, 274, 32473, 50},  {6, 545, 40966, 50},  {7, 554, 40968, 50},
        {8, 555, 40970, 50}, {9, 467, 58567, 100}, {10, 467, 58567, 100}, {11, 37, 62388, 50},
        {12, 868, 97484, 100},
    };
    for (uint32_t i = 0; i < CONST_FEATS; ++i) {
        const FeatData* row = ConstFeatGet(i);
        EXPECT_EQ(row->featId, feats[i].featId);
        EXPECT_EQ(row->value, feats[i].value) << i;
        EXPECT_EQ(row->nameText, feats[i].nameText) << i;
        EXPECT_EQ(row->points, feats[i].points) << i;
    }
    EXPECT_ASSERTS(ConstFeatGet(CONST_FEATS), "index < arrsize(s_featData)");
}

// Each section's rows one by one, then none (also when asked again); a key
// without rows gives none at once.
TEST(ConstManifestTest, CreditsBySection) {
    const struct {
        uint32_t key, rows;
    } sections[] = {{0, 0}, {1, 0}, {2, 41}, {3, 85}, {4, 83}, {5, 0}, {0xFFFFFFFF, 0}};
    // Lives across the sections, so the key comparison below keeps a section's first row from
    // being measured against the last row of another.
    const CreditData* previous = nullptr;
    for (const auto& s : sections) {
        SCOPED_TRACE(s.key);
        uint32_t cursor = 0;
        uint32_t rows = 0;
        while (const CreditData* row = ConstCreditsFindNext(s.key, &cursor)) {
            EXPECT_EQ(row->key, s.key);
            if (previous && previous->key == s.key) {
                EXPECT_EQ(row, previous + 1);
            }
            previous = row;
            // Also ends the loop if the cursor stops advancing. 209 is the whole table, which the
            // sections fill: 41 + 85 + 83.
            ASSERT_LE(++rows, 209u);
        }
        EXPECT_EQ(rows, s.rows);
        EXPECT_EQ(ConstCreditsFindNext(s.key, &cursor), nullptr);
    }
    // A cursor past the table gives none.
    uint32_t cursor = CONST_CREDITS;
    EXPECT_EQ(ConstCreditsFindNext(4, &cursor), nullptr);
    // A nonzero cursor skips the bisection, so the walk can resume at the last row, which belongs
    // to key 4.
    cursor = CONST_CREDITS - 1;
    EXPECT_EQ(ConstCreditsFindNext(4, &cursor), &s_credits[CONST_CREDITS - 1]);
    EXPECT_EQ(ConstCreditsFindNext(4, &cursor), nullptr);
}

}  // namespace
