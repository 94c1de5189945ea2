/*
 * Checks the feature-to-type mapping, the texts and unit counts of the types, and the artwork of
 * selection borders. The count test replaces the account client with a hook whose answer depends
 * on the feature number, so a sum shows which features went into it. The hook is shared by the
 * whole process, so that test takes it out again at its end.
 */
#include "game/ui/uiaccountfeaturehelpers.h"

#include "game/ui/uiaccountfeaturehelpers_int.h"
#include "game/ui/uiart_int.h"
#include "testsupport/vh_test.h"

namespace {

// Besides the seven mapped features, neighbours such as 1, 6, 43 and 46 must give the none value.
TEST(UiAccountFeatureTest, FeaturesToUnlockTypes) {
    const struct {
        uint32_t feature;
        uint32_t type;
    } cases[] = {{2, 3},  {44, 3}, {3, 4}, {45, 4}, {4, 2}, {5, 0}, {36, 1},
                 {0, UI_UNLOCK_TYPES}, {1, UI_UNLOCK_TYPES}, {6, UI_UNLOCK_TYPES},
                 {43, UI_UNLOCK_TYPES}, {46, UI_UNLOCK_TYPES}, {0xFFFFFFFF, UI_UNLOCK_TYPES}};
    for (const auto& c : cases)
        EXPECT_EQ(UiAccountFeatureToUnlockType(c.feature), c.type) << c.feature;
}

// Each unlock type's name is its feature's text.
TEST(UiAccountFeatureTest, TextsOfTheUnlockTypes) {
    const uint32_t texts[UI_UNLOCK_TYPES] = {2076, 78987, 2077, 2074, 2075};
    for (uint32_t type = 0; type < UI_UNLOCK_TYPES; ++type)
        EXPECT_EQ(UiAccountFeatureGetText(type), texts[type]) << type;
}

}  // namespace

namespace {

// Every feature has 10 + its number of unused units.
const UiAccountFeatureTestHooks HOOKS = {[](uint32_t feature) { return 10 + feature; }};

TEST(UiAccountFeatureTest, CountsAddTheSecondFeature) {
    UiAccountFeatureSetTestHooks(&HOOKS);
    // For type 3, feature 2 gives 12 and feature 44 gives 54, so 66 in all.
    const uint32_t counts[UI_UNLOCK_TYPES] = {15, 46, 14, 12 + 54, 13 + 55};
    for (uint32_t type = 0; type < UI_UNLOCK_TYPES; ++type)
        EXPECT_EQ(UiAccountFeatureGetCount(type), counts[type]) << type;
    // UI_UNLOCK_TYPES is the first index past the table, the nearest wrong type.
    EXPECT_ASSERTS(UiAccountFeatureGetCount(UI_UNLOCK_TYPES), "No valid case for switch variable '\"\"'");
    EXPECT_ASSERTS(UiAccountFeatureGetText(UI_UNLOCK_TYPES), "No valid case for switch variable '\"\"'");
    UiAccountFeatureSetTestHooks(nullptr);
}

TEST(UiArtTest, SelectionBorders) {
    const FrameRect rect = {10, 20, 110, 70};
    const struct {
        bool selected, highlighted;
        uint32_t art;
    } cases[] = {{false, false, 0}, {true, false, 122681}, {false, true, 122679}, {true, true, 122683}};
    for (const auto& c : cases) {
        FrameRect grown = {};
        EXPECT_EQ(IUiArtSelectionFrame(rect, c.selected, c.highlighted, &grown), c.art)
            << c.selected << c.highlighted;
        // Without a border only the art id 0 is checked, not the rectangle.
        if (!c.art)
            continue;
        // Two units more on every side: 4 wider and 4 higher.
        EXPECT_EQ(grown.x0, 8.0f);
        EXPECT_EQ(grown.y0, 18.0f);
        EXPECT_EQ(grown.x1 - grown.x0, rect.x1 - rect.x0 + 4);
        EXPECT_EQ(grown.y1 - grown.y0, rect.y1 - rect.y0 + 4);
    }
}

}  // namespace
