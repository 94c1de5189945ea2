#include "game/ui/uiaccountfeaturehelpers.h"

#include "testsupport/vh_test.h"

namespace {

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

}  // namespace
